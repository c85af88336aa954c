// The out-of-line members of VQCNamedPipe: a fifo made with mode 0600 by its
// server, opened without blocking, and driven through non-blocking descriptors
// with poll, so that no call waits without a bound and no reader spins on
// end-of-file.
//
// How each end is opened:
// - server ends (reading and writing) open the fifo O_RDWR: the open never
//   waits for a peer, the reading end never sees end-of-file when a client
//   goes away, and the writing end never fails with a broken pipe while no
//   client reads (what it writes waits in the fifo);
// - a client's reading end opens O_RDONLY; bytes already in the fifo at that
//   moment were meant for an earlier client and are dropped. When the writer
//   goes away, the wait reopens the end, so that it waits for the next writer
//   instead of seeing end-of-file over and over;
// - a client's writing end opens O_WRONLY and waits up to cOpenWaitMs for the
//   server's fifo and reading end, then raises VQCOpenFailedEx. A write after
//   the reader has gone raises VQCWriteFailedEx (SIGPIPE is ignored).
#include "NamedPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "Deadline.h"
#include "ErrorText.h"
#include "IpcError.h"

namespace {

constexpr char const* cFile = "framework/os/src/NamedPipe";
constexpr unsigned char cReading = 1;
// mHandle of a client's reading end whose descriptor was given up after a
// hang-up and could not be opened again yet.
constexpr unsigned int cReopenPending = 0xFFFFFFFFu;

// How long a wait still looks at the fifo once the process is stopping.
constexpr int cStoppingLookMs = 10;

// How long a wait pauses before it tries again to open a fifo that is gone.
constexpr long long cReopenPauseMs = 100;

// Polls the fifo until the deadline (a slice of a driven clock) or a stop
// request, which wakes the poll through the stop descriptor; gives what poll
// gives for the fifo alone (0 when only the stop woke it). While the process
// is stopping only a short look: what has arrived is still seen (the peer's
// answer to the ShutDown that a stopping daemon sends), but nobody waits long.
int sPollSlice(pollfd* apPoll, VQCDeadline const& acrDeadline) {
  int lSliceMs = acrDeadline.sliceMs();
  if (OsStopRequested()) return poll(apPoll, 1, lSliceMs > cStoppingLookMs ? cStoppingLookMs : lSliceMs);
  pollfd lBoth[2] = {*apPoll, {OsStopFd(), POLLIN, 0}};
  int lReady = poll(lBoth, 2, lSliceMs);
  apPoll->revents = lBoth[0].revents;
  if (lReady > 0) lReady = lBoth[0].revents != 0 ? 1 : 0;
  return lReady;
}

// A pause of at most cReopenPauseMs of the time left, cut short by a stop.
void sPause(VQCDeadline const& acrDeadline) {
  long long lLeft = acrDeadline.remainingMs();
  OsSleepUnlessStopped(lLeft < cReopenPauseMs ? lLeft : cReopenPauseMs);
}

// True when a wait has to end: its time is up or the process is stopping.
bool sWaitOver(VQCDeadline const& acrDeadline) { return acrDeadline.passed() || OsStopRequested(); }

// A broken pipe is reported by EPIPE from write, not by a signal that would end
// the process. A handler the program installed itself stays.
void sIgnoreSigpipe() {
  struct sigaction lCurrent;
  if (sigaction(SIGPIPE, nullptr, &lCurrent) == 0 && lCurrent.sa_handler == SIG_DFL && !(lCurrent.sa_flags & SA_SIGINFO))
    signal(SIGPIPE, SIG_IGN);
}

// Only a fifo of this user will do: anything else at the path (a file, a
// link, another user's fifo) is refused.
bool sIsOwnFifo(struct stat const& acrInfo) { return S_ISFIFO(acrInfo.st_mode) && acrInfo.st_uid == geteuid(); }

}  // namespace

VQCNamedPipe::~VQCNamedPipe() { __closeDescriptor(); }

void VQCNamedPipe::create() {
  char const* lpPath = mPath.get();
  if (mkfifo(lpPath, 0600) == 0) {
    // The umask may have taken bits away; the fifo is the user's alone.
    if (chmod(lpPath, 0600) != 0)
      VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot set the mode of fifo '%s': %s", lpPath,
                                  OsErrorText(errno).get());
    return;
  }
  if (errno != EEXIST)
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot create fifo '%s': %s", lpPath, OsErrorText(errno).get());
  struct stat lInfo;
  if (lstat(lpPath, &lInfo) != 0)
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot examine '%s': %s", lpPath, OsErrorText(errno).get());
  if (!sIsOwnFifo(lInfo))
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "'%s' exists and is not a fifo of this user; refusing to use it",
                                lpPath);
  // A fifo left by an earlier run of this user is used again.
  if ((lInfo.st_mode & 07777) != 0600 && chmod(lpPath, 0600) != 0)
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot set the mode of fifo '%s': %s", lpPath,
                                OsErrorText(errno).get());
}

