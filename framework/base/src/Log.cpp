// The logger of every program: filtering by the log code, the line format,
// the log file with its size limit and rotation, and the flushes that keep
// every line written before the process ends.
//
// A line is put together once, straight in the log file's buffer under the
// log lock, and the buffer is written with write(2) when full, at an error
// line and at every write-out. The process id is cached (renewed in a forked
// child), the thread id is kept per thread, the line's "date time.mmm pid:tid " start is
// made again only when the millisecond changes, the wall clock is read only
// when the processor's time-stamp counter says a new millisecond may have
// begun, and a text whose conversions are all plain ones (numbers, strings,
// characters without flags, width or precision) is put together by hand
// rather than by vsnprintf, its numbers written in place; a text the caller
// made itself (PrintLogTextWithTimeStamp, every VQ_TRACE line) is copied as
// it stands. A writer thread that took the full buffers off the logging
// thread was measured and left out: on this kind of virtual machine waking
// it and handing it the cache lines of each buffer cost the logging thread
// more than the write it saved.
#include "Log.h"

#include "DecimalText.h"
#include "ErrorText.h"
#include "ShortCopy.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define VQ_LOG_HAS_TSC 1
#endif

namespace {

std::mutex sLogMutex;
int sLogFd = -1;  // -1 means standard error
std::string sLogPath;
unsigned long sLogMaxSize = gcDefaultLogMaxSize;
unsigned int sLogKeptFiles = 1;  // rotated files kept: "<path>.1" to "<path>.N"
unsigned long sLogSize = 0;  // bytes in the current file, as far as this process wrote them

// The room a line takes at most: the caller's text (2047 characters), what
// goes before it and the line end.
constexpr std::size_t cLineRoom = 2048 + 512;

// The log file's buffer: lines are put together in it, under the log lock,
// and written to the file in blocks. Allocated once and never freed: a line
// logged while the process ends still finds it. nullptr (no memory for it):
// every line is written at once. 256 KiB: each write(2) costs the kernel
// some microseconds besides its bytes, and a sampling pass traces a line a
// device (4,096 devices fill 670 KB, ten writes of 64 KiB, three of
// 256 KiB). The C library maps a block this large on its own, so the
// process holds only the pages its lines have reached.
constexpr std::size_t cLogBufferSize = 256 * 1024;
char* sFill = nullptr;
std::size_t sFillUsed = 0;

// Lines wait in the buffer of the log file, and the hook to call when the
// first of them is left there (LogSetPendingHook).
std::atomic<bool> sLogPending{false};
std::atomic<void (*)(bool)> sPendingHook{nullptr};

// True while writes to the log file fail (a full disk): the lines then go to
// standard error too.
bool sLogFailing = false;

// True once the process's normal exit wrote the log out: lines logged after
// that (by static objects going away) are written at once.
bool sLogEnding = false;

// Writes the bytes to the descriptor, all of them unless an error stops it;
// returns 0 or the error.
int sWriteAll(int aFd, char const* acpData, std::size_t aLength) {
  while (aLength > 0) {
    ssize_t const lWritten = write(aFd, acpData, aLength);
    if (lWritten < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    acpData += lWritten;
    aLength -= static_cast<std::size_t>(lWritten);
  }
  return 0;
}

// Writes the bytes to the log file and, when that fails, says so on standard
// error, and again once it succeeds again. Called with the lock held;
// returns false while the log file cannot be written.
bool sWriteChecked(char const* acpData, std::size_t aLength) {
  int const lError = sWriteAll(sLogFd, acpData, aLength);
  if (lError != 0) {
    if (!sLogFailing)
      fprintf(stderr, "Cannot write log file %s: %s; its lines go to standard error until it can be written again\n",
              sLogPath.c_str(), OsErrorText(lError).get());
    sLogFailing = true;
  } else if (sLogFailing && aLength > 0) {
    fprintf(stderr, "Writing log file %s again\n", sLogPath.c_str());
    sLogFailing = false;
  }
  return lError == 0;
}

// Writes out what the buffer holds. Called with the lock held; returns false
// while the log file cannot be written. What a failed write could not write
// is dropped: the lines that matter went to standard error as well.
bool sFlushChecked() {
  if (sLogFd < 0) {
    fflush(stderr);
    return true;
  }
  sLogPending.store(false);
  bool const lWritten = sWriteChecked(sFill, sFillUsed);
  sFillUsed = 0;
  return lWritten;
}

// Writes out the buffer and closes the log file. Called with the lock held.
void sCloseStream() {
  sFlushChecked();
  close(sLogFd);
  sLogFd = -1;
}

// The process id, and a generation that a fork moves on so that every thread
// renews what it cached of the ids.
std::atomic<int> sPid{0};
std::atomic<unsigned int> sIdGeneration{1};

// Around a fork the log lock is held and the stream written out: the child
// neither inherits a lock that another thread held nor writes the parent's
// buffered lines a second time.
void sBeforeFork() {
  sLogMutex.lock();
  sFlushChecked();
}

void sAfterForkInParent() { sLogMutex.unlock(); }

void sAfterForkInChild() {
  sPid.store(static_cast<int>(getpid()), std::memory_order_relaxed);
  sIdGeneration.fetch_add(1, std::memory_order_relaxed);
  sLogMutex.unlock();
}

// What a thread keeps between its lines: the "pid:tid" text of its ids, the
// date and time text of the last second it logged in, and the line start
// "date time.mmm pid:tid " of the last millisecond, with the time-stamp
// counter's window in which that millisecond still holds.
struct CThreadLogCache {
  unsigned int mGeneration = 0;
  char mIds[32];
  std::size_t mIdsLength = 0;
  time_t mSecond = -1;
  char mStamp[24];
  long long mMillisecond = -1;          // since the epoch, of mStart
  unsigned int mStartGeneration = 0;    // the ids generation mStart was made in
  char mStart[64] = {};                 // "date time.mmm pid:tid "
  std::size_t mStartLength = 0;
  unsigned long long mCounterAt = 0;    // the counter when the clock was read
  unsigned long long mCounterSpan = 0;  // counter ticks within which the millisecond holds
};
thread_local CThreadLogCache tCache;

// Runs once, before main: the fork handler, the exit handler and the
// terminate handler.
struct CLogSetUp {
  CLogSetUp() {
    sPid.store(static_cast<int>(getpid()), std::memory_order_relaxed);
    pthread_atfork(sBeforeFork, sAfterForkInParent, sAfterForkInChild);
    std::atexit(sAtExit);
    sPreviousTerminate = std::set_terminate(sTerminate);
  }
  // The normal exit writes out what the buffer holds; what static objects
  // log while they go away after this is written at once.
  static void sAtExit() {
    std::lock_guard<std::mutex> lGuard(sLogMutex);
    sFlushChecked();
    sLogEnding = true;
  }
  // An exception that nobody catches ends the process without the stream
  // buffers being flushed: write out what was logged first.
  [[noreturn]] static void sTerminate() {
    LogFlush();
    if (sPreviousTerminate) sPreviousTerminate();
    std::abort();
  }
  static std::terminate_handler sPreviousTerminate;
};
std::terminate_handler CLogSetUp::sPreviousTerminate = nullptr;
CLogSetUp sSetUp;

char const* sIds() {
  CThreadLogCache& lrCache = tCache;
  unsigned int lGeneration = sIdGeneration.load(std::memory_order_relaxed);
  if (lrCache.mGeneration != lGeneration) {
    int lLength = snprintf(lrCache.mIds, sizeof lrCache.mIds, "%d:%ld", sPid.load(std::memory_order_relaxed),
                           static_cast<long>(syscall(SYS_gettid)));
    lrCache.mIdsLength = lLength > 0 ? static_cast<std::size_t>(lLength) : 0;
    lrCache.mGeneration = lGeneration;
  }
  return lrCache.mIds;
}

char const* sStamp(time_t aSecond) {
  CThreadLogCache& lrCache = tCache;
  if (lrCache.mSecond != aSecond) {
    struct tm lTm;
    localtime_r(&aSecond, &lTm);
    strftime(lrCache.mStamp, sizeof lrCache.mStamp, "%Y-%m-%d %H:%M:%S", &lTm);
    lrCache.mSecond = aSecond;
  }
  return lrCache.mStamp;
}

// What is wrong with the open file as a log file, 0 when nothing. The log may
// lie in a directory that others can write (the /tmp fallback): only a
// regular file of this user with no second name is appended to, never a file
// someone else planted, a hard link to another file or a fifo. A character
// device (/dev/null) cannot be planted by an unprivileged user and is taken.
char const* sFileProblem(int aFd) {
  struct stat lStat;
  if (fstat(aFd, &lStat) != 0) return "cannot be examined";
  if (S_ISCHR(lStat.st_mode)) return 0;
  if (!S_ISREG(lStat.st_mode)) return "is not a regular file";
  if (lStat.st_uid != geteuid()) return "is not owned by this user";
  if (lStat.st_nlink != 1) return "has more than one name (a hard link)";
  return 0;
}

// Opens the log file for appending: never through a link, never blocking on
// a fifo, only a file that passes sFileProblem. Returns -1 when it cannot be
// opened (errno tells why) or is refused (*appProblem tells why, errno is
// EPERM).
int sOpen(char const* acpPath, char const** appProblem) {
  *appProblem = 0;
  int lFd = open(acpPath, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0640);
  if (lFd < 0) return -1;
  *appProblem = sFileProblem(lFd);
  if (*appProblem != 0) {
    close(lFd);
    errno = EPERM;
    return -1;
  }
  fcntl(lFd, F_SETFL, fcntl(lFd, F_GETFL) & ~O_NONBLOCK);
  return lFd;
}

// Makes the open descriptor the log file, after the previous one's lines
// are written out to it. Called with the lock held.
bool sAdopt(int aFd, char const* acpPath) {
  struct stat lStat;
  unsigned long const lSize = fstat(aFd, &lStat) == 0 ? static_cast<unsigned long>(lStat.st_size) : 0;
  if (sLogFd >= 0) sCloseStream();
  sLogFd = aFd;
  sLogSize = lSize;
  // Large blocks: fewer writes. The flushes keep every line: errors at once,
  // the rest at the latest when a daemon's signal thread writes the log out
  // (every 100 ms).
  if (sFill == nullptr) sFill = static_cast<char*>(malloc(cLogBufferSize));
  if (acpPath != sLogPath.c_str()) sLogPath = acpPath;
  return true;
}

// The file a rotation replaced, still held here by a path reference.
// Freeing a full file's blocks takes the file system milliseconds; holding
// the file moves that work from the rename, under the log lock that every
// logging thread waits for, to the close, which the next write-out of the log
// does after letting the lock go. -1 when none is held.
int sReplacedFd = -1;

// Takes the held replaced file, to be closed once the lock is let go. Called
// with the lock held.
int sTakeReplaced() {
  int const lFd = sReplacedFd;
  sReplacedFd = -1;
  return lFd;
}

// The name of the numbered kept file, "<path>.N". Called with the lock held.
std::string sKeptName(unsigned int aNumber) { return sLogPath + "." + std::to_string(aNumber); }

// A line of aComing bytes would take the current file past the limit: the
// file becomes "<path>.1" (the kept files before it move to .2 and on, the
// oldest is dropped) and a new file is started. Called with the lock held.
void sRotate(unsigned long aComing) {
  sFlushChecked();
  // The counter may run ahead of the file when someone truncated it.
  struct stat lStat;
  if (fstat(sLogFd, &lStat) == 0 &&
      static_cast<unsigned long>(lStat.st_size) + aComing <= sLogMaxSize) {
    sLogSize = static_cast<unsigned long>(lStat.st_size);
    return;
  }
  // The oldest kept file goes; each other kept file moves one number up.
  std::string lOldest = sKeptName(sLogKeptFiles);
  // Rotations without a write-out between them: rare, and then the lock
  // holder pays.
  if (sReplacedFd >= 0) close(sTakeReplaced());
  // A path reference only: it keeps the file's blocks without opening the
  // file, so whatever sits under the name (a fifo, say) is never read.
  sReplacedFd = open(lOldest.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  // Removed first, the kept file is not replaced by a rename: a rename over
  // an existing file makes ext4 start writing the renamed file's data out at
  // once, in this call.
  if (sReplacedFd >= 0) unlink(lOldest.c_str());
  for (unsigned int lNumber = sLogKeptFiles; lNumber > 1; --lNumber)
    rename(sKeptName(lNumber - 1).c_str(), sKeptName(lNumber).c_str());
  std::string const lPrevious = sKeptName(1);
  if (rename(sLogPath.c_str(), lPrevious.c_str()) != 0) {
    // Without a rename the file cannot be bounded: start it again.
    if (ftruncate(sLogFd, 0) == 0) sLogSize = 0;
    return;
  }
  char const* lpProblem = 0;
  int lFd = sOpen(sLogPath.c_str(), &lpProblem);
  if (lFd < 0 || !sAdopt(lFd, sLogPath.c_str())) {
    // Something took the path between the rename and the open (a link or
    // another user's file is refused): log to standard error rather than
    // into that.
    int lError = errno;
    sCloseStream();
    fprintf(stderr, "Cannot open log file %s again after rotating it: %s; logging to standard error\n",
            sLogPath.c_str(), lpProblem != 0 ? lpProblem : OsErrorText(lError).get());
    sLogPath.clear();
  }
}

// Appends text to a line being built, within its end.
inline char* sPut(char* apAt, char const* acpEnd, char const* acpText, std::size_t aLength) {
  std::size_t lRoom = static_cast<std::size_t>(acpEnd - apAt);
  if (aLength > lRoom) aLength = lRoom;
  ShortCopy(apAt, acpText, aLength);
  return apAt + aLength;
}

inline char* sPut(char* apAt, char const* acpEnd, char const* acpText) {
  return sPut(apAt, acpEnd, acpText, std::strlen(acpText));
}

// Appends a number in decimal, at least aDigits digits and a '-' first when
// aNegative. The digits are written where they belong: put together in a
// buffer of their own, the copy that follows would read back what was just
// stored in pieces, and the processor stalls on that.
inline char* sPutDecimal(char* apAt, char const* acpEnd, unsigned long long aMagnitude, bool aNegative = false,
                         int aDigits = 1) {
  int lDigits = DecimalTextLength(aMagnitude);
  if (lDigits < aDigits) lDigits = aDigits;
  std::size_t const lLength = static_cast<std::size_t>(lDigits) + (aNegative ? 1 : 0);
  if (lLength <= static_cast<std::size_t>(acpEnd - apAt)) {
    DecimalTextBefore(apAt + lLength, aMagnitude, aNegative, aDigits);
    return apAt + lLength;
  }
  char lText[24];
  char const* lpFirst = DecimalTextBefore(lText + sizeof lText, aMagnitude, aNegative, aDigits);
  return sPut(apAt, acpEnd, lpFirst, static_cast<std::size_t>(lText + sizeof lText - lpFirst));
}

// Appends a number in hex with the digits given, written where they belong
// (as sPutDecimal).
inline char* sPutHex(char* apAt, char const* acpEnd, unsigned long long aValue, char const* acpDigits) {
  std::size_t const lLength = static_cast<std::size_t>(64 - __builtin_clzll(aValue | 1) + 3) / 4;
  char lText[16];
  bool const lInPlace = lLength <= static_cast<std::size_t>(acpEnd - apAt);
  char* const lpEnd = lInPlace ? apAt + lLength : lText + lLength;
  char* lpDigit = lpEnd;
  do {
    *--lpDigit = acpDigits[aValue & 0xF];
    aValue >>= 4;
  } while (aValue != 0);
  return lInPlace ? lpEnd : sPut(apAt, acpEnd, lText, lLength);
}

// The wall clock read less often. Reading it costs 25 to 50 ns on a virtual
// machine, more than the rest of a short line; the time-stamp counter costs
// a fraction of that. After each read of the clock the thread keeps how many
// counter ticks remain until the next millisecond begins, less a margin, and
// while fewer ticks than that have passed the line's millisecond is the same,
// so the clock is not read. The ticks per nanosecond are measured between
// two clock reads at least 20 ms apart; until then, and where there is no
// counter, every line reads the clock. A counter that went back (another
// CPU) reads the clock too.
#ifdef VQ_LOG_HAS_TSC
std::atomic<unsigned long long> sCalibrationCounter{0};
std::atomic<long long> sCalibrationNs{0};
// Ticks per nanosecond as a 32.32 fixed-point number; 0 while unknown.
std::atomic<unsigned long long> sTicksPerNs{0};

// The counter ticks in which aNs nanoseconds surely fit no more than once:
// 1/64 less than the measured rate gives, so that a rate measured a little
// high never stretches a millisecond.
unsigned long long sTicksWithin(long long aNs) {
  unsigned long long const lRate = sTicksPerNs.load(std::memory_order_relaxed);
  if (lRate == 0 || aNs <= 0) return 0;
  unsigned long long const lTicks =
      static_cast<unsigned long long>((static_cast<unsigned __int128>(aNs) * lRate) >> 32);
  return lTicks - lTicks / 64;
}

// Takes part in measuring the rate: the first clock read of the process is
// the start; a read 20 ms or more later sets the rate once.
void sCalibrate(unsigned long long aCounter, long long aNs) {
  if (sTicksPerNs.load(std::memory_order_relaxed) != 0) return;
  unsigned long long lStart = sCalibrationCounter.load(std::memory_order_acquire);
  if (lStart == 0) {
    sCalibrationNs.store(aNs, std::memory_order_relaxed);
    sCalibrationCounter.compare_exchange_strong(lStart, aCounter, std::memory_order_release);
    return;
  }
  long long const lElapsed = aNs - sCalibrationNs.load(std::memory_order_relaxed);
  if (lElapsed < 20000000 || aCounter <= lStart) return;
  unsigned long long const lRate = static_cast<unsigned long long>(
      (static_cast<unsigned __int128>(aCounter - lStart) << 32) / static_cast<unsigned long long>(lElapsed));
  sTicksPerNs.store(lRate, std::memory_order_relaxed);
}
#endif

// The line start "date time.mmm pid:tid " of the current millisecond, from
// the thread's cache when the millisecond cannot have changed.
void sLineStart(CThreadLogCache& arCache, char const*& arpStart, std::size_t& arLength) {
  unsigned int const lGeneration = sIdGeneration.load(std::memory_order_relaxed);
#ifdef VQ_LOG_HAS_TSC
  unsigned long long const lCounter = __rdtsc();
  if (lCounter - arCache.mCounterAt < arCache.mCounterSpan && arCache.mStartGeneration == lGeneration) {
    arpStart = arCache.mStart;
    arLength = arCache.mStartLength;
    return;
  }
#endif
  struct timespec lNow;
  clock_gettime(CLOCK_REALTIME, &lNow);
  long long const lNs = static_cast<long long>(lNow.tv_sec) * 1000000000LL + lNow.tv_nsec;
  long long const lMillisecond = lNs / 1000000;
#ifdef VQ_LOG_HAS_TSC
  sCalibrate(lCounter, lNs);
  arCache.mCounterAt = lCounter;
  arCache.mCounterSpan = sTicksWithin(1000000 - lNs % 1000000);
#endif
  if (lMillisecond != arCache.mMillisecond || arCache.mStartGeneration != lGeneration) {
    char const* lpIds = sIds();
    char* lpAt = arCache.mStart;
    char* const lpEnd = arCache.mStart + sizeof arCache.mStart;
    lpAt = sPut(lpAt, lpEnd, sStamp(lNow.tv_sec), 19);
    lpAt = sPut(lpAt, lpEnd, ".", 1);
    lpAt = sPutDecimal(lpAt, lpEnd, static_cast<unsigned long>(lNow.tv_nsec / 1000000), false, 3);
    lpAt = sPut(lpAt, lpEnd, " ", 1);
    lpAt = sPut(lpAt, lpEnd, lpIds, arCache.mIdsLength);
    lpAt = sPut(lpAt, lpEnd, " ", 1);
    arCache.mStartLength = static_cast<std::size_t>(lpAt - arCache.mStart);
    arCache.mMillisecond = lMillisecond;
    arCache.mStartGeneration = lGeneration;
  }
  arpStart = arCache.mStart;
  arLength = arCache.mStartLength;
}

// Where the next conversion, or the end, of a format text is. The texts
// between conversions are mostly a few characters, which a look at each finds
// sooner than a call to strchrnul.
inline char const* sNextConversion(char const* acpFormat) {
  for (int lLooked = 0; lLooked < 2; ++lLooked, ++acpFormat) {
    if (*acpFormat == '%' || *acpFormat == '\0') return acpFormat;
  }
  return strchrnul(acpFormat, '%');
}

// Formats by hand a text whose conversions are all plain ones: %d, %i, %u,
// %x and %X, each also with l or ll, %s, %c and %%, with no flags, width or
// precision. These are what the program's lines use. Writes up to acpEnd and
// moves arpOut on; returns false at the first other conversion (or a %c of
// the character 0, which would end the text), and the caller then formats the
// whole text through vsnprintf. Every conversion is looked at even after the
// text reached acpEnd: a text that vsnprintf would refuse is never written
// in part.
bool sFormatPlain(char*& arpOut, char* acpEnd, char const* acpFormat, va_list aArgs) {
  char* lpOut = arpOut;
  char const* lpFormat = acpFormat;
  for (;;) {
    char const* lpPercent = sNextConversion(lpFormat);
    lpOut = sPut(lpOut, acpEnd, lpFormat, static_cast<std::size_t>(lpPercent - lpFormat));
    if (*lpPercent == '\0') break;
    char const* lpAt = lpPercent + 1;
    int lLongs = 0;
    while (*lpAt == 'l' && lLongs < 2) {
      ++lLongs;
      ++lpAt;
    }
    char lCharacter[1];
    char const* lpValue = lCharacter;
    std::size_t lValueLength = 0;
    switch (*lpAt) {
      case 'd':
      case 'i': {
        long long lValue = lLongs == 0   ? va_arg(aArgs, int)
                           : lLongs == 1 ? va_arg(aArgs, long)
                                         : va_arg(aArgs, long long);
        bool const lNegative = lValue < 0;
        unsigned long long const lMagnitude =
            lNegative ? 0ull - static_cast<unsigned long long>(lValue) : static_cast<unsigned long long>(lValue);
        lpOut = sPutDecimal(lpOut, acpEnd, lMagnitude, lNegative);
        lpFormat = lpAt + 1;
        continue;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long lValue = lLongs == 0   ? va_arg(aArgs, unsigned int)
                                    : lLongs == 1 ? va_arg(aArgs, unsigned long)
                                                  : va_arg(aArgs, unsigned long long);
        lpOut = *lpAt == 'u' ? sPutDecimal(lpOut, acpEnd, lValue)
                             : sPutHex(lpOut, acpEnd, lValue, *lpAt == 'x' ? "0123456789abcdef" : "0123456789ABCDEF");
        lpFormat = lpAt + 1;
        continue;
      }
      case 's':
        if (lLongs != 0) return false;
        lpValue = va_arg(aArgs, char const*);
        if (lpValue == nullptr) lpValue = "(null)";
        // No more than fits: what is past the cut is never read.
        lValueLength = strnlen(lpValue, static_cast<std::size_t>(acpEnd - lpOut));
        break;
      case 'c':
        if (lLongs != 0) return false;
        lCharacter[0] = static_cast<char>(static_cast<unsigned char>(va_arg(aArgs, int)));
        if (lCharacter[0] == '\0') return false;
        lValueLength = 1;
        break;
      case '%':
        if (lLongs != 0) return false;
        lpValue = "%";
        lValueLength = 1;
        break;
      default: return false;
    }
    lpOut = sPut(lpOut, acpEnd, lpValue, lValueLength);
    lpFormat = lpAt + 1;
  }
  arpOut = lpOut;
  return true;
}

// The caller's text into apAt, at most aRoom - 1 characters, as vsnprintf
// would write it; returns the characters written.
std::size_t sFormat(char* apAt, std::size_t aRoom, char const* acpFormat, va_list aArgs) {
  char* lpOut = apAt;
  va_list lArgs;
  va_copy(lArgs, aArgs);
  bool const lPlain = sFormatPlain(lpOut, apAt + (aRoom - 1), acpFormat, lArgs);
  va_end(lArgs);
  if (lPlain) {
    *lpOut = '\0';
    return static_cast<std::size_t>(lpOut - apAt);
  }
  int lLength = vsnprintf(apAt, aRoom, acpFormat, aArgs);
  if (lLength < 0) return 0;
  return strnlen(apAt, aRoom);
}

// Appends "TAG method file:line ", the part of a line between its start and
// the caller's text, within acpEnd plus the room of three separators.
char* sPutHead(char* apAt, char const* acpEnd, char const* acpTag, int acLine, char const* acpMethod,
               char const* acpFile) {
  apAt = sPut(apAt, acpEnd, acpTag);
  *apAt++ = ' ';
  apAt = sPut(apAt, acpEnd, acpMethod ? acpMethod : "");
  *apAt++ = ' ';
  apAt = sPut(apAt, acpEnd, acpFile ? acpFile : "");
  *apAt++ = ':';
  apAt = sPutDecimal(apAt, acpEnd, static_cast<unsigned long>(acLine < 0 ? 0 : acLine));
  *apAt++ = ' ';
  return apAt;
}

// Puts the line "date time.mmm pid:tid TAG method file:line text\n"
// together at apLine, which has cLineRoom characters of room; returns its
// length. arHead(apAt, acpEnd) appends "TAG method file:line " and returns
// where it ends; arText(apAt, aRoom) writes the caller's text at apAt, at
// most aRoom - 1 characters, and returns how many it wrote. The caller's
// trailing line ends are dropped: one line per call.
template <typename Head, typename Text>
std::size_t sComposeLine(char* apLine, char const* acpStart, std::size_t aStartLength, Head const& arHead,
                         Text const& arText) {
  char* const lpEnd = apLine + cLineRoom - 1;  // room for the line end
  // A copy of a fixed size is a few moves; the line has room for all of it.
  std::memcpy(apLine, acpStart, sizeof tCache.mStart);
  char* lpAt = arHead(apLine + aStartLength, lpEnd);
  // The caller's text, at most 2047 characters of it.
  std::size_t lRoom = static_cast<std::size_t>(lpEnd - lpAt) + 1;
  if (lRoom > 2048) lRoom = 2048;
  std::size_t lUsed = arText(lpAt, lRoom);
  while (lUsed > 0 && (lpAt[lUsed - 1] == '\n' || lpAt[lUsed - 1] == '\r')) --lUsed;
  lpAt += lUsed;
  *lpAt++ = '\n';
  return static_cast<std::size_t>(lpAt - apLine);
}

// Puts one line together and writes it: into the buffer of the log file,
// written out at once for errors and below, or to standard error. Called
// with the lock held.
template <typename Head, typename Text>
void sLogLine(unsigned int acLevel, char const* acpStart, std::size_t aStartLength, Head const& arHead,
              Text const& arText) {
  char lLocal[cLineRoom];
  bool const lBuffered = sLogFd >= 0 && sFill != nullptr;
  // Straight into the buffer when it has room for the longest line.
  if (lBuffered && cLogBufferSize - sFillUsed < cLineRoom) sFlushChecked();
  char* lpLine = lBuffered ? sFill + sFillUsed : lLocal;
  std::size_t lLength = sComposeLine(lpLine, acpStart, aStartLength, arHead, arText);
  if (sLogFd >= 0 && sLogSize != 0 && sLogSize + lLength > sLogMaxSize) {
    // The lines before this one go to the file being replaced; this line,
    // not yet counted in the buffer, starts the new one.
    sRotate(lLength);
    if (lBuffered && sLogFd >= 0 && lpLine != sFill + sFillUsed) {
      std::memmove(sFill + sFillUsed, lpLine, lLength);
      lpLine = sFill + sFillUsed;
    }
  }
  if (sLogFd < 0) {
    fwrite(lpLine, 1, lLength, stderr);
    fflush(stderr);
    return;
  }
  sLogSize += lLength;
  bool lWritten = true;
  if (!lBuffered) {
    lWritten = sWriteChecked(lpLine, lLength);
  } else {
    sFillUsed += lLength;
    if (acLevel <= VQLL_Error || sLogFailing || sLogEnding) {
      lWritten = sFlushChecked();
    } else if (!sLogPending.load(std::memory_order_relaxed)) {
      sLogPending.store(true);
      void (*lpHook)(bool) = sPendingHook.load();
      if (lpHook != nullptr) lpHook(true);
    }
  }
  if (!lWritten) fwrite(lpLine, 1, lLength, stderr);
}

// One line: its start, then the line under the lock. errno is kept for the
// caller.
template <typename Head, typename Text>
void sPrint(unsigned int acLevel, Head const& arHead, Text const& arText) {
  int const lSavedErrno = errno;
  char const* lpStart;
  std::size_t lStartLength;
  sLineStart(tCache, lpStart, lStartLength);
  {
    std::lock_guard<std::mutex> lGuard(sLogMutex);
    sLogLine(acLevel, lpStart, lStartLength, arHead, arText);
  }
  errno = lSavedErrno;
}

// The line's head from its pieces.
struct CHead {
  char const* mpTag;
  int mLine;
  char const* mpMethod;
  char const* mpFile;
  char* operator()(char* apAt, char const* acpEnd) const {
    return sPutHead(apAt, acpEnd, mpTag, mLine, mpMethod, mpFile);
  }
};

// The caller's format with its arguments, within the room given.
struct CFormattedText {
  char const* mpFormat;
  va_list& mrArgs;
  std::size_t operator()(char* apAt, std::size_t aRoom) const {
    return sFormat(apAt, aRoom, mpFormat ? mpFormat : "", mrArgs);
  }
};

// A text the caller made, within the room given; 0 is written "(null)", as
// the format "%s" writes it.
struct CMadeText {
  char const* mpText;
  std::size_t mLength;
  std::size_t operator()(char* apAt, std::size_t aRoom) const {
    char const* const lpText = mpText != nullptr ? mpText : "(null)";
    std::size_t lLength = mpText != nullptr ? mLength : 6;
    if (lLength >= aRoom) lLength = aRoom - 1;
    ShortCopy(apAt, lpText, lLength);
    return lLength;
  }
};

}  // namespace

std::atomic<unsigned int> gLogCode{gcDefaultLogCode};

void LogSetCode(unsigned int acCode) { gLogCode.store(acCode & 0xFF); }

unsigned int LogGetCode() { return gLogCode.load(); }

bool LogSetFile(char const* acpPath, char const** appProblem) {
  char const* lpProblem = 0;
  if (appProblem != nullptr) *appProblem = 0;
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  if (acpPath == nullptr || *acpPath == '\0') {
    if (sLogFd >= 0) sCloseStream();
    sLogPath.clear();
    return true;
  }
  int lFd = sOpen(acpPath, &lpProblem);
  if (lFd < 0) {
    if (appProblem != nullptr) *appProblem = lpProblem;
    return false;
  }
  return sAdopt(lFd, acpPath);
}

char const* LogGetFile() {
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  // The returned text stays valid until the next LogSetFile.
  return sLogPath.c_str();
}

void LogSetMaxSize(unsigned long acBytes) {
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  sLogMaxSize = acBytes < gcMinLogMaxSize ? gcMinLogMaxSize : acBytes;
}

unsigned long LogGetMaxSize() {
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  return sLogMaxSize;
}

void LogSetKeptFiles(unsigned int acCount) {
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  sLogKeptFiles = acCount < 1 ? 1 : acCount > gcMaxLogKeptFiles ? gcMaxLogKeptFiles : acCount;
}

unsigned int LogGetKeptFiles() {
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  return sLogKeptFiles;
}

void LogFlush() {
  int lReplaced;
  {
    std::lock_guard<std::mutex> lGuard(sLogMutex);
    sFlushChecked();
    lReplaced = sTakeReplaced();
  }
  if (lReplaced >= 0) close(lReplaced);
}

bool LogPending() { return sLogPending.load(); }

void LogSetPendingHook(void (*acHook)(bool)) {
  // Under the lock: once this returns, the hook it replaced runs no more.
  std::lock_guard<std::mutex> lGuard(sLogMutex);
  sPendingHook.store(acHook);
  // Lines already waiting get their write-out too.
  if (acHook != nullptr && sLogPending.load()) acHook(true);
}

void LogWriteOutBeforeIdle() {
  if (!sLogPending.load(std::memory_order_relaxed)) return;
  int lReplaced;
  {
    std::lock_guard<std::mutex> lGuard(sLogMutex);
    if (!sLogPending.load()) return;
    sFlushChecked();
    void (*lpHook)(bool) = sPendingHook.load();
    if (lpHook != nullptr) lpHook(false);
    lReplaced = sTakeReplaced();
  }
  if (lReplaced >= 0) close(lReplaced);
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
  va_list lArgs;
  va_start(lArgs, acpFormat);
  sPrint(acLevel, CHead{acpTag ? acpTag : LogTagOf(acLevel), acLine, acpMethod, acpFile},
         CFormattedText{acpFormat, lArgs});
  va_end(lArgs);
}

void PrintLogTextWithTimeStamp(unsigned int acLevel, char const* acpTag, int acLine, char const* acpMethod,
                               char const* acpFile, char const* acpText, std::size_t aLength) {
  if (!LogIsEnabled(acLevel)) return;
  sPrint(acLevel, CHead{acpTag ? acpTag : LogTagOf(acLevel), acLine, acpMethod, acpFile},
         CMadeText{acpText, aLength});
}

VQCLogSite::VQCLogSite(char const* acpTag, char const* acpMethod, char const* acpFile, int acLine)
    : mpTag(acpTag), mpMethod(acpMethod), mpFile(acpFile), mLine(acLine), mHeadLength(0), mHead() {
  // Without a tag the line's level gives it: put together at each line.
  if (acpTag == nullptr) return;
  char lHead[cLineRoom];
  std::size_t const lLength =
      static_cast<std::size_t>(sPutHead(lHead, lHead + cLineRoom - 4, acpTag, acLine, acpMethod, acpFile) - lHead);
  if (lLength <= sizeof mHead) {
    std::memcpy(mHead, lHead, lLength);
    mHeadLength = lLength;
  }
}

template <typename Text>
void VQCLogSite::print(unsigned int acLevel, Text const& arText) const {
  if (mHeadLength == 0) {
    sPrint(acLevel, CHead{mpTag ? mpTag : LogTagOf(acLevel), mLine, mpMethod, mpFile}, arText);
    return;
  }
  // The part is copied whole, in moves of a fixed size: the line has room.
  auto const lHead = [this](char* apAt, char const*) {
    std::memcpy(apAt, mHead, 64);
    if (mHeadLength > 64) std::memcpy(apAt + 64, mHead + 64, sizeof mHead - 64);
    return apAt + mHeadLength;
  };
  sPrint(acLevel, lHead, arText);
}

void PrintLogTextAtSite(unsigned int acLevel, VQCLogSite const& acrSite, char const* acpText, std::size_t aLength) {
  if (!LogIsEnabled(acLevel)) return;
  acrSite.print(acLevel, CMadeText{acpText, aLength});
}

void PrintLogMessageAtSite(unsigned int acLevel, VQCLogSite const& acrSite, char const* acpFormat, ...) {
  if (!LogIsEnabled(acLevel)) return;
  va_list lArgs;
  va_start(lArgs, acpFormat);
  acrSite.print(acLevel, CFormattedText{acpFormat, lArgs});
  va_end(lArgs);
}

void VQAssertionFailed(int acLine, char const* acpMethod, char const* acpFile, char const* acpExpression) {
  PrintLogMessageWithTimeStamp(VQLL_Assert, "-H-", acLine, acpMethod, acpFile, "Assertion [ %s ] failed\n",
                               acpExpression);
  LogFlush();
  fflush(stdout);
  _exit(1);
}
