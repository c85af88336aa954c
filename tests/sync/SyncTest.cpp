#include <gtest/gtest.h>

#include <time.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Conditional.h"
#include "Mutex.h"
#include "SynchBoolState.h"
#include "SynchList.h"
#include "SynchQueue.h"
#include "TestSupport.h"

namespace {

struct Item : VQCQueueable {
  explicit Item(int v, int* released = nullptr) : value(v), releasedCounter(released) {}
  ~Item() override {
    if (releasedCounter) ++*releasedCounter;
  }
  int value;
  int* releasedCounter;
};

VQCPointer<VQCQueueable> makeItem(int v, int* released = nullptr) {
  return VQCPointer<VQCQueueable>(new Item(v, released));
}

int valueOf(VQCPointer<VQCQueueable> const& p) { return dynamic_cast<Item&>(*p).value; }

// Index of the first line at or after `from` containing every fragment; -1 if none.
int findLine(std::vector<std::string> const& lines, std::vector<std::string> const& fragments, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    bool all = true;
    for (auto const& f : fragments) all = all && lines[i].find(f) != std::string::npos;
    if (all) return i;
  }
  return -1;
}

double monotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// --- Os layer ----------------------------------------------------------------

// Misuse of the error-checking mutex arrives as the family's lock and unlock
// exceptions instead of deadlocking.
TEST(OsMutex, MisuseRaisesLockAndUnlockFailures) {
  pthread_mutex_t m;
  OsInitMutex(m);
  try {
    OsUnlockMutex(m);
    FAIL() << "unlocking a free mutex passed";
  } catch (VQCMutexUnlockFailedEx const& e) {
    EXPECT_EQ(336u, e.getCode());
  }
  OsLockMutex(m);
  try {
    OsLockMutex(m);
    FAIL() << "relocking on the same thread passed";
  } catch (VQCMutexLockFailedEx const& e) {
    EXPECT_EQ(335u, e.getCode());
  }
  // Both are of the halting branch.
  EXPECT_THROW(OsLockMutex(m), VQCHaltEx);
  try {
    OsDestroyMutex(m);
    FAIL() << "destroying a held mutex passed";
  } catch (VQCException const& e) {
    EXPECT_EQ(9u, e.getCode());
  }
  OsUnlockMutex(m);
  OsDestroyMutex(m);
}

// A timed wait takes its deadline from the monotonic clock: a deadline 80 ms
// ahead on that clock is waited for, not treated as long past.
TEST(OsMutex, ConditionalTimedWaitUsesMonotonicClock) {
  pthread_mutex_t m;
  pthread_cond_t c;
  OsInitMutex(m);
  OsInitConditional(c);
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_nsec += 80 * 1000 * 1000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  double start = monotonicSeconds();
  OsLockMutex(m);
  int rc = 0;
  while (rc == 0) rc = pthread_cond_timedwait(&c, &m, &deadline);  // no signal: only spurious wake-ups
  OsUnlockMutex(m);
  EXPECT_EQ(ETIMEDOUT, rc);
  double waited = monotonicSeconds() - start;
  EXPECT_GE(waited, 0.07);
  EXPECT_LT(waited, 5.0);
  OsDestroyConditional(c);
  OsDestroyMutex(m);
}

// --- VQCMutex and VQCConditional log lines ------------------------------------

TEST(Mutex, DestructionLogsEnteredAndLeft) {
  quvtest::LogCapture log;
  { VQCMutex m; }
  auto lines = log.lines();
  int entered = findLine(lines, {"-T-", "~VQCMutex", "backend/os/common/include/Mutex:", "Entered"});
  int left = findLine(lines, {"-T-", "~VQCMutex", "backend/os/common/include/Mutex:", "Left"});
  ASSERT_GE(entered, 0);
  EXPECT_GT(left, entered);
  EXPECT_EQ(0u, log.count({"Ignoring"}));
}

// Destroying a held mutex fails in the Os layer (EBUSY); the destructor logs
// the failure between its trace pair and completes.
TEST(Mutex, FailedDestroyIsLoggedAndSwallowed) {
  quvtest::LogCapture log;
  VQCMutex* m = new VQCMutex;
  m->lock();
  delete m;
  auto lines = log.lines();
  int entered = findLine(lines, {"-T-", "~VQCMutex", "Entered"});
  int ignored = findLine(lines, {"-T-", "~VQCMutex", "backend/os/common/include/Mutex:",
                                 "Ignoring exception in Mutex destruction ..."});
  int left = findLine(lines, {"-T-", "~VQCMutex", "Left"});
  ASSERT_GE(entered, 0);
  EXPECT_GT(ignored, entered);
  EXPECT_GT(left, ignored);
}

// The conditional's own pair comes first, then its mutex's pair.
TEST(Conditional, ConstructionAndDestructionOrder) {
  quvtest::LogCapture log;
  {
    VQCConditional c;
    auto lines = log.lines();
    int entered = findLine(lines, {"-T-", " VQCConditional ", "backend/os/common/include/Conditional:", "Entered"});
    int left = findLine(lines, {"-T-", " VQCConditional ", "Left"});
    ASSERT_GE(entered, 0);
    EXPECT_GT(left, entered);
    log.clear();
    c.getMutex().lock();  // makes the mutex's destruction fail
  }
  auto lines = log.lines();
  int cEntered = findLine(lines, {"~VQCConditional", "Entered"});
  int cLeft = findLine(lines, {"~VQCConditional", "Left"});
  int mEntered = findLine(lines, {"~VQCMutex", "Entered"});
  int mIgnored = findLine(lines, {"~VQCMutex", "Ignoring exception in Mutex destruction ..."});
  int mLeft = findLine(lines, {"~VQCMutex", "Left"});
  ASSERT_GE(cEntered, 0);
  EXPECT_GT(cLeft, cEntered);
  EXPECT_GT(mEntered, cLeft);
  EXPECT_GT(mIgnored, mEntered);
  EXPECT_GT(mLeft, mIgnored);
  EXPECT_EQ(0u, log.count({"Ignoring exceptions while destructing ..."}));
}

