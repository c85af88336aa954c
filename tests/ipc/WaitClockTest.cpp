// The waits of the framework read their time through the wait clock: a test
// drives the clock, and a wait of a minute ends as soon as the clock has
// passed its deadline, without a minute of sleeping.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "Deadline.h"
#include "IpcTestUtil.h"
#include "NamedPipeReaderServer.h"
#include "OsSharedMemory.h"
#include "TestSupport.h"

using namespace ipctest;

namespace {

class WaitClock : public ::testing::Test {
 protected:
  ScopedWaitClock use{clock};

  // Runs the wait on a thread, moves the clock past its deadline, and gives
  // how long (real seconds) the wait took after that, -1 when it did not end
  // with VQCTimeOutEx within 5 s.
  double endsWhenDriven(std::function<void()> acWait, long long acMoveMs) {
    std::future<bool> lDone = std::async(std::launch::async, [&] {
      try {
        acWait();
      } catch (VQCTimeOutEx const&) {
        return true;
      }
      return false;
    });
    // Still waiting while the clock stands still.
    if (lDone.wait_for(std::chrono::milliseconds(300)) != std::future_status::timeout) return -1;
    auto lStart = std::chrono::steady_clock::now();
    clock.advance(acMoveMs);
    if (lDone.wait_for(std::chrono::seconds(5)) != std::future_status::ready || !lDone.get()) return -1;
    return secondsSince(lStart);
  }

  DrivenClock clock;
};

}  // namespace

TEST_F(WaitClock, ADeadlineFollowsTheClock) {
  VQCDeadline lDeadline(1500);
  EXPECT_EQ(1500, lDeadline.remainingMs());
  EXPECT_EQ(100, lDeadline.sliceMs());
  clock.advance(1450);
  EXPECT_EQ(50, lDeadline.sliceMs());
  EXPECT_FALSE(lDeadline.passed());
  clock.advance(50);
  EXPECT_TRUE(lDeadline.passed());
  EXPECT_EQ(0, lDeadline.sliceMs());
}

// A minute's wait for a fifo message and for a full shared-memory slot each
// end within a slice of the clock passing their deadline.
TEST_F(WaitClock, LongWaitsEndWhenTheClockPassesTheirDeadline) {
  quvtest::TempDir dir;
  std::string path = dir.file("f.fifo");
  VQCNamedPipeReaderServer reader(path.c_str(), 2);
  reader.create();
  reader.open();
  EXPECT_LT(endsWhenDriven([&] { reader.waitForActivity(60); }, 61000), 1.0);
  reader.close();
  reader.destroy();

  int k = key(50);
  SegmentGuard guard({k});
  VQShmDesc server;
  server.mKey = k;
  server.mSize = 64;
  server.mTimeoutMs = 60000;
  OsSharedMemoryOpen(server, VQCM_Server);
  unsigned int c = 0;
  OsSharedMemoryWrite(server, reinterpret_cast<unsigned char const*>("full"), 4, c);
  EXPECT_LT(
      endsWhenDriven([&] { OsSharedMemoryWrite(server, reinterpret_cast<unsigned char const*>("x"), 1, c); }, 61000),
      1.0);
  OsSharedMemoryClose(server, VQCM_Server);
}
