// The wait clock, deadlines and the process-wide stop request of the waits.
#include "Deadline.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "ChangeCounter.h"

namespace {

class VQCMonotonicClock : public VQCWaitClock {
 public:
  long long nowMs() override { return OsMonotonicMs(); }
  void sleepMs(long long acMs) override {
    if (acMs <= 0) return;
    timespec lDelay;
    lDelay.tv_sec = time_t(acMs / 1000);
    lDelay.tv_nsec = long(acMs % 1000) * 1000000L;
    while (nanosleep(&lDelay, &lDelay) != 0 && errno == EINTR) {
    }
  }
  // The kernel keeps a wait's time-out on its own monotonic clock. Where the
  // process reads another (a library in front of the C library's clock calls,
  // as libfaketime is, moves it by an offset or at another rate), the
  // kernel's time-out says nothing about a deadline on this clock: the wait
  // then looks at the clock again every cWaitSliceMs, as on a driven clock.
  long long blockMs(long long acLeftMs) override {
    return sKernelsClock() ? acLeftMs : VQCWaitClock::blockMs(acLeftMs);
  }
  bool driven() const override { return false; }

 private:
  static long long sMs(timespec const& acrTime) { return (long long)acrTime.tv_sec * 1000LL + acrTime.tv_nsec / 1000000L; }
  // True when the C library's monotonic clock reads what the kernel's does.
  static bool sKernelsClock() {
    constexpr long long cToleranceMs = 50;
    timespec lLibrary;
    timespec lKernel;
    clock_gettime(CLOCK_MONOTONIC, &lLibrary);
    if (syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &lKernel) != 0) return true;
    long long const lDifference = sMs(lLibrary) - sMs(lKernel);
    return lDifference > -cToleranceMs && lDifference < cToleranceMs;
  }
};

VQCMonotonicClock gMonotonic;
std::atomic<VQCWaitClock*> gpClock{&gMonotonic};
std::atomic<bool> gStop{false};

// The stop request's descriptor: an eventfd that holds a count while the
// stop is requested, made at its first use (also from a static object's
// constructor); -1 when it cannot be made.
int sStopFd() {
  static int const lFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return lFd;
}
// Set while a VQCWaitThroughStop of this thread lives.
thread_local bool tWaitThroughStop = false;

}  // namespace

long long VQCWaitClock::blockMs(long long acLeftMs) { return acLeftMs < cWaitSliceMs ? acLeftMs : cWaitSliceMs; }

VQCWaitClock& OsWaitClock() { return *gpClock.load(std::memory_order_acquire); }

void OsSetWaitClock(VQCWaitClock* apClock) { gpClock.store(apClock != nullptr ? apClock : &gMonotonic); }

long long OsMonotonicMs() {
  timespec lNow;
  clock_gettime(CLOCK_MONOTONIC, &lNow);
  return (long long)lNow.tv_sec * 1000LL + lNow.tv_nsec / 1000000L;
}

namespace {

timespec sClockIn(clockid_t acClock, long long acMs) {
  timespec lAt;
  clock_gettime(acClock, &lAt);
  if (acMs < 0) acMs = 0;
  long long lNs = (long long)lAt.tv_nsec + (acMs % 1000) * 1000000LL;
  lAt.tv_sec += time_t(acMs / 1000) + time_t(lNs / 1000000000LL);
  lAt.tv_nsec = long(lNs % 1000000000LL);
  return lAt;
}

}  // namespace

timespec OsMonotonicIn(long long acMs) { return sClockIn(CLOCK_MONOTONIC, acMs); }

timespec OsRealtimeIn(long long acMs) { return sClockIn(CLOCK_REALTIME, acMs); }

long long VQCDeadline::remainingMs() const {
  long long lLeft = mAtMs - OsWaitClock().nowMs();
  return lLeft > 0 ? lLeft : 0;
}

int VQCDeadline::sliceMs() const {
  long long lBlock = OsWaitClock().blockMs(remainingMs());
  if (lBlock < 0) lBlock = 0;
  // Without the stop descriptor the waits look at the request themselves.
  if (sStopFd() < 0 && lBlock > cWaitSliceMs) lBlock = cWaitSliceMs;
  return int(lBlock < INT_MAX ? lBlock : INT_MAX);
}

void OsRequestStop() {
  gStop.store(true);
  if (sStopFd() >= 0) {
    uint64_t lOne = 1;
    ssize_t lWritten = write(sStopFd(), &lOne, sizeof lOne);
    (void)lWritten;  // a full counter is readable all the same
  }
  OsAnnounceStop();
}

void OsClearStop() {
  gStop.store(false);
  if (sStopFd() >= 0) {
    uint64_t lCount;
    ssize_t lRead = read(sStopFd(), &lCount, sizeof lCount);
    (void)lRead;  // EAGAIN: nothing was requested
  }
}

bool OsStopRequested() { return gStop.load() && !tWaitThroughStop; }

int OsStopFd() { return tWaitThroughStop ? -1 : sStopFd(); }

bool OsSleepUnlessStopped(long long acMs) {
  VQCDeadline lDeadline(acMs);
  for (;;) {
    if (OsStopRequested()) return false;
    if (lDeadline.passed()) return true;
    int lSlice = lDeadline.sliceMs();
    if (OsWaitClock().driven()) {
      // A driven clock moves when it is told to sleep.
      OsWaitClock().sleepMs(lSlice);
      continue;
    }
    int const lFd = OsStopFd();
    if (lFd < 0 && lSlice > cWaitSliceMs) lSlice = int(cWaitSliceMs);
    pollfd lStop = {lFd, POLLIN, 0};
    poll(&lStop, 1, lSlice);
  }
}

VQCWaitThroughStop::VQCWaitThroughStop() : mOuter(tWaitThroughStop) { tWaitThroughStop = true; }

VQCWaitThroughStop::~VQCWaitThroughStop() { tWaitThroughStop = mOuter; }
