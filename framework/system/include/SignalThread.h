// The thread of a daemon that takes the signals which stop it (SIGTERM,
// SIGINT, SIGHUP) and writes the log file out.
//
// The stop signals are blocked in every thread (the daemon blocks them before
// it starts any) and read here through a signalfd, so that no handler runs in
// the middle of other work. The log's lines below error level wait in the log
// stream's buffer: this thread writes them out within cLogFlushMs of their
// being logged. The first line left in the buffer after a write-out arms a
// timer (the log's pending hook, a timerfd) that wakes the thread
// cLogFlushMs later; a thread that writes the lines out itself before it
// sleeps (LogWriteOutBeforeIdle) disarms it. So the thread sleeps while
// nothing happens, and wakes once for a signal, once for each write-out (at
// most every cLogFlushMs while lines keep coming) and for stop().
#ifndef VQ_FRAMEWORK_SIGNAL_THREAD_H
#define VQ_FRAMEWORK_SIGNAL_THREAD_H

#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "Log.h"

class VQCSignalThread {
 public:
  // Longest a logged line waits in the buffer of the log file.
  static constexpr int cLogFlushMs = gcLogWriteOutMs;

  // The stop signals.
  static void stopSignals(sigset_t& arSet);

  // acOnSignal is called on this thread with each stop signal taken.
  explicit VQCSignalThread(void (*acOnSignal)(int));
  ~VQCSignalThread();
  VQCSignalThread(VQCSignalThread const&) = delete;
  VQCSignalThread& operator=(VQCSignalThread const&) = delete;

  // Starts the thread (named "signals"); VQCVarCreateEx when it cannot.
  void start();
  // Wakes the thread and joins it; the log is written out on its way.
  void stop();
  // Times the thread woke up (a signal, a write-out, stop): the tests'
  // count of its wake-ups.
  unsigned long turns() const { return mTurns.load(); }

 private:
  static void* __run(void* apSelf);
  static void __logPending(bool acPending);
  void __loop();
  void __wake();
  void __closeDescriptors();

  void (*mOnSignal)(int);
  pthread_t mThread;
  bool mRunning = false;
  int mSignalFd = -1;
  int mWakeFd = -1;   // stop()
  int mTimerFd = -1;  // the write-out of the log, armed by its first line
  std::atomic<bool> mStop{false};
  std::atomic<unsigned long> mTurns{0};
};

#endif
