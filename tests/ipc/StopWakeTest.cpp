// An idle daemon's waits sleep: each kind of wait blocks in the kernel once
// for its whole time, not a slice at a time, and a stop request wakes it
// (the stop descriptor in poll, the change counter of a futex wait) instead
// of being looked for. The counting clock counts the turns of each wait.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "CountingClock.h"
#include "Deadline.h"
#include "IpcTestUtil.h"
#include "NamedPipeReaderServer.h"
#include "OsExecute.h"
#include "OsSharedMemory.h"
#include "TestSupport.h"

using namespace ipctest;
using std::chrono::milliseconds;

namespace {

// The waits, each given its limit in milliseconds (rounded up to seconds
// where the call takes seconds); each ends with VQCTimeOutEx or returns.
struct SWait {
  char const* mName;
  std::function<void(long long)> mWait;
};

class StopWake : public ::testing::Test {
 protected:
  void SetUp() override {
    mReader.create();
    mReader.open();
    for (VQShmDesc* lpDesc : {&mEmpty, &mFull}) {
      lpDesc->mSize = 64;
      OsSharedMemoryOpen(*lpDesc, VQCM_Server);
    }
    unsigned int lCount = 0;
    OsSharedMemoryWrite(mFull, reinterpret_cast<unsigned char const*>("full"), 4, lCount);
  }
  void TearDown() override {
    OsClearStop();
    mReader.close();
    mReader.destroy();
    OsSharedMemoryClose(mEmpty, VQCM_Server);
    OsSharedMemoryClose(mFull, VQCM_Server);
  }

  static unsigned int seconds(long long acMs) { return unsigned((acMs + 999) / 1000); }

  std::vector<SWait> waits() {
    return {
        {"fifo wait for activity", [this](long long acMs) { mReader.waitForActivity(seconds(acMs)); }},
        {"shared-memory wait for activity",
         [this](long long acMs) { OsSharedMemoryWaitForActivity(mEmpty, seconds(acMs)); }},
        // The periodic loops' waits: false, not an exception, when they end
        // without a message.
        {"fifo await of activity", [this](long long acMs) { EXPECT_FALSE(mReader.awaitActivity(seconds(acMs))); }},
        {"shared-memory await of activity",
         [this](long long acMs) { EXPECT_FALSE(OsSharedMemoryAwaitActivity(mEmpty, seconds(acMs))); }},
        {"shared-memory read of an empty slot",
         [this](long long acMs) {
           mEmpty.mTimeoutMs = unsigned(acMs);
           unsigned char lIn[64];
           unsigned int lCount = 0;
           OsSharedMemoryRead(mEmpty, lIn, sizeof lIn, lCount);
         }},
        {"shared-memory write to a full slot",
         [this](long long acMs) {
           mFull.mTimeoutMs = unsigned(acMs);
           unsigned int lCount = 0;
           OsSharedMemoryWrite(mFull, reinterpret_cast<unsigned char const*>("more"), 4, lCount);
         }},
        {"sleep until a boundary", [](long long acMs) { OsSleepUnlessStopped(acMs); }},
        // The sampler's pause between its passes.
        {"pause", [](long long acMs) { ClibSleepMS(static_cast<unsigned long>(acMs)); }},
    };
  }

  quvtest::TempDir mDir;
  std::string mPath = mDir.file("wait.fifo");
  VQCNamedPipeReaderServer mReader{mPath.c_str(), 2};
  int const mKeys[2] = {key(60), key(61)};
  SegmentGuard mGuard{{mKeys[0], mKeys[1]}};
  VQShmDesc mEmpty{mKeys[0]};
  VQShmDesc mFull{mKeys[1]};
  quvtest::CountingClock mClock;
  quvtest::ScopedClock mUse{mClock};
};

// Runs acWait on a thread; true when it ended (returned or timed out) within
// acWithin.
std::future<void> sRun(SWait const& acrWait, long long acMs) {
  return std::async(std::launch::async, [&acrWait, acMs] {
    try {
      acrWait.mWait(acMs);
    } catch (VQCTimeOutEx const&) {
    }
  });
}

}  // namespace

// A wait of a minute blocks once and stays blocked (a sliced wait would have
// turned three times in 300 ms); the stop request ends it at once.
TEST_F(StopWake, AStopWakesEveryKindOfWait) {
  for (SWait const& lrWait : waits()) {
    SCOPED_TRACE(lrWait.mName);
    int const lBefore = mClock.blocks();
    std::future<void> lDone = sRun(lrWait, 60000);
    ASSERT_TRUE(quvtest::waitFor([&] { return mClock.blocks() > lBefore; }, milliseconds(5000)));
    EXPECT_EQ(std::future_status::timeout, lDone.wait_for(milliseconds(300)));
    EXPECT_EQ(1, mClock.blocks() - lBefore);
    OsRequestStop();
    // At once; the limit is far above it for a loaded machine, far below
    // the minute of the wait.
    ASSERT_EQ(std::future_status::ready, lDone.wait_for(milliseconds(10000)));
    EXPECT_LE(mClock.blocks() - lBefore, 2);
    OsClearStop();
  }
}

// Without a stop, a bounded wait blocks for its whole time at once and then
// times out: one turn, or two should a signal cut the first short.
TEST_F(StopWake, ABoundedWaitBlocksOnceForItsWholeTime) {
  for (SWait const& lrWait : waits()) {
    SCOPED_TRACE(lrWait.mName);
    int const lBefore = mClock.blocks();
    std::future<void> lDone = sRun(lrWait, 300);
    ASSERT_EQ(std::future_status::ready, lDone.wait_for(milliseconds(10000)));
    EXPECT_GE(mClock.blocks() - lBefore, 1);
    EXPECT_LE(mClock.blocks() - lBefore, 2);
  }
}

// A message already waiting ends the await at once, with true.
TEST_F(StopWake, AnAwaitForAWaitingMessageReturnsTrue) {
  int const lBefore = mClock.blocks();
  EXPECT_TRUE(OsSharedMemoryAwaitActivity(mFull, 60));
  EXPECT_EQ(0, mClock.blocks() - lBefore);
}

// A stop requested before the wait starts ends it without a block.
TEST_F(StopWake, AWaitStartedAfterTheStopEndsAtOnce) {
  OsRequestStop();
  for (SWait const& lrWait : waits()) {
    SCOPED_TRACE(lrWait.mName);
    std::future<void> lDone = sRun(lrWait, 60000);
    ASSERT_EQ(std::future_status::ready, lDone.wait_for(milliseconds(10000)));
  }
}
