// Logging of every program: one time-stamped line per call, filtered by a log
// code (the OR of the enabled level bits), written to the log file the program
// chose or to standard error until it chooses one.
#ifndef VQ_FRAMEWORK_LOG_H
#define VQ_FRAMEWORK_LOG_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstring>

// Level bits and their three-character tags.
enum VQELogLevel : unsigned int {
  VQLL_Assert = 1,     // "-H-"
  VQLL_Alert = 2,      // "-A-"
  VQLL_Critical = 4,   // "-C-"
  VQLL_Error = 8,      // "-E-"
  VQLL_Warning = 16,   // "-W-"
  VQLL_Notice = 32,    // "-N-"
  VQLL_Info = 64,      // "-I-"
  VQLL_Trace = 128     // "-T-"
};

// The log code in force when the program sets none: everything but trace.
constexpr unsigned int gcDefaultLogCode = 0x7F;

void PrintLogMessageWithTimeStamp(unsigned int acLevel, char const* acpTag, int acLine, char const* acpMethod,
                                  char const* acpFile, char const* acpFormat, ...)
    __attribute__((format(printf, 6, 7)));
// The line PrintLogMessageWithTimeStamp writes for the format "%s" and the
// text given, whose aLength characters hold no NUL: for a caller that made
// its text itself, with no format to read. 0 is written "(null)".
void PrintLogTextWithTimeStamp(unsigned int acLevel, char const* acpTag, int acLine, char const* acpMethod,
                               char const* acpFile, char const* acpText, std::size_t aLength);

// The part of a call site's lines between their start and the caller's text,
// "TAG method file:line ", put together once, for a call site that logs many
// lines: its texts are kept by address and must not change. A site whose
// part does not fit its room is put together at each line.
class VQCLogSite {
 public:
  VQCLogSite(char const* acpTag, char const* acpMethod, char const* acpFile, int acLine);

 private:
  friend void PrintLogTextAtSite(unsigned int, VQCLogSite const&, char const*, std::size_t);
  friend void PrintLogMessageAtSite(unsigned int, VQCLogSite const&, char const*, ...);
  // Writes one line of the site with the caller's text that arText makes
  // (Log.cpp's text makers): the part put together when it is, else the part
  // put together for this line.
  template <typename Text>
  void print(unsigned int acLevel, Text const& arText) const;
  char const* mpTag;
  char const* mpMethod;
  char const* mpFile;
  int mLine;
  std::size_t mHeadLength;  // 0: not put together
  char mHead[128];
};
// PrintLogTextWithTimeStamp with the tag, method, file and line of the site.
void PrintLogTextAtSite(unsigned int acLevel, VQCLogSite const& acrSite, char const* acpText, std::size_t aLength);
// PrintLogMessageWithTimeStamp with the tag, method, file and line of the site.
void PrintLogMessageAtSite(unsigned int acLevel, VQCLogSite const& acrSite, char const* acpFormat, ...)
    __attribute__((format(printf, 3, 4)));

// Sets and reads the log code. Level 1 (assertions) is always written.
void LogSetCode(unsigned int acCode);
unsigned int LogGetCode();

// The log code in force; read through LogIsEnabled, set through LogSetCode.
extern std::atomic<unsigned int> gLogCode;
// Inline, so that a line of a level that is off costs one load and a test.
inline bool LogIsEnabled(unsigned int acLevel) {
  return acLevel == VQLL_Assert || (gLogCode.load(std::memory_order_relaxed) & acLevel) != 0;
}