// A signal wakes a waiter through the accessors the framework uses.
TEST(Conditional, AccessorsServeWaitAndSignal) {
  VQCConditional c;
  c.getMutex().lock();
  EXPECT_EQ(0, pthread_cond_signal(&c.getCondition()));
  EXPECT_EQ(0, pthread_cond_broadcast(&c.getCondition()));
  EXPECT_EQ(&c.getMutex().getNative(), &c.getMutex().getNative());
  c.getMutex().unlock();
}

// --- Guard --------------------------------------------------------------------

// Whatever leaves the scope, family exception or not, the mutex is free after
// it (the error-checking mutex would refuse a second lock on this thread).
TEST(MutexGuard, ReleasesOnEveryExceptionPath) {
  VQCMutex m;
  EXPECT_THROW(
      {
        VQCMutexGuard g(m);
        throw VQCInvalidEx("Invalid Value", 6);
      },
      VQCInvalidEx);
  EXPECT_NO_THROW(m.lock());
  m.unlock();
  EXPECT_THROW(
      {
        VQCMutexGuard g(m);
        throw std::runtime_error("other");
      },
      std::runtime_error);
  EXPECT_NO_THROW(m.lock());
  m.unlock();
  {
    VQCMutexGuard g(m);
    g.unlock();
    g.unlock();  // a second unlock does nothing
  }
  EXPECT_NO_THROW(m.lock());
  m.unlock();
}

// --- Queue, single thread -------------------------------------------------------

TEST(SynchQueue, OrderSizeAndEmptiness) {
  VQCSynchQueue q;
  EXPECT_TRUE(q.isEmpty());
  EXPECT_EQ(0u, q.size());
  for (int i = 0; i < 5; ++i) q.enqueue(makeItem(i));
  EXPECT_FALSE(q.isEmpty());
  EXPECT_EQ(5u, q.size());
  EXPECT_EQ(0, valueOf(q.front()));
  EXPECT_EQ(5u, q.size());  // front leaves the element in
  VQCSynchQueue const& cq = q;
  EXPECT_EQ(0, valueOf(cq.front()));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(i, valueOf(q.dequeue()));
    EXPECT_EQ(static_cast<unsigned>(4 - i), q.size());
  }
  EXPECT_TRUE(q.isEmpty());
}

// An empty queue raises "Not Found" (8) from every taking operation and stays
// usable (unlocked) afterwards.
TEST(SynchQueue, EmptyQueueRaisesNotFoundAndStaysUnlocked) {
  VQCSynchQueue q;
  VQCSynchQueue const& cq = q;
  for (int round = 0; round < 3; ++round) {
    try {
      if (round == 0) q.dequeue();
      if (round == 1) q.front();
      if (round == 2) cq.front();
      FAIL() << "no exception in round " << round;
    } catch (VQCNotFoundEx const& e) {
      EXPECT_STREQ("Not Found", e.what());
      EXPECT_EQ(8u, e.getCode());
    }
    q.enqueue(makeItem(round));
    EXPECT_EQ(round, valueOf(q.dequeue()));
  }
}

// Shares: a dequeued element lives while the caller holds it; elements only
// the queue held go with clear() or with the queue.
TEST(SynchQueue, ElementLifetimes) {
  int released = 0;
  VQCPointer<VQCQueueable> kept;
  {
    VQCSynchQueue q;
    q.enqueue(makeItem(1, &released));
    q.enqueue(makeItem(2, &released));
    kept = q.dequeue();
    EXPECT_EQ(0, released);
    q.clear();
    EXPECT_EQ(1, released);
    EXPECT_TRUE(q.isEmpty());
    q.enqueue(makeItem(3, &released));
    q.enqueue(makeItem(4, &released));
  }
  EXPECT_EQ(3, released);
  EXPECT_EQ(1, valueOf(kept));
}

// --- List and flag ---------------------------------------------------------------

TEST(SynchList, FieldsReachableAndReleasedOnDestruction) {
  int released = 0;
  {
    VQCSynchList l;
    VQCMutexGuard g(l.getMutex());
    l.getList().push_back(makeItem(1, &released));
    l.getList().push_back(makeItem(2, &released));
    EXPECT_EQ(2u, l.getList().size());
    g.unlock();
  }
  EXPECT_EQ(2, released);
}

TEST(SynchBoolState, SetResetAndLock) {
  VQCSynchBoolState s;
  s.lock();
  EXPECT_FALSE(s.get());
  s.set();
  EXPECT_TRUE(s.get());
  s.set();
  EXPECT_TRUE(s.get());
  s.clear();
  EXPECT_FALSE(s.get());
  // The flag's mutex is held: a second lock on this thread is refused.
  EXPECT_THROW(s.lock(), VQCMutexLockFailedEx);
  s.unlock();
  EXPECT_THROW(s.unlock(), VQCMutexUnlockFailedEx);
}

}  // namespace
