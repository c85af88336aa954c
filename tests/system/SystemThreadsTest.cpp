// Thread components, conditionals with latched signals, and stopping every
// thread at once.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "ConditionTimedWaitThreadComponent.h"
#include "ConditionVariableTimedWaitThreadComponent.h"
#include "CountingClock.h"
#include "Deadline.h"
#include "Log.h"
#include "System.h"
#include "SystemTestSupport.h"
#include "TestSupport.h"
#include "TimedWaitThreadComponent.h"

using quvtest::TestSystem;
using quvtest::waitFor;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// Waits on conditional 0 in rounds of the component's period until told to
// exit; counts the rounds that ended by a signal.
std::atomic<int> gSignalledRounds{0};

void* sConditionLoop(void* apArgs) {
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  VQCConditionTimedWaitThreadComponent* lpComponent =
      dynamic_cast<VQCConditionTimedWaitThreadComponent*>(lpArgs->mpComponent);
  while (!lpComponent->isSetForExit()) {
    try {
      lpSystem->timedWait(lpComponent->getConditionals().get(0), lpComponent->getWaitTime());
      if (!lpComponent->isSetForExit()) ++gSignalledRounds;
    } catch (VQCTimeOutEx const&) {
    }
  }
  return 0;
}

void* sUntimedLoop(void* apArgs) {
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  while (!lpArgs->mpComponent->isSetForExit()) lpSystem->wait(1);
  return 0;
}

void* sReaderLoop(void* apArgs) {
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  VQCTimedWaitThreadComponent* lpComponent = dynamic_cast<VQCTimedWaitThreadComponent*>(lpArgs->mpComponent);
  while (!lpComponent->isSetForExit()) {
    try {
      lpSystem->waitForActivity(0, lpComponent->getWaitTime());
    } catch (VQCTimeOutEx const&) {
    }
  }
  return 0;
}

void* sQueueLoop(void* apArgs) {
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  while (!lpArgs->mpComponent->isSetForExit()) {
    try {
      lpSystem->waitOnEmptyQueue(0, 3600);
      lpSystem->dequeue(0);
    } catch (VQCTimeOutEx const&) {
    }
  }
  return 0;
}

void* sThrowing(void*) { throw VQCInvalidEx("broken", 6); }

void* sReturnAtOnce(void*) { return 0; }

std::atomic<bool> gSawExitAtStart{false};
void* sRecordExitAtStart(void* apArgs) {
  gSawExitAtStart = static_cast<VQSThreadArgs*>(apArgs)->mpComponent->isSetForExit();
  return 0;
}

// Looks at the stop without sleeping, as a wait that the stop ends would
// see it, and records whether its component had been told to exit by then.
std::atomic<bool> gWatching{false};
std::atomic<int> gToldWhenStopSeen{-1};
void* sWatchStop(void* apArgs) {
  gWatching = true;
  while (!OsStopRequested()) {
  }
  gToldWhenStopSeen = static_cast<VQSThreadArgs*>(apArgs)->mpComponent->isSetForExit() ? 1 : 0;
  return 0;
}

unsigned int const gcZero[] = {0};

VQCPointer<VQCThreadComponent> sConditionComponent(VQCSystem* apSystem, char const* acpName, unsigned int acWait,
                                                   VQThreadProcedure apProcedure = sConditionLoop) {
  return VQCPointer<VQCThreadComponent>(
      new VQCConditionTimedWaitThreadComponent(apProcedure, acpName, apSystem, gcZero, 1, acWait));
}

class Threads : public testing::Test {
 protected:
  void SetUp() override { gSignalledRounds = 0; }
  void TearDown() override {
    mSystem.makeThreadsToExit();
    mSystem.waitForThreads();
  }
  TestSystem mSystem;
};

}  // namespace

TEST_F(Threads, ASignalGivenWhileNobodyWaitsIsKept) {
  mSystem.addConditionals(2);
  mSystem.signal(0);
  auto lStart = steady_clock::now();
  mSystem.timedWait(0, 3600);
  mSystem.signal(1);
  mSystem.wait(1);
  // Far below the hour a lost signal would cost, also on a loaded machine.
  EXPECT_LT(steady_clock::now() - lStart, milliseconds(2000));
  // One signal serves one wait.
  EXPECT_THROW(mSystem.timedWait(0, 1), VQCTimeOutEx);
  EXPECT_GE(steady_clock::now() - lStart, milliseconds(900));
  EXPECT_THROW(mSystem.timedWait(5, 1), VQCInvalidEx);
}

