// The Collector information under the worker's and the command thread's
// concurrent use: every reader sees a whole capability and a whole address,
// old or new, while another thread replaces them. The response handler going
// on after a failed write in the middle of an answer; the request handler
// dropping what arrives before the worker runs; what the tree refresher's
// enable and disable signal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Conditional.h"
#include "Exceptions.h"
#include "SensorCollectorInformation.h"
#include "ProtocolHelper.h"
#include "SensorRequestHandler.h"
#include "SensorResponseHandler.h"
#include "SharedMemoryReaderServer.h"
#include "SharedMemoryWriterClient.h"
#include "SynchQueue.h"
#include "SensorSystem.h"
#include "SensorTreeRefresher.h"
#include "TestSupport.h"

namespace {

// Writer 0 as the response segment's: takes each message whole and keeps its
// first byte, except the one it is told to refuse, of which it takes nothing
// (the protocol helper then raises its write failure).
class CountingWriter : public VQCWriter {
 public:
  explicit CountingWriter(unsigned char acRefused) : mRefused(acRefused) {}
  void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) override {
    unsigned char const* lpBytes = static_cast<VQCBuffer const&>(*acrBuffer);
    unsigned char const lFirst = lpBytes[0];
    arCount = 0;
    std::lock_guard<std::mutex> lGuard(mMutex);
    ++mCalls;
    if (lFirst == mRefused) return;
    mWritten.push_back(lFirst);
    arCount = acrBuffer->getLength();
  }
  std::vector<unsigned char> written() {
    std::lock_guard<std::mutex> lGuard(mMutex);
    return mWritten;
  }
  unsigned int calls() {
    std::lock_guard<std::mutex> lGuard(mMutex);
    return mCalls;
  }

 private:
  unsigned char const mRefused;
  std::mutex mMutex;
  std::vector<unsigned char> mWritten;
  unsigned int mCalls = 0;
};

// A GetData answer of three units and its end of data, queued with one
// signal; the second unit's write fails: only that one is lost, the rest
// follow in order and the thread goes on.
TEST(ResponseHandlerThreads, AFailedWriteInTheMiddleOfAnAnswerLosesOnlyThatMessage) {
  quvtest::LogCapture log;
  class ResponseSystem : public VQCSensorSystem {
   public:
    ResponseSystem() : VQCSensorSystem(VQCString("quv-sn")) {
      mProtocolHelper = VQCPointer<VQCProtocolHelper>(new VQCProtocolHelper);
      for (int i = 0; i < 8; ++i) mConditionals.add(VQCPointer<VQCConditional>(new VQCConditional));
      mSynchQueues.add(VQCPointer<VQCSynchQueue>(new VQCSynchQueue));
      mSynchQueues.add(VQCPointer<VQCSynchQueue>(new VQCSynchQueue));
      mWriters.add(VQCPointer<VQCWriter>(writer));
      mThreadComponents.add(VQCPointer<VQCThreadComponent>(new VQCSensorResponseHandler(this)));
    }
    VQCPointer<CountingWriter> writer{new CountingWriter(2)};
  } system;
  for (unsigned char lFirst = 1; lFirst <= 4; ++lFirst) {
    VQCPointer<VQCBuffer> lMessage(new VQCBuffer(64, 0));
    static_cast<unsigned char*>(*lMessage)[0] = lFirst;
    system.enqueue(VQSQ_Response, VQCPointer<VQCQueueable>(lMessage));
  }
  system.signal(VQSC_ResponseAvailability);
  system.startThreads();
  bool const allTried = quvtest::waitFor([&] { return system.writer->calls() == 4; }, 10000);
  // Later responses still go out.
  VQCPointer<VQCBuffer> lLater(new VQCBuffer(64, 0));
  static_cast<unsigned char*>(*lLater)[0] = 5;
  system.enqueue(VQSQ_Response, VQCPointer<VQCQueueable>(lLater));
  system.signal(VQSC_ResponseAvailability);
  bool const laterWritten = quvtest::waitFor([&] { return system.writer->calls() == 5; }, 10000);
  system.makeThreadsToExit();
  system.waitForThreads();
  EXPECT_TRUE(allTried);
  EXPECT_TRUE(laterWritten);
  EXPECT_EQ((std::vector<unsigned char>{1, 3, 4, 5}), system.writer->written());
  EXPECT_EQ(1u, log.count({" -E- ", "Failed to Write Response Message"}));
  EXPECT_EQ(0u, log.count({"Exiting SensorResponseHandler thread with error"}));
}

