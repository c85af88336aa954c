// The Collector information under the worker's and the command thread's
// concurrent use: every reader sees a whole capability and a whole address,
// old or new, while another thread replaces them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SensorCollectorInformation.h"

namespace {

TEST(CollectorInformationThreads, ReadersSeeWholeValuesWhileAHandshakeReplacesThem) {
  VQCSensorCollectorInformation info;
  VQCPointer<VQCNapCapability> const sensor(new VQCNapCapability(true));
  VQCPointer<VQCNapCapability> older(new VQCNapCapability(true));
  older->updateResponseTypeVersion(VQRST_CapturedData, 1);
  std::atomic<bool> done{false};
  std::atomic<int> odd{0};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      info.setNapCapability(i % 2 ? older : sensor, sensor);
      VQCPointer<VQCIpAddress> address(new VQCIpAddress(i % 2 ? "10.0.0.1" : "10.0.0.2"));
      info.setIpAddress(address);
    }
    done = true;
  });
  std::thread reader([&] {
    while (!done) {
      int const captured = info.getNapCapability()->getResponseTypeVersion(VQRST_CapturedData);
      if (captured != 1 && captured != 2) ++odd;
      VQCPointer<VQCIpAddress> address = info.getIpAddress();
      if (address != 0 && address->getNumberForm() >> 8 != 0x0A0000) ++odd;
    }
  });
  writer.join();
  reader.join();
  EXPECT_EQ(0, odd.load());
}

}  // namespace
