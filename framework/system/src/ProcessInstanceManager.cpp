#include "ProcessInstanceManager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Deadline.h"
#include "ErrorText.h"
#include "Exceptions.h"

namespace {

constexpr char const* cFile = "backend/system/include/ProcessInstanceManager";
// How long -s waits for the running instance to let go of its pid file.
constexpr int cKillWaitMilliseconds = 15000;
constexpr int cKillPollMilliseconds = 20;
// How often, and how far apart, a start tries again for a lock held a moment.
constexpr int cLockTries = 25;
constexpr int cLockRetryMilliseconds = 2;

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

// Opens an existing pid file for reading: never through a link, never
// blocking (a fifo put in its place would block an open or a read for ever),
// and only when it is a regular file. -1 otherwise.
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

// Binds the instance's abstract socket name, made from the pid file's path.
// Returns the socket, -1 with errno EADDRINUSE when another process holds the
// name, -1 with another errno when the name cannot be had at all.
int sBindInstanceName(char const* acpPidFilePath) {
  sockaddr_un lAddress;
  memset(&lAddress, 0, sizeof lAddress);
  lAddress.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace. A path too long for the
  // name is cut; the start of it (the directory) tells instances apart.
  int lLength = snprintf(lAddress.sun_path + 1, sizeof lAddress.sun_path - 1, "quv-instance:%s", acpPidFilePath);
  if (lLength < 0) return -1;
  size_t lNameLength =
      1 + (size_t(lLength) < sizeof lAddress.sun_path - 1 ? size_t(lLength) : sizeof lAddress.sun_path - 2);
  int lSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (lSocket < 0) return -1;
  if (bind(lSocket, reinterpret_cast<sockaddr*>(&lAddress), socklen_t(offsetof(sockaddr_un, sun_path) + lNameLength)) !=
      0) {
    int lError = errno;
    close(lSocket);
    errno = lError;
    return -1;
  }
  return lSocket;
}

// True when the process exists (also when it belongs to another user).
bool sProcessExists(pid_t acPid) { return kill(acPid, 0) == 0 || errno == EPERM; }

[[noreturn]] void sProcStatusFailed(char const* acpFormat, char const* acpPath, long acPid) {
  char lMessage[VQCException::cMessageSize];
  snprintf(lMessage, sizeof lMessage, acpFormat, acpPath, acPid);
  VQ_LOG(VQLL_Notice, "-N-", "getProcStatus", cFile, "%s", lMessage);
  throw VQCClibGetProcStatusFailedEx(lMessage, ESRCH);
}

}  // namespace

VQCProcessInstanceManager::~VQCProcessInstanceManager() {
  VQ_TRACE("~VQCProcessInstanceManager", cFile, "Entered");
  if (mInstanceHandle >= 0) close(mInstanceHandle);
  mInstanceHandle = -1;
  if (mInstanceSocket >= 0) close(mInstanceSocket);
  mInstanceSocket = -1;
  VQ_TRACE("~VQCProcessInstanceManager", cFile, "Left");
}