void VQCNamedPipe::destroy() {
  char const* lpPath = mPath.get();
  struct stat lInfo;
  if (lstat(lpPath, &lInfo) != 0) {
    if (errno == ENOENT) return;
    VQIpcThrow<VQCCloseFailedEx>(VQEC_CloseFailed, "Cannot examine '%s': %s", lpPath, OsErrorText(errno).get());
  }
  if (!sIsOwnFifo(lInfo))
    VQIpcThrow<VQCCloseFailedEx>(VQEC_CloseFailed, "'%s' is not a fifo of this user; it is left in place", lpPath);
  if (unlink(lpPath) != 0 && errno != ENOENT)
    VQIpcThrow<VQCCloseFailedEx>(VQEC_CloseFailed, "Cannot remove fifo '%s': %s", lpPath, OsErrorText(errno).get());
}

void VQCNamedPipe::accept() {}

void VQCNamedPipe::connect() {}

void VQCNamedPipe::open() {
  if (mHandle != 0) return;
  __openDescriptor(true);
  if (mDirection != cReading) {
    sIgnoreSigpipe();
  } else if (mConnectionMode == VQCM_Client) {
    // Bytes already waiting were written for an earlier reader.
    unsigned char lDiscard[4096];
    while (::read(__fd(), lDiscard, sizeof lDiscard) > 0) {
    }
  }
}

void VQCNamedPipe::__openDescriptor(bool acWait) {
  char const* lpPath = mPath.get();
  int lFlags = O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
  if (mConnectionMode == VQCM_Server)
    lFlags |= O_RDWR;
  else
    lFlags |= mDirection == cReading ? O_RDONLY : O_WRONLY;
  VQCDeadline lDeadline(acWait ? cOpenWaitMs : 0);
  int lFd;
  for (;;) {
    lFd = ::open(lpPath, lFlags);
    if (lFd >= 0) break;
    int lErr = errno;
    if (lErr == EINTR) continue;
    // ENOENT: the server has not made the fifo yet; ENXIO: no reading end is
    // open yet for a client's writing end.
    bool lPeerMissing = lErr == ENOENT || lErr == ENXIO;
    if (lPeerMissing && !sWaitOver(lDeadline)) {
      OsSleepUnlessStopped(20);
      continue;
    }
    if (lErr == ENXIO)
      VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot open fifo '%s' for writing: no reader has it open", lpPath);
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot open fifo '%s': %s", lpPath, OsErrorText(lErr).get());
  }
  struct stat lInfo;
  if (fstat(lFd, &lInfo) != 0 || !sIsOwnFifo(lInfo)) {
    ::close(lFd);
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "'%s' is not a fifo of this user; refusing to use it", lpPath);
  }
  mHandle = unsigned(lFd) + 1;
}

void VQCNamedPipe::__closeDescriptor() {
  if (mHandle == 0 || mHandle == cReopenPending) return;
  int lFd = __fd();
  mHandle = 0;
  ::close(lFd);
}

void VQCNamedPipe::close() {
  if (mHandle == 0 || mHandle == cReopenPending) {
    mHandle = 0;
    return;
  }
  int lFd = __fd();
  mHandle = 0;
  // The descriptor is gone after close, also when close reports an error.
  if (::close(lFd) != 0 && errno != EINTR)
    VQIpcThrow<VQCCloseFailedEx>(VQEC_CloseFailed, "Cannot close fifo '%s': %s", mPath.get(), OsErrorText(errno).get());
}

// A client's reading end whose writer has gone reports end-of-file until it is
// opened again; the new descriptor waits quietly for the next writer.
bool VQCNamedPipe::__reopenAfterHangUp() {
  bool lWasOpen = mHandle != cReopenPending;
  __closeDescriptor();
  mHandle = cReopenPending;
  try {
    __openDescriptor(false);
    return true;
  } catch (VQCException const& lcrEx) {
    if (lWasOpen)
      VQ_LOG(VQLL_Warning, "-W-", "waitForActivity", cFile, "Cannot reopen fifo '%s': %s", mPath.get(), lcrEx.what());
    return false;
  }
}