// A thread whose last wait ran out is idle: before its next wait it writes
// the log's waiting lines out itself, so that the signal thread need not
// wake for them. After a wait that a signal ended (a busy thread) the lines
// stay for the signal thread (none runs here).
TEST_F(Threads, AThreadWhoseWaitRanOutWritesTheLogOutBeforeItsNextWait) {
  mSystem.addConditionals(1);
  quvtest::LogCapture lLog;
  mSystem.signal(0);
  mSystem.timedWait(0, 1);
  VQ_LOG(VQLL_Notice, "-N-", "test", "tests/system/SystemThreadsTest", "logged while busy");
  EXPECT_THROW(mSystem.timedWait(0, 1), VQCTimeOutEx);
  EXPECT_TRUE(LogPending());
  mSystem.signal(0);
  mSystem.timedWait(0, 1);
  EXPECT_FALSE(LogPending());
  EXPECT_EQ(1u, lLog.count({"logged while busy"}));
}

// Two threads hand a turn back and forth through two conditionals, each
// asleep in an untimed wait while the other runs: a signal that failed to
// wake its sleeper would leave both waiting for ever.
TEST_F(Threads, EveryHandOffWakesTheSleeper) {
  mSystem.addConditionals(2);
  constexpr int cRounds = 5000;
  std::atomic<bool> lDone{false};
  std::thread lPeer([&] {
    for (int lRound = 0; lRound < cRounds && !mSystem.isSetForExit(); ++lRound) {
      mSystem.wait(0);
      mSystem.signal(1);
    }
  });
  std::thread lStarter([&] {
    for (int lRound = 0; lRound < cRounds && !mSystem.isSetForExit(); ++lRound) {
      mSystem.signal(0);
      mSystem.wait(1);
    }
    lDone = true;
  });
  EXPECT_TRUE(waitFor([&] { return lDone.load(); }, milliseconds(60000)));
  // Frees both threads should a wake-up have been lost.
  if (!lDone) mSystem.makeThreadsToExit();
  lStarter.join();
  lPeer.join();
}

TEST_F(Threads, ASignalWakesTheWaitingComponent) {
  mSystem.addConditionals(1);
  mSystem.mThreadComponents.add(sConditionComponent(&mSystem, "waiter", 3600));
  mSystem.startThreads();
  for (int lRound = 1; lRound <= 3; ++lRound) {
    mSystem.signal(0);
    ASSERT_TRUE(waitFor([&] { return gSignalledRounds.load() == lRound; }, milliseconds(2000)));
  }
}

TEST_F(Threads, MakeThreadsToExitWakesEveryWaiterWithinASecond) {
  mSystem.preInit();
  mSystem.addConditionals(2);
  VQCPointer<VQCSynchQueue> lQueue(new VQCSynchQueue);
  mSystem.mSynchQueues.add(lQueue);
  VQCPointer<VQCReader> lReader(new quvtest::SilentReader);
  mSystem.mReaders.add(lReader);
  mSystem.mThreadComponents.add(sConditionComponent(&mSystem, "hourly", 3600));
  mSystem.mThreadComponents.add(VQCPointer<VQCThreadComponent>(new VQCConditionVariableTimedWaitThreadComponent(
      sUntimedLoop, "untimed", &mSystem, gcZero, 1, 1200)));
  mSystem.mThreadComponents.add(VQCPointer<VQCThreadComponent>(
      new VQCTimedWaitThreadComponent(sReaderLoop, "reader", &mSystem, 3600)));
  mSystem.mThreadComponents.add(VQCPointer<VQCThreadComponent>(
      new VQCTimedWaitThreadComponent(sQueueLoop, "queue", &mSystem, 240)));
  mSystem.startThreads();
  for (unsigned int lIndex = 0; lIndex < 4; ++lIndex) EXPECT_TRUE(mSystem.isInited(lIndex));
  std::this_thread::sleep_for(milliseconds(200));  // let them reach their waits

  auto lStart = steady_clock::now();
  mSystem.makeThreadsToExit();
  mSystem.waitForThreads();
  // At once (the stop wakes every wait), not the 240 s to an hour of the
  // waits; the margin is for a machine loaded by parallel builds and
  // tests under the sanitizers, where it once took over 3 s.
  EXPECT_LT(steady_clock::now() - lStart, milliseconds(8000));
  EXPECT_EQ(0, gSignalledRounds.load());
  for (unsigned int lIndex = 0; lIndex < 4; ++lIndex) {
    EXPECT_FALSE(mSystem.isInited(lIndex));
    EXPECT_TRUE(mSystem.mThreadComponents.get(lIndex)->isSetForExit());
  }
  EXPECT_TRUE(mSystem.isSetForExit());
}