bool VQCProcessInstanceManager::isAnInstanceRunning() {
  VQ_TRACE("isAnInstanceRunning", cFile, "Entered");
  if (mInstanceFlag) {
    VQ_TRACE("isAnInstanceRunning", cFile, "Left");
    return false;
  }
  // The lock may be taken on a file that its previous owner has just removed;
  // then the lock is worthless and the file is opened again.
  for (int lAttempt = 0; lAttempt < 10; ++lAttempt) {
    int lFd = open(mPidFilePath.get(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (lFd < 0) {
      char lMessage[VQCException::cMessageSize];
      snprintf(lMessage, sizeof lMessage, "Cannot open pid file %s: %s", mPidFilePath.get(), OsErrorText(errno).get());
      VQ_LOG(VQLL_Error, "-E-", "isAnInstanceRunning", cFile, "%s", lMessage);
      throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
    }
    struct stat lOpened;
    if (fstat(lFd, &lOpened) != 0 || !S_ISREG(lOpened.st_mode) || lOpened.st_uid != geteuid()) {
      close(lFd);
      char lMessage[VQCException::cMessageSize];
      snprintf(lMessage, sizeof lMessage, "Pid file %s is not a regular file of this user", mPidFilePath.get());
      VQ_LOG(VQLL_Error, "-E-", "isAnInstanceRunning", cFile, "%s", lMessage);
      throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
    }
    if (sLockExclusive(lFd) != 0) {
      int lError = errno;
      close(lFd);
      if (lError == EWOULDBLOCK) {
        VQ_LOG(VQLL_Notice, "-N-", "isAnInstanceRunning", cFile, "Another instance holds %s", mPidFilePath.get());
        VQ_TRACE("isAnInstanceRunning", cFile, "Left");
        return true;
      }
      char lMessage[VQCException::cMessageSize];
      snprintf(lMessage, sizeof lMessage, "Cannot lock pid file %s: %s", mPidFilePath.get(), OsErrorText(lError).get());
      throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
    }
    struct stat lNamed;
    if (stat(mPidFilePath.get(), &lNamed) == 0 && lNamed.st_ino == lOpened.st_ino && lNamed.st_dev == lOpened.st_dev) {
      int lSocket = sBindInstanceName(mPidFilePath.get());
      if (lSocket < 0 && errno == EADDRINUSE) {
        // The pid file was deleted under a running instance, which still
        // holds the name.
        close(lFd);
        VQ_LOG(VQLL_Notice, "-N-", "isAnInstanceRunning", cFile,
               "Another instance of %s runs (its pid file was removed)", mPidFilePath.get());
        VQ_TRACE("isAnInstanceRunning", cFile, "Left");
        return true;
      }
      if (lSocket < 0)
        VQ_LOG(VQLL_Warning, "-W-", "isAnInstanceRunning", cFile, "Cannot hold the instance name of %s: %s",
               mPidFilePath.get(), OsErrorText(errno).get());
      mInstanceSocket = lSocket;
      mInstanceHandle = lFd;
      mInstanceFlag = true;
      VQ_TRACE("isAnInstanceRunning", cFile, "Left");
      return false;
    }
    close(lFd);
  }
  throw VQCOpenFailedEx("The pid file keeps being replaced", VQEC_OpenFailed);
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
  int lFd = sOpenPidFileForReading(mPidFilePath.get());
  if (lFd < 0 && errno == EINVAL) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Pid file %s is not a regular file; refusing to read it", mPidFilePath.get());
    throw VQCInvalidEx(lMessage, VQEC_Invalid);
  }
  if (lFd < 0) throw VQCNotFoundEx("No running instance found", VQEC_NotFound);
  if (!sIsLocked(lFd)) {
    close(lFd);
    throw VQCNotFoundEx("No running instance found", VQEC_NotFound);
  }
  pid_t lPid = sReadPid(lFd);
  if (lPid <= 0 || lPid == getpid()) {
    close(lFd);
    throw VQCInvalidEx("The pid file names no process to stop", VQEC_Invalid);
  }
  VQ_LOG(VQLL_Notice, "-N-", "killRunningInstance", cFile, "Stopping the running instance, process %ld",
         static_cast<long>(lPid));
  if (kill(lPid, SIGTERM) != 0) {
    close(lFd);
    throw VQCNotFoundEx("No running instance found", VQEC_NotFound);
  }
  for (VQCDeadline lDeadline(cKillWaitMilliseconds); !lDeadline.passed();) {
    if (!sIsLocked(lFd)) {
      close(lFd);
      VQ_LOG(VQLL_Notice, "-N-", "killRunningInstance", cFile, "The running instance has stopped");
      VQ_TRACE("killRunningInstance", cFile, "Left");
      return;
    }
    OsWaitClock().sleepMs(cKillPollMilliseconds);
  }
  close(lFd);
  throw VQCTimeOutEx("The running instance did not stop in time", ETIMEDOUT);
}

void VQCProcessInstanceManager::exitInstanceManagement() {
  VQ_TRACE("exitInstanceManagement", cFile, "Entered");
  if (mInstanceFlag && mInstanceHandle >= 0) {
    // Remove the file only while it is still the one this process locked.
    struct stat lOpened;
    struct stat lNamed;
    if (fstat(mInstanceHandle, &lOpened) == 0 && stat(mPidFilePath.get(), &lNamed) == 0 &&
        lOpened.st_ino == lNamed.st_ino && lOpened.st_dev == lNamed.st_dev) {
      unlink(mPidFilePath.get());
    }
    flock(mInstanceHandle, LOCK_UN);
    close(mInstanceHandle);
  }
  if (mInstanceSocket >= 0) close(mInstanceSocket);
  mInstanceSocket = -1;
  mInstanceHandle = -1;
  mInstanceFlag = false;
  VQ_TRACE("exitInstanceManagement", cFile, "Left");
}

void VQCProcessInstanceManager::getProcStatus(VQCString acPidFilePath) {
  VQ_TRACE("getProcStatus", cFile, "Entered");
  int lFd = sOpenPidFileForReading(acPidFilePath.get());
  if (lFd < 0) sProcStatusFailed("Cannot open pid file %s (%ld)", acPidFilePath.get(), errno);
  // The instance holds the file's lock from before it writes its number until
  // after it has removed the file: a held lock is a running instance, also
  // one that is starting and has not written its number yet. Without the
  // lock the number only tells why there is no instance.
  bool lLocked = sIsLocked(lFd);
  pid_t lPid = sReadPid(lFd);
  close(lFd);
  if (!lLocked) {
    if (lPid <= 0) sProcStatusFailed("Pid file %s names no process (%ld)", acPidFilePath.get(), 0);
    if (!sProcessExists(lPid)) sProcStatusFailed("The process of %s, %ld, is not running", acPidFilePath.get(), lPid);
    // A live process with that number is some other program that got the
    // number after the instance ended.
    sProcStatusFailed("The instance of %s is gone; process %ld is another program", acPidFilePath.get(), lPid);
  }
  VQ_TRACE("getProcStatus", cFile, "Left");
}