void VQCNamedPipe::read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) {
  if (mDirection != cReading)
    VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Fifo '%s' is open for writing, not for reading", mPath.get());
  if (mHandle == 0) VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Fifo '%s' is not open", mPath.get());
  if (mHandle == cReopenPending && !__reopenAfterHangUp())
    VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Fifo '%s' has gone", mPath.get());
  unsigned char* lpData = *arBuffer;
  unsigned int lLength = arBuffer->getLength();
  arCount = 0;
  if (lLength == 0) return;
  VQCDeadline lDeadline(cIoTimeoutMs);
  for (;;) {
    ssize_t lRead = ::read(__fd(), lpData, lLength);
    if (lRead > 0) {
      arCount = unsigned(lRead);
      return;
    }
    if (lRead == 0) {
      if (mConnectionMode == VQCM_Client) __reopenAfterHangUp();
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "The writer of fifo '%s' has closed it", mPath.get());
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN)
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Cannot read fifo '%s': %s", mPath.get(), OsErrorText(errno).get());
    pollfd lPoll = {__fd(), POLLIN, 0};
    int lReady = sPollSlice(&lPoll, lDeadline);
    if (lReady == 0 && sWaitOver(lDeadline))
      VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut, "No bytes arrived on fifo '%s' in time", mPath.get());
    if (lReady < 0 && errno != EINTR)
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Cannot wait on fifo '%s': %s", mPath.get(),
                                  OsErrorText(errno).get());
    // Readable or hung up: the next read tells which.
  }
}

void VQCNamedPipe::write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) {
  if (mDirection == cReading)
    VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "Fifo '%s' is open for reading, not for writing", mPath.get());
  if (mHandle == 0) VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "Fifo '%s' is not open", mPath.get());
  unsigned char const* lpData = static_cast<VQCBuffer const&>(*acrBuffer);
  unsigned int lLength = acrBuffer->getLength();
  unsigned int lDone = 0;
  arCount = 0;
  VQCDeadline lDeadline(cIoTimeoutMs);
  while (lDone < lLength) {
    ssize_t lWritten = ::write(__fd(), lpData + lDone, lLength - lDone);
    if (lWritten > 0) {
      lDone += unsigned(lWritten);
      arCount = lDone;
      lDeadline = VQCDeadline(cIoTimeoutMs);
      continue;
    }
    if (lWritten < 0 && errno == EINTR) continue;
    if (lWritten < 0 && errno == EPIPE)
      VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "Broken pipe: nobody reads fifo '%s' any more", mPath.get());
    if (lWritten < 0 && errno != EAGAIN)
      VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "Cannot write fifo '%s': %s", mPath.get(),
                                   OsErrorText(errno).get());
    pollfd lPoll = {__fd(), POLLOUT, 0};
    int lReady = sPollSlice(&lPoll, lDeadline);
    if (lReady == 0 && sWaitOver(lDeadline))
      VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut, "Fifo '%s' stayed full: %u of %u bytes written", mPath.get(), lDone,
                               lLength);
    if (lReady < 0 && errno != EINTR)
      VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "Cannot wait on fifo '%s': %s", mPath.get(),
                                   OsErrorText(errno).get());
    // Writable or broken: the next write tells which.
  }
}

void VQCNamedPipe::waitForActivity(unsigned int acSeconds) {
  if (!awaitActivity(acSeconds))
    VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut, "No activity on fifo '%s' within %u s", mPath.get(), acSeconds);
}

bool VQCNamedPipe::awaitActivity(unsigned int acSeconds) {
  if (mDirection != cReading)
    VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Fifo '%s' is open for writing, not for reading", mPath.get());
  if (mHandle == 0) VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Fifo '%s' is not open", mPath.get());
  VQCDeadline lDeadline((long long)acSeconds * 1000);
  bool lHungUp = false;
  for (bool lFirst = true;; lFirst = false) {
    if (!lFirst && sWaitOver(lDeadline)) break;
    if (mHandle == cReopenPending) {
      // The fifo could not be opened again after a hang-up (the server
      // removed it): try again now and then until the time is up.
      if (__reopenAfterHangUp()) continue;
      sPause(lDeadline);
      continue;
    }
    pollfd lPoll = {__fd(), POLLIN, 0};
    int lReady = sPollSlice(&lPoll, lDeadline);
    if (lReady < 0) {
      if (errno == EINTR) continue;
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Cannot wait on fifo '%s': %s", mPath.get(),
                                  OsErrorText(errno).get());
    }
    if (lReady == 0) continue;
    if (lPoll.revents & POLLIN) return true;
    if (lPoll.revents & POLLHUP) {
      // A hang-up right after reopening would repeat at once: pause instead.
      if (lHungUp) sPause(lDeadline);
      lHungUp = true;
      __reopenAfterHangUp();
      continue;
    }
    VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "Fifo '%s' reports an error", mPath.get());
  }
  return false;
}
