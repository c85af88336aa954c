#include "SignalThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "ErrorText.h"
#include "Exceptions.h"
#include "Log.h"

namespace {
// The thread whose sleep the log's pending hook ends; one at a time.
std::atomic<VQCSignalThread*> gpFlusher{nullptr};
}  // namespace

void VQCSignalThread::stopSignals(sigset_t& arSet) {
  sigemptyset(&arSet);
  sigaddset(&arSet, SIGTERM);
  sigaddset(&arSet, SIGINT);
  sigaddset(&arSet, SIGHUP);
}

VQCSignalThread::VQCSignalThread(void (*acOnSignal)(int)) : mOnSignal(acOnSignal) {}

VQCSignalThread::~VQCSignalThread() { stop(); }

void VQCSignalThread::start() {
  if (mRunning) return;
  sigset_t lSet;
  stopSignals(lSet);
  mSignalFd = signalfd(-1, &lSet, SFD_CLOEXEC | SFD_NONBLOCK);
  mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  mTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  int lResult = mSignalFd < 0 || mWakeFd < 0 || mTimerFd < 0 ? errno : 0;
  if (lResult == 0) {
    mStop.store(false);
    gpFlusher.store(this);
    LogSetPendingHook(&VQCSignalThread::__logPending);
    lResult = pthread_create(&mThread, 0, &VQCSignalThread::__run, this);
  }
  if (lResult != 0) {
    LogSetPendingHook(nullptr);
    gpFlusher.store(nullptr);
    __closeDescriptors();
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot start the signal thread: %s", OsErrorText(lResult).get());
    throw VQCVarCreateEx(lMessage, VQEC_VarCreate);
  }
  pthread_setname_np(mThread, "signals");
  mRunning = true;
}

void VQCSignalThread::stop() {
  if (!mRunning) return;
  // No hook runs once it is removed: the lines logged from then on are
  // written out by the thread on its way out.
  LogSetPendingHook(nullptr);
  gpFlusher.store(nullptr);
  mStop.store(true);
  __wake();
  pthread_join(mThread, 0);
  __closeDescriptors();
  mRunning = false;
}

void VQCSignalThread::__closeDescriptors() {
  for (int* lpFd : {&mSignalFd, &mWakeFd, &mTimerFd}) {
    if (*lpFd >= 0) close(*lpFd);
    *lpFd = -1;
  }
}

void* VQCSignalThread::__run(void* apSelf) {
  static_cast<VQCSignalThread*>(apSelf)->__loop();
  return 0;
}

void VQCSignalThread::__wake() {
  uint64_t lOne = 1;
  ssize_t lWritten = write(mWakeFd, &lOne, sizeof lOne);
  (void)lWritten;  // a full counter is readable all the same
}

// Called by the logger, with its lock held, when a line is left in the
// buffer of the log file and none was before: the write-out is due
// cLogFlushMs from now; and when another thread wrote the lines out before
// it went idle: no write-out is due.
void VQCSignalThread::__logPending(bool acPending) {
  VQCSignalThread* lpThread = gpFlusher.load();
  if (lpThread == nullptr) return;
  itimerspec lDue = {};
  if (acPending) lDue.it_value.tv_nsec = long(cLogFlushMs) * 1000000L;
  timerfd_settime(lpThread->mTimerFd, 0, &lDue, nullptr);
}

void VQCSignalThread::__loop() {
  while (!mStop.load()) {
    pollfd lWaits[3] = {{mSignalFd, POLLIN, 0}, {mTimerFd, POLLIN, 0}, {mWakeFd, POLLIN, 0}};
    int lReady = poll(lWaits, 3, -1);
    mTurns.fetch_add(1);
    if (lReady < 0) continue;  // EINTR
    if (lWaits[1].revents & POLLIN) {
      uint64_t lExpired;
      ssize_t lRead = read(mTimerFd, &lExpired, sizeof lExpired);
      (void)lRead;
      LogFlush();
    }
    if (!(lWaits[0].revents & POLLIN)) continue;
    LogFlush();
    signalfd_siginfo lInfo;
    while (read(mSignalFd, &lInfo, sizeof lInfo) == ssize_t(sizeof lInfo)) mOnSignal(int(lInfo.ssi_signo));
  }
  LogFlush();
}
