// The shared-memory channel against a peer that misbehaves: a peer stopped
// while it holds the segment's lock, a lock that can never be recovered, and
// a stop request while a wait is under way. Each operation runs in a forked
// child, so that a wait that never ends shows as a child that did not end in
// time instead of a hung test.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "Deadline.h"
#include "IpcTestUtil.h"
#include "OsSharedMemory.h"

using namespace ipctest;

namespace {

// The segment header as docs/ipc.md lays it out.
struct ShmHeader {
  uint32_t magic, version, payload, length, full, reserved;
  pthread_mutex_t mutex;
  pthread_cond_t put, taken;
};

ShmHeader* attach(int acKey) {
  void* p = shmat(shmget(acKey, 0, 0), nullptr, 0);
  return p == reinterpret_cast<void*>(-1) ? nullptr : static_cast<ShmHeader*>(p);
}

VQShmDesc desc(int acKey, unsigned int acTimeoutMs) {
  VQShmDesc d;
  d.mKey = acKey;
  d.mSize = 2048;
  d.mTimeoutMs = acTimeoutMs;
  return d;
}

// A peer's body: takes the segment's lock and stops itself while holding it.
int holdLockStopped(int acKey) {
  ShmHeader* h = attach(acKey);
  if (h == nullptr || pthread_mutex_lock(&h->mutex) != 0) return 1;
  raise(SIGSTOP);
  return 0;
}

bool stoppedInTime(Child& arHolder) {
  int status = 0;
  return waitpid(arHolder.pid(), &status, WUNTRACED) == arHolder.pid() && WIFSTOPPED(status);
}

// Exit codes of the children below (Child maps an exception to 100 + code % 100).
constexpr int cTimedOut = 110;
constexpr int cReadFailed = 128;

}  // namespace

// A peer stopped (SIGSTOP) while it holds the segment's lock: a write, a read
// and a wait each give up with VQCTimeOutEx at their own time instead of
// waiting for the peer for ever.
TEST(SharedMemoryFaults, APeerStoppedWhileHoldingTheLockDelaysNobodyPastTheirTime) {
  int k = key(40);
  SegmentGuard guard({k});
  VQShmDesc server = desc(k, 300);
  OsSharedMemoryOpen(server, VQCM_Server);
  Child holder([&] { return holdLockStopped(k); });
  ASSERT_TRUE(stoppedInTime(holder));

  struct Case {
    char const* name;
    std::function<void(VQShmDesc&)> op;
  } const cases[] = {
      {"write",
       [](VQShmDesc& d) {
         unsigned int c;
         OsSharedMemoryWrite(d, reinterpret_cast<unsigned char const*>("x"), 1, c);
       }},
      {"read",
       [](VQShmDesc& d) {
         unsigned char b[16];
         unsigned int c;
         OsSharedMemoryRead(d, b, sizeof b, c);
       }},
      {"wait", [](VQShmDesc& d) { OsSharedMemoryWaitForActivity(d, 1); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    Child op([&] {
      VQShmDesc client = desc(k, 300);
      OsSharedMemoryOpen(client, VQCM_Client);
      c.op(client);
      return 0;
    });
    EXPECT_EQ(cTimedOut, op.wait(5000));
    EXPECT_LT(secondsSince(start), 3.0);
  }
  kill(holder.pid(), SIGCONT);
  EXPECT_EQ(0, holder.wait());
  OsSharedMemoryClose(server, VQCM_Server);
}

// A stop request ends a long wait on a locked segment within about a slice.
TEST(SharedMemoryFaults, AStopRequestEndsAWaitOnALockedSegment) {
  int k = key(41);
  SegmentGuard guard({k});
  VQShmDesc server = desc(k, 60000);
  OsSharedMemoryOpen(server, VQCM_Server);
  Child holder([&] { return holdLockStopped(k); });
  ASSERT_TRUE(stoppedInTime(holder));
  auto start = std::chrono::steady_clock::now();
  Child op([&] {
    VQShmDesc client = desc(k, 60000);
    OsSharedMemoryOpen(client, VQCM_Client);
    std::thread stopper([] {
      OsWaitClock().sleepMs(300);
      OsRequestStop();
    });
    int rc = 0;
    try {
      unsigned char b[16];
      unsigned int c;
      OsSharedMemoryRead(client, b, sizeof b, c);
    } catch (VQCTimeOutEx const&) {
      rc = cTimedOut;
    }
    stopper.join();
    return rc;
  });
  EXPECT_EQ(cTimedOut, op.wait(5000));
  EXPECT_LT(secondsSince(start), 3.0);
  kill(holder.pid(), SIGCONT);
  holder.wait();
  OsSharedMemoryClose(server, VQCM_Server);
}

// A lock whose holder died and that was then released without being made
// consistent can never be taken again: a waiter says the segment is broken
// (VQCReadFailedEx) when it next takes the lock, neither spinning nor
// reporting a time-out. Asleep on the change counter, which a death does not
// move, it takes the lock at the end of its wait.
TEST(SharedMemoryFaults, AnUnrecoverableLockIsReportedAsABrokenSegment) {
  int k = key(42);
  SegmentGuard guard({k});
  VQShmDesc server = desc(k, 5000);
  OsSharedMemoryOpen(server, VQCM_Server);
  auto start = std::chrono::steady_clock::now();
  Child waiter([&] {
    VQShmDesc client = desc(k, 5000);
    OsSharedMemoryOpen(client, VQCM_Client);
    OsSharedMemoryWaitForActivity(client, 4);
    return 0;
  });
  usleep(300000);  // the waiter is in its wait by now
  // The waiter is stopped inside its wait, so that it cannot recover the dead
  // holder's lock itself; if it happens to hold the lock just then, it runs
  // on a moment and is stopped again.
  ShmHeader* h = attach(k);
  ASSERT_NE(nullptr, h);
  bool lUnrecoverable = false;
  for (int lTry = 0; lTry < 20 && !lUnrecoverable; ++lTry) {
    kill(waiter.pid(), SIGSTOP);
    int status = 0;
    ASSERT_EQ(waiter.pid(), waitpid(waiter.pid(), &status, WUNTRACED));
    Child dies([&] { return pthread_mutex_trylock(&attach(k)->mutex) == 0 ? 0 : 1; });
    if (dies.wait() == 0) {
      ASSERT_EQ(EOWNERDEAD, pthread_mutex_lock(&h->mutex));
      pthread_mutex_unlock(&h->mutex);  // not made consistent: unrecoverable from now on
      lUnrecoverable = true;
    }
    kill(waiter.pid(), SIGCONT);
    if (!lUnrecoverable) usleep(20000);
  }
  ASSERT_TRUE(lUnrecoverable);
  EXPECT_EQ(cReadFailed, waiter.wait(8000));
  EXPECT_LT(secondsSince(start), 6.5);
  shmdt(h);
  OsSharedMemoryClose(server, VQCM_Server);
}
