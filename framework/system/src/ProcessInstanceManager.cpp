// Single-instance control of a daemon: the instance lock file, the pid file,
// stopping the running instance and the process status that the heartbeat
// asks for.
#include "ProcessInstanceManager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Deadline.h"
#include "ErrorText.h"
#include "Exceptions.h"

namespace {

constexpr char const* cFile = "backend/system/include/ProcessInstanceManager";
// How long -s waits for the running instance to let go of its lock.
constexpr int cKillWaitMilliseconds = 15000;
constexpr int cKillPollMilliseconds = 20;
// How often, and how far apart, a start tries again for a lock held a moment.
constexpr int cLockTries = 25;
constexpr int cLockRetryMilliseconds = 2;
// How often a start opens the lock file again when it was replaced meanwhile.
constexpr int cReplacedTries = 10;

// The process id recorded in an open pid file, 0 when there is none.
pid_t sReadPid(int acFd) {
  char lText[32];
  ssize_t lCount = pread(acFd, lText, sizeof lText - 1, 0);
  if (lCount <= 0) return 0;
  lText[lCount] = '\0';
  char* lpEnd = nullptr;
  errno = 0;
  long lValue = strtol(lText, &lpEnd, 10);
  if (errno != 0 || lpEnd == lText || lValue <= 0 || lValue > 0x7FFFFFFFL) return 0;
  while (*lpEnd == '\n' || *lpEnd == ' ') ++lpEnd;
  if (*lpEnd != '\0') return 0;
  return static_cast<pid_t>(lValue);
}

// Takes the instance's exclusive lock without blocking. A process that asks
// whether the instance runs (sIsLocked, below) holds a shared lock for a
// moment; a few more tries tell that from an instance holding the file.
int sLockExclusive(int acFd) {
  for (int lTry = 0;; ++lTry) {
    if (flock(acFd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK || lTry == cLockTries) return -1;
    OsWaitClock().sleepMs(cLockRetryMilliseconds);
  }
}

// True when some open description holds a lock on the file: a shared lock
// cannot be had.
bool sIsLocked(int acFd) {
  if (flock(acFd, LOCK_SH | LOCK_NB) == 0) {
    flock(acFd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// True, with the reason in arMessage, when an open instance lock file may
// not be used: only a regular file of this user that nobody else may open
// serves.
bool sLockFileRefused(int acFd, char const* acpPath, char (&arMessage)[VQCException::cMessageSize]) {
  struct stat lInfo;
  if (fstat(acFd, &lInfo) != 0) {
    snprintf(arMessage, sizeof arMessage, "Cannot examine the instance lock file %s: %s", acpPath,
             OsErrorText(errno).get());
    return true;
  }
  if (!S_ISREG(lInfo.st_mode)) {
    snprintf(arMessage, sizeof arMessage, "The instance lock file %s is not a regular file; refusing it", acpPath);
    return true;
  }
  if (lInfo.st_uid != geteuid()) {
    snprintf(arMessage, sizeof arMessage,
             "The instance lock file %s belongs to uid %u, not to this user (uid %u); refusing it: remove it, or "
             "run the daemon as its owner",
             acpPath, unsigned(lInfo.st_uid), unsigned(geteuid()));
    return true;
  }
  if ((lInfo.st_mode & 077) != 0) {
    snprintf(arMessage, sizeof arMessage,
             "The instance lock file %s may be opened by other users (mode %04o); refusing it: remove it", acpPath,
             unsigned(lInfo.st_mode & 07777));
    return true;
  }
  return false;
}

// Opens the instance lock file, never through a link and never blocking
// (nothing but a regular file is used), creating it with mode 0600 when
// acCreate. -1 with the reason in arMessage when it cannot be had or may not
// be used; errno is then ENOENT when the file is missing.
int sOpenLockFile(char const* acpPath, bool acCreate, char (&arMessage)[VQCException::cMessageSize]) {
  int const lFlags = (acCreate ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int lFd = open(acpPath, lFlags, 0600);
  if (lFd < 0) {
    int const lError = errno;
    if (lError == ELOOP)
      snprintf(arMessage, sizeof arMessage, "The instance lock file %s is a symbolic link; refusing it", acpPath);
    else
      snprintf(arMessage, sizeof arMessage, "Cannot open the instance lock file %s: %s", acpPath,
               OsErrorText(lError).get());
    errno = lError;
    return -1;
  }
  if (sLockFileRefused(lFd, acpPath, arMessage)) {
    close(lFd);
    errno = EACCES;
    return -1;
  }
  return lFd;
}

// True when the path still names the open file (nobody replaced it).
bool sStillNamed(int acFd, char const* acpPath) {
  struct stat lOpened;
  struct stat lNamed;
  return fstat(acFd, &lOpened) == 0 && stat(acpPath, &lNamed) == 0 && lNamed.st_ino == lOpened.st_ino &&
         lNamed.st_dev == lOpened.st_dev;
}

// Opens an existing pid file for reading: never through a link, never
// blocking (a fifo put in its place would block an open or a read for ever),
// and only when it is a regular file. -1 otherwise (errno EINVAL when it is
// not a regular file).
int sOpenPidFileForReading(char const* acpPath) {
  int lFd = open(acpPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (lFd < 0) return -1;
  struct stat lInfo;
  if (fstat(lFd, &lInfo) != 0 || !S_ISREG(lInfo.st_mode)) {
    close(lFd);
    errno = EINVAL;
    return -1;
  }
  return lFd;
}

// True when the process exists (also when it belongs to another user).
bool sProcessExists(pid_t acPid) { return kill(acPid, 0) == 0 || errno == EPERM; }

[[noreturn]] void sProcStatusFailed(char const* acpFormat, char const* acpPath, long acPid) {
  char lMessage[VQCException::cMessageSize];
  snprintf(lMessage, sizeof lMessage, acpFormat, acpPath, acPid);
  VQ_LOG(VQLL_Notice, "-N-", "getProcStatus", cFile, "%s", lMessage);
  throw VQCClibGetProcStatusFailedEx(lMessage, ESRCH);
}

[[noreturn]] void sRefuse(char const* acpMessage) {
  VQ_LOG(VQLL_Error, "-E-", "isAnInstanceRunning", cFile, "%s", acpMessage);
  throw VQCOpenFailedEx(acpMessage, VQEC_OpenFailed);
}

}  // namespace

pid_t VQCProcessInstanceManager::pidRecordedIn(char const* acpPidFilePath) {
  int const lFd = sOpenPidFileForReading(acpPidFilePath);
  if (lFd < 0) return 0;
  pid_t const lPid = sReadPid(lFd);
  close(lFd);
  return lPid;
}

VQCString VQCProcessInstanceManager::lockFilePathOf(VQCString const& acrPidFilePath) {
  static char const cPidSuffix[] = ".pid";
  unsigned int const lSize = acrPidFilePath.size();
  unsigned int const lSuffix = sizeof cPidSuffix - 1;
  if (lSize > lSuffix && strcmp(acrPidFilePath.get() + lSize - lSuffix, cPidSuffix) == 0) {
    VQCString lStem;
    acrPidFilePath.substr(lStem, 0, lSize - lSuffix);
    return lStem + ".lock";
  }
  return acrPidFilePath + ".lock";
}

VQCProcessInstanceManager::~VQCProcessInstanceManager() {
  VQ_TRACE("~VQCProcessInstanceManager", cFile, "Entered");
  if (mInstanceHandle >= 0) close(mInstanceHandle);
  mInstanceHandle = -1;
  if (mLockHandle >= 0) close(mLockHandle);
  mLockHandle = -1;
  VQ_TRACE("~VQCProcessInstanceManager", cFile, "Left");
}

bool VQCProcessInstanceManager::isAnInstanceRunning() {
  VQ_TRACE("isAnInstanceRunning", cFile, "Entered");
  if (mInstanceFlag) {
    VQ_TRACE("isAnInstanceRunning", cFile, "Left");
    return false;
  }
  VQCString const lLockPath = lockFilePathOf(mPidFilePath);
  char lMessage[VQCException::cMessageSize];
  int lLock = -1;
  // A lock taken on a file that someone replaced meanwhile would be
  // worthless: the file is then opened again.
  for (int lAttempt = 0; lLock < 0; ++lAttempt) {
    if (lAttempt == cReplacedTries) sRefuse("The instance lock file keeps being replaced");
    lLock = sOpenLockFile(lLockPath.get(), true, lMessage);
    if (lLock < 0) sRefuse(lMessage);
    if (sLockExclusive(lLock) != 0) {
      int const lError = errno;
      close(lLock);
      if (lError == EWOULDBLOCK) {
        VQ_LOG(VQLL_Notice, "-N-", "isAnInstanceRunning", cFile, "Another instance holds %s", lLockPath.get());
        VQ_TRACE("isAnInstanceRunning", cFile, "Left");
        return true;
      }
      snprintf(lMessage, sizeof lMessage, "Cannot lock the instance lock file %s: %s", lLockPath.get(),
               OsErrorText(lError).get());
      sRefuse(lMessage);
    }
    if (!sStillNamed(lLock, lLockPath.get())) {
      close(lLock);
      lLock = -1;
    }
  }
  // The instance is ours; the pid file only records its number.
  int lPid = open(mPidFilePath.get(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  struct stat lInfo;
  if (lPid < 0) {
    snprintf(lMessage, sizeof lMessage, "Cannot open pid file %s: %s", mPidFilePath.get(), OsErrorText(errno).get());
  } else if (fstat(lPid, &lInfo) != 0 || !S_ISREG(lInfo.st_mode) || lInfo.st_uid != geteuid()) {
    snprintf(lMessage, sizeof lMessage, "Pid file %s is not a regular file of this user", mPidFilePath.get());
    close(lPid);
    lPid = -1;
  }
  if (lPid < 0) {
    close(lLock);
    sRefuse(lMessage);
  }
  mLockHandle = lLock;
  mInstanceHandle = lPid;
  mInstanceFlag = true;
  VQ_TRACE("isAnInstanceRunning", cFile, "Left");
  return false;
}

void VQCProcessInstanceManager::markAsRunning() {
  VQ_TRACE("markAsRunning", cFile, "Entered");
  if (!mInstanceFlag && isAnInstanceRunning()) {
    throw VQCExistsEx("Another instance is running", VQEC_Exists);
  }
  char lText[32];
  int lLength = snprintf(lText, sizeof lText, "%ld\n", static_cast<long>(getpid()));
  if (ftruncate(mInstanceHandle, 0) != 0 || pwrite(mInstanceHandle, lText, lLength, 0) != lLength) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot write pid file %s: %s", mPidFilePath.get(), OsErrorText(errno).get());
    throw VQCWriteFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
  VQ_LOG(VQLL_Info, "-I-", "markAsRunning", cFile, "Running as process %ld, pid file %s", static_cast<long>(getpid()),
         mPidFilePath.get());
  VQ_TRACE("markAsRunning", cFile, "Left");
}

void VQCProcessInstanceManager::killRunningInstance() {
  VQ_TRACE("killRunningInstance", cFile, "Entered");
  char lMessage[VQCException::cMessageSize];
  int lPidFile = sOpenPidFileForReading(mPidFilePath.get());
  if (lPidFile < 0 && errno == EINVAL) {
    snprintf(lMessage, sizeof lMessage, "Pid file %s is not a regular file; refusing to read it", mPidFilePath.get());
    throw VQCInvalidEx(lMessage, VQEC_Invalid);
  }
  pid_t lPid = 0;
  if (lPidFile >= 0) {
    lPid = sReadPid(lPidFile);
    close(lPidFile);
  }
  int lLock = sOpenLockFile(lockFilePathOf(mPidFilePath).get(), false, lMessage);
  if (lLock < 0 && errno == ENOENT) throw VQCNotFoundEx("No running instance found", VQEC_NotFound);
  if (lLock < 0) throw VQCInvalidEx(lMessage, VQEC_Invalid);
  if (!sIsLocked(lLock)) {
    close(lLock);
    throw VQCNotFoundEx("No running instance found", VQEC_NotFound);
  }
  if (lPid <= 0 || lPid == getpid()) {
    close(lLock);
    throw VQCInvalidEx("The pid file names no process to stop", VQEC_Invalid);
  }
  VQ_LOG(VQLL_Notice, "-N-", "killRunningInstance", cFile, "Stopping the running instance, process %ld",
         static_cast<long>(lPid));
  if (kill(lPid, SIGTERM) != 0) {
    close(lLock);
    throw VQCNotFoundEx("No running instance found", VQEC_NotFound);
  }
  for (VQCDeadline lDeadline(cKillWaitMilliseconds); !lDeadline.passed();) {
    if (!sIsLocked(lLock)) {
      close(lLock);
      VQ_LOG(VQLL_Notice, "-N-", "killRunningInstance", cFile, "The running instance has stopped");
      VQ_TRACE("killRunningInstance", cFile, "Left");
      return;
    }
    OsWaitClock().sleepMs(cKillPollMilliseconds);
  }
  close(lLock);
  throw VQCTimeOutEx("The running instance did not stop in time", ETIMEDOUT);
}

void VQCProcessInstanceManager::exitInstanceManagement() {
  VQ_TRACE("exitInstanceManagement", cFile, "Entered");
  if (mInstanceFlag) {
    // Remove the pid file only while it is still the one this process wrote;
    // the lock file stays, and the lock goes with the last descriptor.
    if (mInstanceHandle >= 0 && sStillNamed(mInstanceHandle, mPidFilePath.get())) unlink(mPidFilePath.get());
    if (mInstanceHandle >= 0) close(mInstanceHandle);
    if (mLockHandle >= 0) {
      flock(mLockHandle, LOCK_UN);
      close(mLockHandle);
    }
  }
  mLockHandle = -1;
  mInstanceHandle = -1;
  mInstanceFlag = false;
  VQ_TRACE("exitInstanceManagement", cFile, "Left");
}

void VQCProcessInstanceManager::getProcStatus(VQCString acPidFilePath) {
  VQ_TRACE("getProcStatus", cFile, "Entered");
  // The instance holds its lock from before it writes its number until after
  // it has removed its pid file: a held lock is a running instance, also one
  // that is starting and has not written its number yet. Without the lock
  // the pid file only tells why there is no instance.
  char lMessage[VQCException::cMessageSize];
  int lLock = sOpenLockFile(lockFilePathOf(acPidFilePath).get(), false, lMessage);
  bool const lLocked = lLock >= 0 && sIsLocked(lLock);
  if (lLock >= 0) close(lLock);
  if (!lLocked) {
    int lFd = sOpenPidFileForReading(acPidFilePath.get());
    if (lFd < 0) sProcStatusFailed("Cannot open pid file %s (%ld)", acPidFilePath.get(), errno);
    pid_t const lPid = sReadPid(lFd);
    close(lFd);
    if (lPid <= 0) sProcStatusFailed("Pid file %s names no process (%ld)", acPidFilePath.get(), 0);
    if (!sProcessExists(lPid)) sProcStatusFailed("The process of %s, %ld, is not running", acPidFilePath.get(), lPid);
    // A live process with that number is some other program that got the
    // number after the instance ended.
    sProcStatusFailed("The instance of %s is gone; process %ld is another program", acPidFilePath.get(), lPid);
  }
  VQ_TRACE("getProcStatus", cFile, "Left");
}