// A loop that waits again until its component is told to exit would spin,
// logging its wait line each turn, while its waits end at once and it is not
// yet told: so every component is told before any wait ends.
TEST_F(Threads, EveryComponentIsToldToExitBeforeTheStopEndsItsWaits) {
  OsClearStop();
  mSystem.mThreadComponents.add(
      VQCPointer<VQCThreadComponent>(new VQCTimedWaitThreadComponent(sWatchStop, "watcher", &mSystem, 1)));
  mSystem.startThreads();
  ASSERT_TRUE(waitFor([] { return gWatching.load(); }, 5000));
  mSystem.makeThreadsToExit();
  mSystem.waitForThreads();
  EXPECT_EQ(1, gToldWhenStopSeen.load());
}

TEST_F(Threads, AComponentStartedAfterTheStopIsToldAtOnce) {
  mSystem.makeThreadsToExit();
  mSystem.mThreadComponents.add(sConditionComponent(&mSystem, "late", 3600, sRecordExitAtStart));
  mSystem.startThread(0);
  mSystem.waitForThreads();
  EXPECT_TRUE(gSawExitAtStart.load());
}

TEST_F(Threads, AnExceptionLeavingAThreadStopsTheSystem) {
  quvtest::LogCapture lLog;
  mSystem.addConditionals(1);
  mSystem.mThreadComponents.add(sConditionComponent(&mSystem, "hourly", 3600));
  mSystem.mThreadComponents.add(VQCPointer<VQCThreadComponent>(
      new VQCTimedWaitThreadComponent(sThrowing, "thrower", &mSystem, 1)));
  auto lStart = steady_clock::now();
  mSystem.startThreads();
  mSystem.waitForThreads();
  EXPECT_LT(steady_clock::now() - lStart, milliseconds(3000));  // not the hourly wait
  EXPECT_TRUE(mSystem.isSetForExit());
  EXPECT_EQ(1u, lLog.count({"-C-", "Thread thrower ended with exception: broken"}));
}

TEST_F(Threads, StartingTwiceStartsOnceAndInitedEndsWithTheProcedure) {
  mSystem.mThreadComponents.add(VQCPointer<VQCThreadComponent>(
      new VQCTimedWaitThreadComponent(sReturnAtOnce, "short", &mSystem, 1)));
  EXPECT_FALSE(mSystem.isInited(0));
  mSystem.startThread(0);
  mSystem.startThread(0);
  mSystem.startThreads();
  mSystem.waitForThreads();
  EXPECT_FALSE(mSystem.isInited(0));
  EXPECT_FALSE(mSystem.isInited(7));
}

// Components registered and started while others run and ask about them:
// the sensor starts two threads, then registers six more.
TEST_F(Threads, RegisteringWhileThreadsRunIsSafe) {
  mSystem.addConditionals(1);
  std::atomic<bool> lStop{false};
  std::atomic<int> lSeenInited{0};
  std::thread lAsker([&] {
    while (!lStop.load()) {
      if (mSystem.isInited(7)) ++lSeenInited;
    }
  });
  mSystem.mThreadComponents.add(sConditionComponent(&mSystem, "first", 3600));
  mSystem.mThreadComponents.add(sConditionComponent(&mSystem, "second", 3600));
  mSystem.startThread(0);
  mSystem.startThread(1);
  VQCThreadComponent* lpFirst = mSystem.mThreadComponents.get(0).get();
  for (int lIndex = 2; lIndex < 8; ++lIndex) mSystem.mThreadComponents.add(sConditionComponent(&mSystem, "more", 3600));
  EXPECT_EQ(lpFirst, mSystem.mThreadComponents.get(0).get());
  mSystem.startThreads();
  EXPECT_TRUE(waitFor([&] { return lSeenInited.load() > 0; }, milliseconds(2000)));
  lStop = true;
  lAsker.join();
}

