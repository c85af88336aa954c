// Time limits of the framework's waits, in one place: a deadline on the
// monotonic clock, the retry of a call cut short by a signal, and the
// process-wide stop request that every bounded wait looks at.
//
// Every wait reads the time through the wait clock. The process uses the
// monotonic clock; a test installs a clock of its own (OsSetWaitClock) and
// moves it on, so that a time-out is reached by driving time, not by
// sleeping. On the monotonic clock a wait that blocks in the kernel (a futex,
// poll) blocks until its deadline: an idle daemon does not wake to look at
// the time. (Where the process's monotonic clock is not the kernel's, under
// libfaketime for example, it looks again every cWaitSliceMs instead.) A stop request does not have to be looked for either: it wakes
// the waits (OsStopFd for poll, the change counter a futex wait sleeps on).
// On a clock a test drives, the kernel knows nothing of the driven time, so a
// wait blocks at most cWaitSliceMs of real time before it looks again.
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
  // How long (real milliseconds) a wait may block in the kernel when acLeftMs
  // of this clock's time are left. A clock the kernel does not know (a driven
  // one) is looked at again every cWaitSliceMs; the monotonic clock gives the
  // whole time left.
  virtual long long blockMs(long long acLeftMs);
  // True for a clock that moves when a wait sleeps on it (sleepMs), one that
  // a test drives; false for a clock of real time, whose sleeps a stop
  // request cuts short.
  virtual bool driven() const { return true; }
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

// The longest a wait blocks in the kernel before it looks at a driven clock
// again.
constexpr long long cWaitSliceMs = 100;

// A point in time on the wait clock.
class VQCDeadline {
 public:
  explicit VQCDeadline(long long acMs) : mAtMs(OsWaitClock().nowMs() + (acMs > 0 ? acMs : 0)) {}
  // Milliseconds left, 0 once it has passed.
  long long remainingMs() const;
  bool passed() const { return remainingMs() == 0; }
  // How long the next block in the kernel may last: the time left on the
  // monotonic clock, at most one cWaitSliceMs on a driven clock (never
  // negative; at most INT_MAX).
  int sliceMs() const;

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
// time-out their callers already handle). The request wakes them: it makes
// OsStopFd readable for the waits in poll, and moves on the change counter of
// every wait asleep in OsAwaitChange with acStoppable. The system object
// requests it when it tells its threads to exit, and clears it when a life
// cycle starts.
void OsRequestStop();
void OsClearStop();
bool OsStopRequested();
// A descriptor that is readable while a stop is requested (an eventfd), for a
// wait in poll beside its own descriptors; -1 in a thread whose waits go on
// through the stop (VQCWaitThroughStop), or when none could be made (the waits
// then look at the request every cWaitSliceMs).
int OsStopFd();
// Sleeps acMs milliseconds of the wait clock, or until a stop is requested;
// returns false when the stop ended it.
bool OsSleepUnlessStopped(long long acMs);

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
