// The wait clock, deadlines and the process-wide stop request of the waits.
#include "Deadline.h"

#include <atomic>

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
};

VQCMonotonicClock gMonotonic;
std::atomic<VQCWaitClock*> gpClock{&gMonotonic};
std::atomic<bool> gStop{false};
// Set while a VQCWaitThroughStop of this thread lives.
thread_local bool tWaitThroughStop = false;

}  // namespace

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

int VQCDeadline::sliceMs(long long acSliceMs) const {
  long long lLeft = remainingMs();
  if (acSliceMs < 0) acSliceMs = 0;
  return int(lLeft < acSliceMs ? lLeft : acSliceMs);
}

void OsRequestStop() { gStop.store(true); }
void OsClearStop() { gStop.store(false); }
bool OsStopRequested() { return gStop.load() && !tWaitThroughStop; }

VQCWaitThroughStop::VQCWaitThroughStop() : mOuter(tWaitThroughStop) { tWaitThroughStop = true; }

VQCWaitThroughStop::~VQCWaitThroughStop() { tWaitThroughStop = mOuter; }
