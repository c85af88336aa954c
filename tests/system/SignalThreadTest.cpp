// The signal thread of a daemon sleeps while nothing happens: it wakes to
// write out the log 100 ms after the first line left in its buffer, for a
// stop signal and for stop(), never on a period of its own. The daemon tests
// (DaemonTest.cpp) send the real signals to a running daemon.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Log.h"
#include "OsExecute.h"
#include "SignalThread.h"
#include "TestSupport.h"

using quvtest::waitFor;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {
void sIgnore(int) {}
}  // namespace

TEST(SignalThread, SleepsWhileIdleAndWakesForALogLineAndForStop) {
  sigset_t lSet, lOld;
  VQCSignalThread::stopSignals(lSet);
  pthread_sigmask(SIG_BLOCK, &lSet, &lOld);
  quvtest::LogCapture lLog;
  LogFlush();
  // A line logged before the thread starts is written out all the same.
  VQ_LOG(VQLL_Notice, "-N-", "test", "tests/system/SignalThreadTest", "logged before the start");
  VQCSignalThread lThread(&sIgnore);
  lThread.start();
  EXPECT_TRUE(waitFor([&] { return lLog.count({"logged before the start"}) == 1; }, milliseconds(5000)));
  // Reading the capture writes the buffer out itself; a turn that start-up
  // makes comes within the write-out delay, or later on a loaded machine.
  std::this_thread::sleep_for(milliseconds(300));
  unsigned long const lAfterStart = lThread.turns();
  EXPECT_LE(lAfterStart, 2u);

  // Idle: no turn at all (the sliced wait it replaces turned every 100 ms).
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(lAfterStart, lThread.turns());

  // A notice waits in the log file's buffer until the thread writes it out:
  // the line arms the thread's timer, which wakes it once to write it.
  VQ_LOG(VQLL_Notice, "-N-", "test", "tests/system/SignalThreadTest", "a notice in the buffer");
  EXPECT_TRUE(waitFor([&] { return lLog.count({"a notice in the buffer"}) == 1; }, milliseconds(5000)));
  EXPECT_FALSE(LogPending());
  // The capture wrote the line out as it read it; the thread's timer still
  // wakes it once. Then idle again: the turns stop.
  EXPECT_TRUE(waitFor([&] { return lThread.turns() > lAfterStart; }, milliseconds(5000)));
  std::this_thread::sleep_for(milliseconds(100));
  unsigned long const lAfterLine = lThread.turns();
  EXPECT_GE(lAfterLine - lAfterStart, 1u);
  EXPECT_LE(lAfterLine - lAfterStart, 2u);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(lAfterLine, lThread.turns());

  // stop() wakes it: at once, far below any period.
  auto lStart = steady_clock::now();
  lThread.stop();
  EXPECT_LT(steady_clock::now() - lStart, milliseconds(5000));
  pthread_sigmask(SIG_SETMASK, &lOld, 0);
}

// A thread about to sleep for the write-out delay or longer writes the lines
// out itself before it sleeps, and the signal thread, whose write-out that
// was, is not woken for them.
TEST(SignalThread, AThreadGoingIdleWritesTheLinesOutAndTheSignalThreadStaysAsleep) {
  sigset_t lSet, lOld;
  VQCSignalThread::stopSignals(lSet);
  pthread_sigmask(SIG_BLOCK, &lSet, &lOld);
  quvtest::LogCapture lLog;
  VQCSignalThread lThread(&sIgnore);
  lThread.start();
  std::this_thread::sleep_for(milliseconds(300));
  unsigned long const lIdle = lThread.turns();

  VQ_LOG(VQLL_Notice, "-N-", "test", "tests/system/SignalThreadTest", "written before the sleep");
  EXPECT_TRUE(LogPending());
  ClibSleepMS(300);
  // Written out as the sleep began: the signal thread's timer, due 100 ms
  // after the line, was disarmed and it made no turn.
  EXPECT_FALSE(LogPending());
  EXPECT_EQ(lIdle, lThread.turns());
  EXPECT_EQ(1u, lLog.count({"written before the sleep"}));
  // A short pause leaves the write-out to the signal thread.
  VQ_LOG(VQLL_Notice, "-N-", "test", "tests/system/SignalThreadTest", "written by the signal thread");
  ClibSleepMS(1);
  EXPECT_TRUE(LogPending());
  EXPECT_TRUE(waitFor([&] { return lThread.turns() > lIdle; }, milliseconds(5000)));
  lThread.stop();
  pthread_sigmask(SIG_SETMASK, &lOld, 0);
}
