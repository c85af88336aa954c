// Time limits of the framework's waits, in one place: a deadline on the
// monotonic clock, the retry of a call cut short by a signal, and the
// process-wide stop request that every bounded wait looks at.
//
// Every wait reads the time through the wait clock. The process uses the
// monotonic clock; a test installs a clock of its own (OsSetWaitClock) and
// moves it on, so that a time-out is reached by driving time, not by
// sleeping. Waits that block in the kernel (a condition variable, poll) block
// at most one slice of real time (cWaitSliceMs) before they look at the
// deadline and the stop request again, so a driven clock or a stop request is
// noticed within one slice.
#ifndef VQ_FRAMEWORK_DEADLINE_H
#define VQ_FRAMEWORK_DEADLINE_H

#include <cerrno>
#include <ctime>

// The clock of the waits.
class VQCWaitClock {
 public:
  virtual ~VQCWaitClock() {}
  // Milliseconds on a clock that never goes back.
  virtual long long nowMs() = 0;
  // Lets acMs milliseconds pass (or, for a driven clock, whatever it decides).
  virtual void sleepMs(long long acMs) = 0;
};

// The clock in use: the monotonic clock unless a test installed another.
VQCWaitClock& OsWaitClock();
// Installs a clock; 0 puts the monotonic clock back. Not for use while
// threads wait.
void OsSetWaitClock(VQCWaitClock* apClock);
// The monotonic clock itself, in milliseconds, whatever clock is installed.
long long OsMonotonicMs();
// CLOCK_MONOTONIC acMs milliseconds from now, for the timed calls of the C
// library. Real time, not the wait clock: use it for one slice at a time.
timespec OsMonotonicIn(long long acMs);
// The same on CLOCK_REALTIME, for the timed calls that take no other clock
// (pthread_mutex_timedlock); a jump of the wall clock moves one slice only.
timespec OsRealtimeIn(long long acMs);

// The longest a bounded wait blocks in the kernel before it looks at its
// deadline and the stop request again.
constexpr long long cWaitSliceMs = 100;

// A point in time on the wait clock.
class VQCDeadline {
 public:
  explicit VQCDeadline(long long acMs) : mAtMs(OsWaitClock().nowMs() + (acMs > 0 ? acMs : 0)) {}
  // Milliseconds left, 0 once it has passed.
  long long remainingMs() const;
  bool passed() const { return remainingMs() == 0; }
  // The next slice: the time left, at most acSliceMs (never negative).
  int sliceMs(long long acSliceMs = cWaitSliceMs) const;

 private:
  long long mAtMs;
};

// Calls acCall until it fails with something other than EINTR; returns its
// last result.
template <class Call>
auto OsRetryOnSignal(Call acCall) -> decltype(acCall()) {
  decltype(acCall()) lResult;
  do {
    lResult = acCall();
  } while (lResult == -1 && errno == EINTR);
  return lResult;
}

// The process is stopping: bounded waits of the framework give up (with the
// time-out their callers already handle) at their next slice. The system
// object requests it when it tells its threads to exit, and clears it when a
// life cycle starts.
void OsRequestStop();
void OsClearStop();
bool OsStopRequested();

// While an object of this class lives, the stop request does not end the
// waits of the thread that made it: an exchange that must finish while the
// process stops (the sensor's ShutDown to the scope agent) waits for its
// answer as long as its own limit allows, instead of giving up at once and
// asking again without pause until that limit.
class VQCWaitThroughStop {
 public:
  VQCWaitThroughStop();
  ~VQCWaitThroughStop();
  VQCWaitThroughStop(VQCWaitThroughStop const&) = delete;
  VQCWaitThroughStop& operator=(VQCWaitThroughStop const&) = delete;

 private:
  bool mOuter;  // an enclosing object's setting, restored at the end
};

#endif