TEST(VariableWaitTime, ChangesAreReportedOnce) {
  VQCConditionVariableTimedWaitThreadComponent lComponent(sReturnAtOnce, "variable", 0, gcZero, 1, 3);
  EXPECT_EQ(3u, lComponent.getWaitTime());
  EXPECT_FALSE(lComponent.takeChangedWaitTime());
  lComponent.setWaitTime(5);
  EXPECT_TRUE(lComponent.takeChangedWaitTime());
  VQCVariableTimedWaitThreadComponent const& lrConst = lComponent;
  EXPECT_EQ(5u, lrConst.getWaitTime());
  EXPECT_FALSE(lComponent.takeChangedWaitTime());
  lComponent.setWaitTime(5);
  lComponent.setWaitTime(7);
  EXPECT_TRUE(lComponent.takeChangedWaitTime());
  EXPECT_FALSE(lComponent.takeChangedWaitTime());
  EXPECT_EQ(7u, lComponent.getWaitTime());
  // One thread-component part, shared by both bases.
  VQCThreadComponent* lpViaCondition = static_cast<VQCConditionWaitThreadComponent*>(&lComponent);
  VQCThreadComponent* lpViaVariable = static_cast<VQCVariableTimedWaitThreadComponent*>(&lComponent);
  EXPECT_EQ(lpViaCondition, lpViaVariable);
  EXPECT_TRUE(lComponent.getName() == "variable");
  EXPECT_EQ(0u, lComponent.getConditionals().get(0));
}

namespace {

unsigned int const gcHeartbeatConditionals[] = {0};

// A daemon's component in the form the daemons write it: every virtual base
// built by the most derived class.
class DerivedHeartbeat : public VQCConditionTimedWaitThreadComponent {
 public:
  DerivedHeartbeat(VQCSystemInterface* apSystem, unsigned int acWait)
      : VQCThreadComponent(sConditionLoop, "DerivedHeartbeat", apSystem),
        VQCConditionWaitThreadComponent(sConditionLoop, "DerivedHeartbeat", apSystem, gcHeartbeatConditionals, 1),
        VQCTimedWaitThreadComponent(sConditionLoop, "DerivedHeartbeat", apSystem, acWait),
        VQCConditionTimedWaitThreadComponent(gcHeartbeatConditionals, 1, acWait) {}
};

}  // namespace

TEST_F(Threads, ADerivedComponentBuildsItsVirtualBasesAndRuns) {
  mSystem.addConditionals(1);
  VQCPointer<VQCThreadComponent> lComponent(new DerivedHeartbeat(&mSystem, 3600));
  mSystem.mThreadComponents.add(lComponent);
  DerivedHeartbeat* lpDerived = dynamic_cast<DerivedHeartbeat*>(lComponent.get());
  ASSERT_NE(nullptr, lpDerived);
  EXPECT_EQ(3600u, lpDerived->getWaitTime());
  EXPECT_TRUE(lpDerived->getName() == "DerivedHeartbeat");
  EXPECT_EQ(&mSystem, lpDerived->getSystem());
  EXPECT_EQ(1u, lpDerived->getConditionals().numberOfElements());
  mSystem.startThreads();
  mSystem.signal(0);
  EXPECT_TRUE(waitFor([&] { return gSignalledRounds.load() == 1; }, milliseconds(2000)));
}

// A conditional wait of an hour blocks once, not a slice at a time, and the
// exit wakes it (the hour's wait of the tree refresher, the heartbeat's).
TEST_F(Threads, AnHourlyWaitSleepsUntilTheExitWakesIt) {
  quvtest::CountingClock lClock;
  quvtest::ScopedClock lUse(lClock);
  mSystem.addConditionals(1);
  std::thread lWaiter([&] {
    try {
      mSystem.timedWait(0, 3600);
    } catch (VQCTimeOutEx const&) {
    }
  });
  ASSERT_TRUE(waitFor([&] { return lClock.blocks() >= 1; }, milliseconds(5000)));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(1, lClock.blocks());
  auto lStart = steady_clock::now();
  mSystem.makeThreadsToExit();
  lWaiter.join();
  EXPECT_LT(steady_clock::now() - lStart, milliseconds(5000));
  EXPECT_LE(lClock.blocks(), 2);
}
