#include "Log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/syscall.h>

namespace {

std::atomic<unsigned int> sLogCode{gcDefaultLogCode};
std::mutex sLogMutex;
FILE* sLogStream = nullptr;  // nullptr means standard error
std::string sLogPath;

FILE* sTarget() { return sLogStream ? sLogStream : stderr; }

}  // namespace

void LogSetCode(unsigned int acCode) { sLogCode.store(acCode & 0xFF); }

unsigned int LogGetCode() { return sLogCode.load(); }

bool LogIsEnabled(unsigned int acLevel) { return acLevel == VQLL_Assert || (sLogCode.load() & acLevel) != 0; }

bool LogSetFile(char const* acpPath) {
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  if (acpPath == nullptr || *acpPath == '\0') {
    if (sLogStream) fclose(sLogStream);
    sLogStream = nullptr;
    sLogPath.clear();
    return true;
  }
  // The log lives in a directory that may be shared: never follow a link.
  int lFd = open(acpPath, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (lFd < 0) return false;
  FILE* lStream = fdopen(lFd, "a");
  if (!lStream) {
    close(lFd);
    return false;
  }
  if (sLogStream) fclose(sLogStream);
  sLogStream = lStream;
  sLogPath = acpPath;
  return true;
}

char const* LogGetFile() {
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  // The returned text stays valid until the next LogSetFile.
  return sLogPath.c_str();
}

void LogFlush() {
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  fflush(sTarget());
}

char const* LogTagOf(unsigned int acLevel) {
  switch (acLevel) {
    case VQLL_Assert: return "-H-";
    case VQLL_Alert: return "-A-";
    case VQLL_Critical: return "-C-";
    case VQLL_Error: return "-E-";
    case VQLL_Warning: return "-W-";
    case VQLL_Notice: return "-N-";
    case VQLL_Info: return "-I-";
    case VQLL_Trace: return "-T-";
    default: return "---";
  }
}

void PrintLogMessageWithTimeStamp(unsigned int acLevel, char const* acpTag, int acLine, char const* acpMethod,
                                  char const* acpFile, char const* acpFormat, ...) {
  if (!LogIsEnabled(acLevel)) return;
  int lSavedErrno = errno;

  char lText[2048];
  va_list lArgs;
  va_start(lArgs, acpFormat);
  int lLen = vsnprintf(lText, sizeof lText, acpFormat ? acpFormat : "", lArgs);
  va_end(lArgs);
  if (lLen < 0) lLen = 0;
  size_t lUsed = strnlen(lText, sizeof lText);
  // One line per call: the caller's own trailing line ends are dropped.
  while (lUsed > 0 && (lText[lUsed - 1] == '\n' || lText[lUsed - 1] == '\r')) lText[--lUsed] = '\0';

  struct timeval lNow;
  gettimeofday(&lNow, nullptr);
  struct tm lTm;
  localtime_r(&lNow.tv_sec, &lTm);
  char lStamp[32];
  strftime(lStamp, sizeof lStamp, "%Y-%m-%d %H:%M:%S", &lTm);

  std::lock_guard<std::mutex> lGuard(sLogMutex);
  fprintf(sTarget(), "%s.%03ld %d:%ld %s %s %s:%d %s\n", lStamp, static_cast<long>(lNow.tv_usec / 1000),
          static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)), acpTag ? acpTag : LogTagOf(acLevel),
          acpMethod ? acpMethod : "", acpFile ? acpFile : "", acLine, lText);
  if (acLevel <= VQLL_Error || sTarget() == stderr) fflush(sTarget());
  errno = lSavedErrno;
}

void VQAssertionFailed(int acLine, char const* acpMethod, char const* acpFile, char const* acpExpression) {
  PrintLogMessageWithTimeStamp(VQLL_Assert, "-H-", acLine, acpMethod, acpFile, "Assertion [ %s ] failed\n",
                               acpExpression);
  LogFlush();
  fflush(stdout);
  _exit(1);
}