// During start-up the request handler runs before the worker: what it reads
// then is dropped, not queued for a worker that would answer it late. The
// request segment is a real one under a key of this process.
TEST(RequestHandlerThreads, RequestsThatArriveBeforeTheWorkerRunsAreReadAndDropped) {
  int const lKey = 0x51000000 | (getpid() & 0xFFFF);
  class RequestSystem : public VQCSensorSystem {
   public:
    explicit RequestSystem(int acKey) : VQCSensorSystem(VQCString("quv-sn")) {
      mProtocolHelper = VQCPointer<VQCProtocolHelper>(new VQCProtocolHelper);
      for (int i = 0; i < 8; ++i) mConditionals.add(VQCPointer<VQCConditional>(new VQCConditional));
      mSynchQueues.add(VQCPointer<VQCSynchQueue>(new VQCSynchQueue));
      mSynchQueues.add(VQCPointer<VQCSynchQueue>(new VQCSynchQueue));
      segment = VQCPointer<VQCSharedMemoryReaderServer>(new VQCSharedMemoryReaderServer(acKey, 2048));
      segment->create();
      segment->open();
      mReaders.add(VQCPointer<VQCReader>(segment));
      // Thread 1 only; the worker (3) is not part of the sensor yet.
      mThreadComponents.addDefault();
      mThreadComponents.add(VQCPointer<VQCThreadComponent>(new VQCSensorRequestHandler(this, 1)));
    }
    ~RequestSystem() override {
      segment->close();
      segment->destroy();
    }
    VQCPointer<VQCSharedMemoryReaderServer> segment;
  } system(lKey);
  system.startThread(VQSTN_RequestHandler);
  VQCPointer<VQCSharedMemoryWriterClient> lRequests(new VQCSharedMemoryWriterClient(lKey, 2048));
  lRequests->open();
  VQCProtocolHelper lHelper;
  // Each write waits until the one before it was taken from the segment, so
  // after the third the first two were read.
  for (unsigned char lNumber = 1; lNumber <= 3; ++lNumber) {
    VQCPointer<VQCBuffer> lRequest(new VQCBuffer(40, 0));
    static_cast<unsigned char*>(*lRequest)[0] = lNumber;
    EXPECT_NO_THROW(lHelper.write(VQCPointer<VQCWriter>(lRequests), lRequest, 0)) << int(lNumber);
  }
  EXPECT_TRUE(system.isQueueEmpty(VQSQ_Task));
  system.makeThreadsToExit();
  system.waitForThreads();
  EXPECT_TRUE(system.isQueueEmpty(VQSQ_Task));
  lRequests->close();
}

// The sensor's system object with the eight conditionals and a tree
// refresher (not started: its thread needs the whole sensor).
class RefresherSystem : public VQCSensorSystem {
 public:
  RefresherSystem() : VQCSensorSystem(VQCString("quv-sn")) {
    for (int i = 0; i < 8; ++i) mConditionals.add(VQCPointer<VQCConditional>(new VQCConditional));
    mRefresher = VQCPointer<VQCSensorTreeRefresher>(new VQCSensorTreeRefresher(this, 1200));
  }
  // True when conditional 7 was signalled (a signal given while nobody
  // waited is kept for the next wait).
  bool takeSignal() {
    try {
      timedWait(VQSC_TreeRefresher, 0);
      return true;
    } catch (VQCTimeOutEx const&) {
      return false;
    }
  }
  VQCPointer<VQCSensorTreeRefresher> mRefresher;
};

// The refresher starts enabled; disable signals nobody (the thread goes on
// waking at the end of each period and skips the refresh), and enable wakes
// the thread at once, so the refresh follows immediately.
TEST(TreeRefresherSignals, EnableWakesTheRefresherAtOnceAndDisableSignalsNobody) {
  RefresherSystem system;
  EXPECT_TRUE(system.mRefresher->isEnabled());
  system.mRefresher->disable();
  EXPECT_FALSE(system.mRefresher->isEnabled());
  EXPECT_FALSE(system.takeSignal());
  system.mRefresher->enable();
  EXPECT_TRUE(system.mRefresher->isEnabled());
  EXPECT_TRUE(system.takeSignal());
  // Once: the signal was taken by that wait.
  EXPECT_FALSE(system.takeSignal());
  system.mRefresher->enable();
  EXPECT_TRUE(system.takeSignal());
}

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
