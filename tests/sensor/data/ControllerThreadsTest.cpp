// Recording threads and an answering thread under the data controller's lock:
// with merge flag 1 and no limit reached, every record recorded is answered
// exactly once, and each answer's units are well formed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DataTestUtil.h"
#include "Log.h"

using namespace quvtest;

TEST(DataControllerThreads, RecordersAndAnswersShareTheLock) {
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(0x1F);
  VQCPointer<VQCSensorDataController> lController(make<VQCSensorDataController>(0x800000));
  std::vector<VQCPointer<TestContext> > lContexts;
  for (std::uint32_t c = 0; c < 8; ++c) {
    VQCPointer<TestContext> lContext = make<TestContext>(lController, std::uint8_t(0x6c), c, 8u);
    lContext->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>()));
    lContexts.push_back(lContext);
  }
  std::uint32_t const lPerThread = 1500;
  std::atomic<int> lRecordersLeft(3);
  std::vector<std::thread> lRecorders;
  for (std::uint32_t t = 0; t < 3; ++t) {
    lRecorders.emplace_back([&, t]() {
      for (std::uint32_t i = 0; i < lPerThread; ++i) {
        lController->lock();
        lContexts[(i + t) % lContexts.size()]->record(latencyData(i), 1 + i);
        lController->unlock();
      }
      --lRecordersLeft;
    });
  }
  std::size_t lAnswered = 0;
  std::size_t lAnswers = 0;
  // One answer: snapshot, encode and check, clear, reset; all under the lock.
  auto lAnswer = [&]() {
    lController->lock();
    VQCSensorCapturedDataStream lStream(static_cast<VQCSensorSystem*>(0), 1, 2, 9, testAddress(), 1200);
    for (VQCPointer<TestContext>& lrContext : lContexts) {
      lrContext->createSnapshots(0, 0, 0, 0, 1);
      // An empty latency dataset answers with a dummy stamped with the window end (0 here).
      VQCSensorDataset::RecordList const& lrSnapshot = lrContext->getDataset(VQSFT_Latency)->getSnapshot();
      for (VQCSensorDataset::RecordList::const_iterator lIt = lrSnapshot.begin(); lIt != lrSnapshot.end(); ++lIt) {
        if ((*lIt)->getTime() != 0) ++lAnswered;
      }
      lStream << VQCPointer<VQCSensorIoDataContext>(lrContext);
      lrContext->clearSnapshots();
    }
    lStream << gcEndContextVector;
    lController->reset();
    lController->unlock();
    for (Bytes const& lrUnit : unitsOf(lStream)) EXPECT_NO_THROW(parseUnit(lrUnit));
    ++lAnswers;
  };
  while (lRecordersLeft.load() > 0) lAnswer();
  for (std::thread& lrThread : lRecorders) lrThread.join();
  lAnswer();
  EXPECT_EQ(3u * lPerThread, lAnswered);
  EXPECT_GE(lAnswers, 2u);
  EXPECT_EQ(0u, lController->getTotalSize());
  LogSetCode(lSavedCode);
}

// A kept record and its payload share one block and one count: the record's
// holders on one thread and the payload's on another let go at the same time,
// and the block is freed once, by whichever is last.
TEST(DataControllerThreads, RecordAndPayloadLetGoOnTwoThreads) {
  std::uint32_t const lRecords = 2000;
  VQCPointer<VQCSensorDataset> lSet(make<VQCSensorLatencyDataset>());
  for (std::uint32_t i = 0; i < lRecords; ++i) lSet->insert(latencyData(i), i + 1);
  std::vector<VQCPointer<VQCSensorDataRecord> > lHeldRecords;
  std::vector<VQCPointer<VQCSensorQuillonData> > lHeldData;
  for (VQCPointer<VQCSensorDataRecord> const& lrRecord : lSet->getRecords()) {
    lHeldRecords.push_back(lrRecord);
    lHeldData.push_back(lrRecord->getData());
  }
  while (lSet->removeFrontRecord() != 0) {
  }
  std::atomic<bool> lGo(false);
  std::uint64_t lTimes = 0;
  std::uint64_t lCounts = 0;
  std::thread lRecordThread([&]() {
    while (!lGo.load()) {
    }
    for (VQCPointer<VQCSensorDataRecord> const& lrRecord : lHeldRecords) lTimes += lrRecord->getTime();
    lHeldRecords.clear();
  });
  std::thread lDataThread([&]() {
    while (!lGo.load()) {
    }
    for (VQCPointer<VQCSensorQuillonData> const& lrData : lHeldData) {
      lCounts += VQCPointer<VQCSensorLatencyData>(lrData)->getIoCount();
    }
    lHeldData.clear();
  });
  lGo.store(true);
  lRecordThread.join();
  lDataThread.join();
  EXPECT_EQ(std::uint64_t(lRecords) * (lRecords + 1) / 2, lTimes);
  EXPECT_EQ(std::uint64_t(lRecords) * (lRecords - 1) / 2, lCounts);
}
