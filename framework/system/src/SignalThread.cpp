#include "SignalThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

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
  int lResult = mSignalFd < 0 || mWakeFd < 0 ? errno : 0;
  if (lResult == 0) {
    mStop.store(false);
    gpFlusher.store(this);
    LogSetPendingHook(&VQCSignalThread::__logPending);
    lResult = pthread_create(&mThread, 0, &VQCSignalThread::__run, this);
  }
  if (lResult != 0) {
    LogSetPendingHook(nullptr);
    gpFlusher.store(nullptr);
    if (mSignalFd >= 0) close(mSignalFd);
    if (mWakeFd >= 0) close(mWakeFd);
    mSignalFd = mWakeFd = -1;
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot start the signal thread: %s", OsErrorText(lResult).get());
    throw VQCVarCreateEx(lMessage, VQEC_VarCreate);
  }
  pthread_setname_np(mThread, "signals");
  mRunning = true;
}

void VQCSignalThread::stop() {
  if (!mRunning) return;
  mStop.store(true);
  __wake();
  pthread_join(mThread, 0);
  LogSetPendingHook(nullptr);
  gpFlusher.store(nullptr);
  close(mSignalFd);
  close(mWakeFd);
  mSignalFd = mWakeFd = -1;
  mRunning = false;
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
// buffer of the log file and none was before.
void VQCSignalThread::__logPending() {
  VQCSignalThread* lpThread = gpFlusher.load();
  if (lpThread != nullptr && lpThread->mIdle.exchange(false)) lpThread->__wake();
}

void VQCSignalThread::__loop() {
  while (!mStop.load()) {
    // Lines waiting in the buffer: written out at the latest cLogFlushMs from
    // now. None: sleep until a signal, stop() or the first line. The mark is
    // set before the log is looked at again, and the hook reads it after the
    // logger has marked its line pending, so one of them sees the other.
    int lTimeoutMs = cLogFlushMs;
    if (!LogPending()) {
      mIdle.store(true);
      if (LogPending())
        mIdle.store(false);
      else
        lTimeoutMs = -1;
    }
    pollfd lWaits[2] = {{mSignalFd, POLLIN, 0}, {mWakeFd, POLLIN, 0}};
    int lReady = poll(lWaits, 2, lTimeoutMs);
    mIdle.store(false);
    mTurns.fetch_add(1);
    if (lReady < 0) continue;  // EINTR
    if (lWaits[1].revents & POLLIN) {
      uint64_t lCount;
      ssize_t lRead = read(mWakeFd, &lCount, sizeof lCount);
      (void)lRead;
      // Woken by the first line: it is written out at the next time-out,
      // with whatever follows it by then.
      if (!(lWaits[0].revents & POLLIN) && !mStop.load()) continue;
    }
    LogFlush();
    if (!(lWaits[0].revents & POLLIN)) continue;
    signalfd_siginfo lInfo;
    while (read(mSignalFd, &lInfo, sizeof lInfo) == ssize_t(sizeof lInfo)) mOnSignal(int(lInfo.ssi_signo));
  }
  LogFlush();
}
