// The C-library file wrappers of the framework: files opened without following
// links, and the stdio calls over them with failures raised as exceptions.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Clib.h"
#include "ErrorText.h"
#include "Exceptions.h"

void ClibStat(char const* acpPath, struct stat* apRecord) {
  if (acpPath == nullptr || apRecord == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  if (stat(acpPath, apRecord) != 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "stat failed on %s: %s", acpPath, OsErrorText(errno).get());
    throw VQCClibStatFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
}

void ClibUtime(char const* acpPath) {
  if (acpPath == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  // A null time list sets both times to now; the file must exist, it is
  // never created here. utimensat rather than utimes: the clock wrappers
  // that tests run a whole daemon under (libfaketime) refuse utimes with a
  // null list.
  if (utimensat(AT_FDCWD, acpPath, nullptr, 0) != 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "utime failed on %s: %s", acpPath, OsErrorText(errno).get());
    throw VQCClibUtimeFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
}

void ClibMemset(void* apTarget, int acValue, unsigned long acCount) {
  if (acCount == 0) return;
  memset(apTarget, acValue, acCount);
}

char const* ClibGetenv(char const* acpName) { return acpName != nullptr ? getenv(acpName) : nullptr; }

char* ClibStrcpy(char* apTarget, char const* acpSource) { return strcpy(apTarget, acpSource); }

void ClibMkdir(char const* acpPath, unsigned int acMode) {
  if (acpPath == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  if (mkdir(acpPath, static_cast<mode_t>(acMode)) == 0) return;
  char lMessage[VQCException::cMessageSize];
  int lError = errno;
  snprintf(lMessage, sizeof lMessage, "mkdir failed on %s: %s", acpPath, OsErrorText(lError).get());
  if (lError == EEXIST) throw VQCExistsEx(lMessage, VQEC_Exists);
  throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
}

namespace {

// Files the daemons write may lie in shared directories (/tmp): only a
// regular file of this user is written, never another user's file or a
// device or fifo left at the path. A file opened for writing is emptied once
// it passed the test. Closes the descriptor and raises VQCOpenFailedEx
// otherwise.
void sCheckOwnRegularFile(int acFd, char const* acpPath, bool acTruncate) {
  char lMessage[VQCException::cMessageSize];
  struct stat lInfo;
  if (fstat(acFd, &lInfo) != 0 || !S_ISREG(lInfo.st_mode) || lInfo.st_uid != geteuid()) {
    close(acFd);
    snprintf(lMessage, sizeof lMessage, "%s is not a regular file of this user; refusing to write it", acpPath);
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
  if (acTruncate && ftruncate(acFd, 0) != 0) {
    snprintf(lMessage, sizeof lMessage, "Cannot empty %s: %s", acpPath, OsErrorText(errno).get());
    close(acFd);
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
}

// A file read may be anything that sits at the path: only a regular file
// is read (the kernel's /proc files are regular files too), never a fifo,
// whose read would wait for a writer, a directory or a device. Closes the
// descriptor and raises VQCOpenFailedEx otherwise.
void sCheckRegularFile(int acFd, char const* acpPath, struct stat* apRecord) {
  struct stat lInfo;
  if (fstat(acFd, &lInfo) == 0 && S_ISREG(lInfo.st_mode)) {
    if (apRecord != nullptr) *apRecord = lInfo;
    return;
  }
  close(acFd);
  char lMessage[VQCException::cMessageSize];
  snprintf(lMessage, sizeof lMessage, "%s is not a regular file; refusing to read it", acpPath);
  throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
}

[[noreturn]] void sThrowReadFailed(int acError) {
  char lMessage[VQCException::cMessageSize];
  snprintf(lMessage, sizeof lMessage, "Reading a file failed: %s", OsErrorText(acError).get());
  throw VQCReadFailedEx(lMessage, static_cast<unsigned int>(acError));
}

// Opens the path in the mode as ClibFopen describes and returns the
// descriptor, blocking again once the file passed the test; fills apRecord,
// when given, with the file's status.
int sOpenChecked(char const* acpPath, unsigned int acMode, struct stat* apRecord) {
  int lFlags = O_CLOEXEC | O_NOFOLLOW;
  switch (acMode) {
    case VQFM_Read: lFlags |= O_RDONLY; break;
    // Truncated only once the file is known to be the user's own (below).
    case VQFM_Write: lFlags |= O_WRONLY | O_CREAT; break;
    case VQFM_Append: lFlags |= O_WRONLY | O_CREAT | O_APPEND; break;
    default: throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  }
  if (acpPath == nullptr) throw VQCOpenFailedEx("Cannot open a file without name", VQEC_OpenFailed);
  // Without blocking, so that a fifo put in the file's place cannot hold the
  // caller in the open.
  int lFd = open(acpPath, lFlags | O_NONBLOCK, 0600);
  if (lFd < 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot open %s: %s", acpPath, OsErrorText(errno).get());
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
  if (acMode != VQFM_Read)
    sCheckOwnRegularFile(lFd, acpPath, acMode == VQFM_Write);
  else
    sCheckRegularFile(lFd, acpPath, apRecord);
  fcntl(lFd, F_SETFL, fcntl(lFd, F_GETFL) & ~O_NONBLOCK);
  return lFd;
}

}  // namespace

FILE* ClibFopen(char const* acpPath, unsigned int acMode) {
  int lFd = sOpenChecked(acpPath, acMode, nullptr);
  FILE* lpFile = fdopen(lFd, acMode == VQFM_Read ? "r" : acMode == VQFM_Write ? "w" : "a");
  if (lpFile == nullptr) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot open %s: %s", acpPath, OsErrorText(errno).get());
    close(lFd);
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
  return lpFile;
}

int ClibOpenForReading(char const* acpPath, struct stat* apRecord) {
  return sOpenChecked(acpPath, VQFM_Read, apRecord);
}

bool ClibNamesFile(char const* acpPath, struct stat const& acrRecord) {
  struct stat lNow;
  return acpPath != nullptr && lstat(acpPath, &lNow) == 0 && lNow.st_ino == acrRecord.st_ino &&
         lNow.st_dev == acrRecord.st_dev;
}

bool ClibIsProcFile(int acFd) {
  struct statfs lFileSystem;
  return acFd >= 0 && fstatfs(acFd, &lFileSystem) == 0 && lFileSystem.f_type == PROC_SUPER_MAGIC;
}

unsigned long ClibPread(int acFd, void* apBuffer, unsigned long acSize, unsigned long long acOffset) {
  if (apBuffer == nullptr || acFd < 0) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  ssize_t lRead;
  do {
    lRead = pread(acFd, apBuffer, acSize, static_cast<off_t>(acOffset));
  } while (lRead < 0 && errno == EINTR);
  if (lRead < 0) sThrowReadFailed(errno);
  return static_cast<unsigned long>(lRead);
}

void ClibClose(int acFd) {
  if (acFd >= 0) close(acFd);
}

void ClibFclose(FILE* apFile) {
  if (apFile == nullptr) throw VQCCloseFailedEx("Cannot close a file that is not open", EBADF);
  if (fclose(apFile) != 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Closing a file failed: %s", OsErrorText(errno).get());
    throw VQCCloseFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
}

char* ClibFgets(char* apBuffer, int acSize, FILE* apFile) {
  if (apBuffer == nullptr || apFile == nullptr || acSize <= 0) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  char* lpLine = fgets(apBuffer, acSize, apFile);
  if (lpLine == nullptr && ferror(apFile)) sThrowReadFailed(errno);
  return lpLine;
}

int ClibFprintf(FILE* apFile, char const* acpFormat, ...) {
  if (apFile == nullptr || acpFormat == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  va_list lArguments;
  va_start(lArguments, acpFormat);
  int lCount = vfprintf(apFile, acpFormat, lArguments);
  va_end(lArguments);
  if (lCount < 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Writing a file failed: %s", OsErrorText(errno).get());
    throw VQCWriteFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
  return lCount;
}

unsigned long ClibFwrite(void const* acpData, unsigned long acSize, unsigned long acCount, FILE* apFile) {
  if (apFile == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  size_t lWritten = fwrite(acpData, acSize, acCount, apFile);
  if (lWritten != acCount && acSize != 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Writing a file failed: %s", OsErrorText(errno).get());
    throw VQCWriteFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
  return lWritten;
}