// Directs the log to a file (appended to); an empty path or 0 returns to
// standard error. Returns false, and keeps the previous target, when the file
// cannot be opened (errno tells why) or is refused: only a regular file of
// this user with one name, or a character device (/dev/null), is taken; a
// link, a fifo or another user's file is refused without being written or
// waited on, and *appProblem (when given) then says why ("is not owned by
// this user").
bool LogSetFile(char const* acpPath, char const** appProblem = nullptr);
// The path of the current log file, "" for standard error.
char const* LogGetFile();
// Writes out what the log stream holds. Lines at level 8 (errors) and below
// are written out at once; the others are kept in a 256 KiB buffer, which a
// daemon's signal thread writes out within 100 ms (SignalThread.h), and the process's normal
// exit, an assertion and an exception that nobody catches write out the rest.
// It also closes the file the last rotation replaced, outside the log lock.
void LogFlush();
// True while lines below error level wait in the buffer of the log file.
bool LogPending();
// acHook is called (with the log's lock held: it must not log) with true when
// a line is left in the buffer of the log file and none was before, so that
// the thread that writes the buffer out may sleep while nothing is logged,
// and with false when LogWriteOutBeforeIdle wrote the lines out before that
// thread had to; 0 removes it. Once this returns, the hook it replaced is not
// running and runs no more; a hook given while lines wait is called at once.
void LogSetPendingHook(void (*acHook)(bool acPending));
// How long a line below error level may wait in the buffer of the log file.
constexpr unsigned int gcLogWriteOutMs = 100;
// For a thread about to sleep for gcLogWriteOutMs or more: writes the lines
// that wait out now, so that the thread that writes them out (the pending
// hook's) need not wake for them. Nothing happens when no line waits.
void LogWriteOutBeforeIdle();

// The size limit of a log file. A line that would take the file past it first
// renames the file to "<path>.1" (the kept files before it become "<path>.2"
// and on, the oldest beyond the kept count is removed) and starts a new file,
// so at most (kept count + 1) times the limit is kept. Limits below the
// minimum are raised to it; kept counts are held within 1 and the maximum.
constexpr unsigned long gcDefaultLogMaxSize = 10ul * 1024 * 1024;
constexpr unsigned long gcMinLogMaxSize = 64ul * 1024;
constexpr unsigned int gcMaxLogKeptFiles = 99;
void LogSetMaxSize(unsigned long acBytes);
unsigned long LogGetMaxSize();
void LogSetKeptFiles(unsigned int acCount);
unsigned int LogGetKeptFiles();

// The tag of a level bit ("-H-", ... "-T-"), "---" for anything else.
char const* LogTagOf(unsigned int acLevel);

// The system's fatal assertion: logs "Assertion [ %s ] failed\n" with the
// expression text at level 1, flushes the log and ends the process with status 1.
[[noreturn]] void VQAssertionFailed(int acLine, char const* acpMethod, char const* acpFile, char const* acpExpression);

// A line of a level that is off formats nothing: its arguments are not evaluated.
#define VQ_LOG(level, tag, method, file, ...)                                                    \
  do {                                                                                           \
    if (LogIsEnabled(level))                                                                     \
      PrintLogMessageWithTimeStamp((level), (tag), __LINE__, (method), (file), __VA_ARGS__);     \
  } while (0)

// VQ_LOG for a call site that logs many lines: "TAG method file:line " is put
// together at its first line, so the tag, method and file must be the same
// texts at every call.
#define VQ_LOG_AT_SITE(level, tag, method, file, ...)                           \
  do {                                                                          \
    if (LogIsEnabled(level)) {                                                  \
      static VQCLogSite const tsLogSite((tag), (method), (file), __LINE__);     \
      PrintLogMessageAtSite((level), tsLogSite, __VA_ARGS__);                   \
    }                                                                           \
  } while (0)

// A trace line of a text without conversions; the length of a literal is
// known when the program is compiled.
inline void LogTraceText(int acLine, char const* acpMethod, char const* acpFile, char const* acpText) {
  PrintLogTextWithTimeStamp(VQLL_Trace, "-T-", acLine, acpMethod, acpFile, acpText,
                            acpText != nullptr ? std::strlen(acpText) : 0);
}

#define VQ_TRACE(method, file, text)                                               \
  do {                                                                             \
    if (LogIsEnabled(VQLL_Trace)) LogTraceText(__LINE__, (method), (file), (text)); \
  } while (0)

// Checks a condition; on failure the expression text given is logged and the
// process ends with exit status 1.
#define VQ_ASSERT(cond, text, method, file)              \
  do {                                                    \
    if (!(cond)) VQAssertionFailed(__LINE__, (method), (file), (text)); \
  } while (0)

#endif
