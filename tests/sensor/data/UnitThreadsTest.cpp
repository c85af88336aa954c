// Units outlive the stream that cut them from its slabs and are let go on
// other threads, in any order: each unit's bytes stay intact while it is
// held, and every slab goes with the last unit cut from it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DataTestUtil.h"
#include "Log.h"

using namespace quvtest;

TEST(CapturedDataUnitsThreads, UnitsReleasedOnOtherThreadsAfterTheStream) {
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(0x1F);
  VQCPointer<VQCSensorDataController> lController(make<VQCSensorDataController>(0xFFFFFFFFu));
  std::vector<VQCPointer<VQCSensorIoDataContext> > lContexts;
  for (std::uint32_t c = 0; c < 300; ++c) {
    VQCPointer<TestContext> lContext = make<TestContext>(lController, std::uint8_t(0x6c), c, 8u);
    lContext->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>()));
    for (std::uint32_t r = 0; r < 8; ++r) lContext->record(latencyData(r + c), 100 + r);
    lContext->createSnapshots(0, 0, 0, 0, 1);
    lContexts.push_back(VQCPointer<VQCSensorIoDataContext>(lContext));
  }
  VQCList<VQCPointer<VQCBuffer> > lUnits;
  {
    // Small units: many of them in each slab, and several slabs.
    VQCSensorCapturedDataStream lStream(static_cast<VQCSensorSystem*>(0), 1, 2, 7, testAddress(), 300);
    for (VQCPointer<VQCSensorIoDataContext> const& lrContext : lContexts) lStream << lrContext;
    lStream << gcEndContextVector;
    lUnits.swap(lStream.get());
  }
  ASSERT_GT(lUnits.size(), 1000u);
  std::vector<VQCPointer<VQCBuffer> > lHeld(lUnits.begin(), lUnits.end());
  std::vector<Bytes> lExpected;
  for (VQCPointer<VQCBuffer> const& lrUnit : lHeld) lExpected.push_back(bytesOf(lrUnit));
  lUnits.clear();
  // The first unit is held to the end; the others are split over three
  // threads that check and drop them, interleaved.
  VQCPointer<VQCBuffer> lFirst = lHeld.front();
  std::vector<std::thread> lThreads;
  std::vector<int> lBad(3, 0);
  for (std::size_t t = 0; t < 3; ++t) {
    std::vector<VQCPointer<VQCBuffer> > lMine;
    for (std::size_t i = t; i < lHeld.size(); i += 3) lMine.push_back(lHeld[i]);
    lThreads.emplace_back([t, &lBad, &lExpected, lMine]() mutable {
      for (std::size_t k = 0; k < lMine.size(); ++k) {
        if (bytesOf(lMine[k]) != lExpected[t + 3 * k]) ++lBad[t];
        lMine[k] = VQCPointer<VQCBuffer>(new VQCBuffer(1u, 0u));
      }
    });
  }
  lHeld.clear();
  for (std::thread& lrThread : lThreads) lrThread.join();
  EXPECT_EQ(std::vector<int>(3, 0), lBad);
  EXPECT_EQ(1u, lFirst.useCount());
  EXPECT_EQ(lExpected.front(), bytesOf(lFirst));
  EXPECT_NO_THROW(parseUnit(bytesOf(lFirst), 300));
  LogSetCode(lSavedCode);
}
