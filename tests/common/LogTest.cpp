#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Log.h"
#include "TestSupport.h"

namespace {

std::vector<std::string> linesOf(std::string const& path) {
  std::vector<std::string> out;
  std::istringstream in(quvtest::readFile(path));
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

long fileSize(std::string const& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The "pid:tid" field of a line.
std::string idsOf(std::string const& line) {
  std::istringstream in(line);
  std::string date, time, ids;
  in >> date >> time >> ids;
  return ids;
}

TEST(Log, LevelsFilteredByCodeAndTaggedOneLinePerCall) {
  quvtest::LogCapture log(VQLL_Error | VQLL_Info);
  VQ_LOG(VQLL_Error, "-E-", "method", "file", "error %d\n", 1);
  VQ_LOG(VQLL_Warning, "-W-", "method", "file", "filtered");
  VQ_LOG(VQLL_Info, "-I-", "m2", "f2", "info %s", "text");
  auto lines = log.lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("-E- method file:"));
  EXPECT_NE(std::string::npos, lines[0].find("error 1"));
  EXPECT_NE(std::string::npos, lines[1].find("-I- m2 f2:"));
  EXPECT_EQ(VQLL_Error | VQLL_Info, LogGetCode());
}

// The caller's text of one line, and what snprintf makes of the same format
// and arguments within the 2047 characters a line's text may take.
template <class... A>
std::pair<std::string, std::string> loggedAndPrinted(quvtest::LogCapture& log, char const* format, A... args) {
  log.clear();
  PrintLogMessageWithTimeStamp(VQLL_Notice, "-N-", 7, "m", "f", format, args...);
  std::vector<std::string> lines = log.lines();
  std::string logged = lines.size() == 1 ? lines[0] : "";
  std::size_t const start = logged.find(" m f:7 ");
  logged = start == std::string::npos ? "no line" : logged.substr(start + 7);
  std::vector<char> printed(2048);
  std::snprintf(printed.data(), printed.size(), format, args...);
  std::string expected(printed.data());
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  return {logged, expected};
}

TEST(Log, CallersTextAsPrintfWritesIt) {
  quvtest::LogCapture log;
  std::string const longText(3000, 'x');
  std::vector<std::pair<std::string, std::string> > cases = {
      loggedAndPrinted(log, "Encoded time: %ds", 1765950000),
      loggedAndPrinted(log, "Encoded time: %ds", -7),
      loggedAndPrinted(log, "%d", std::numeric_limits<int>::min()),
      loggedAndPrinted(log, "%u items\n", std::numeric_limits<unsigned int>::max()),
      loggedAndPrinted(log, "[%ld]", std::numeric_limits<long>::min()),
      loggedAndPrinted(log, "%lu", std::numeric_limits<unsigned long>::max()),
      loggedAndPrinted(log, "prefix %s suffix\n", "middle"),
      loggedAndPrinted(log, "%s", ""),
      loggedAndPrinted(log, "long %s", longText.c_str()),
      loggedAndPrinted(log, "no conversion\n", 0),
      // Not simple: vsnprintf.
      loggedAndPrinted(log, "a %d b %s", 1, "two"),
      loggedAndPrinted(log, "100%% of %5d", 42),
      loggedAndPrinted(log, "%x", 255u),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].second, cases[i].first) << "case " << i;
  EXPECT_EQ(2047u, cases[8].first.size());
}

// A null text, out of the compiler's sight, so that it does not warn about
// the %s it is given to.
char const* nullText() {
  static char const* volatile sNull = nullptr;
  return sNull;
}

TEST(Log, CallersTextWithManyConversionsAsPrintfWritesIt) {
  quvtest::LogCapture log;
  std::string const text2040(2040, 'y');
  std::string const text1500(1500, 'z');
  std::string const text2045(2045, 'v');
  std::string const text2046(2046, 'w');
  std::vector<std::pair<std::string, std::string> > cases = {
      loggedAndPrinted(log, "Latency Capabilities collector=%u sensor=%u", 3u, 4u),
      loggedAndPrinted(log, "%d %i %u %ld %li %lu %lld %lli %llu", -1, 2, 3u, -4l, 5l, 6ul, -7ll, 8ll, 9ull),
      loggedAndPrinted(log, "[%d|%ld|%lld]", std::numeric_limits<int>::min(), std::numeric_limits<long>::min(),
                       std::numeric_limits<long long>::min()),
      loggedAndPrinted(log, "[%u|%lu|%llu]", std::numeric_limits<unsigned int>::max(),
                       std::numeric_limits<unsigned long>::max(), std::numeric_limits<unsigned long long>::max()),
      loggedAndPrinted(log, "%x %X %lx %lX %llx %llX %x", 0xabcdefu, 0xabcdefu, 0x0123456789abcdeful,
                       0xfedcba9876543210ul, 0xffffffffffffffffull, 0x1ull, 0u),
      loggedAndPrinted(log, "%s and %s, %s", "one", "", nullText()),
      loggedAndPrinted(log, "%c%c%c = 100%% %%d %%", 'a', 'B', '\xe9'),
      loggedAndPrinted(log, "%s%s%s%s", "", "x", "", "y\n"),
      // Cut at the 2047 characters: within a number, a string, a character,
      // just after a conversion, and with more conversions past the cut.
      loggedAndPrinted(log, "%s %d end", text2040.c_str(), -123456789),
      loggedAndPrinted(log, "%s%s %u", text1500.c_str(), text1500.c_str(), 7u),
      loggedAndPrinted(log, "%s%c%c%c", text2045.c_str(), 'p', 'q', 'r'),
      loggedAndPrinted(log, "%s%llu", text2040.c_str(), 18446744073709551615ull),
      loggedAndPrinted(log, "%s%%%s", text2046.c_str(), "tail"),
      // Other conversions: the whole text through vsnprintf, also past the cut.
      loggedAndPrinted(log, "%s %d %5d", text2040.c_str(), 1, 2),
      loggedAndPrinted(log, "%u %-4d| %04x %.2s %hhd %zu %p", 1u, 2, 0x1f, "abc", 300, std::size_t(5), static_cast<void*>(nullptr)),
      loggedAndPrinted(log, "%s %.1f %u", "a", 2.5, 3u),
      loggedAndPrinted(log, "before %c after %d", 0, 1),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].second, cases[i].first) << "case " << i;
  for (std::size_t i : {8, 9, 10, 11, 12, 13}) EXPECT_EQ(2047u, cases[i].first.size()) << "case " << i;
}

// A text the caller made itself gives the line the format "%s" gives it:
// pieces of every copy size, a line end dropped, the cut at 2047 characters
// and a null text; and so does a call site's fixed part put together once,
// with a made text or a format.
TEST(Log, ATextMadeByTheCallerIsLoggedAsTheFormatOfAStringLogsIt) {
  quvtest::LogCapture log;
  std::vector<std::string> texts = {"", "a", "Entered", "trailing line end\n", std::string(3000, 't')};
  for (std::size_t length : {15, 16, 31, 32, 33, 63, 64, 65, 200}) texts.push_back(std::string(length, 'c'));
  for (std::string const& text : texts) {
    log.clear();
    PrintLogTextWithTimeStamp(VQLL_Notice, "-N-", 7, "m", "f", text.data(), text.size());
    PrintLogMessageWithTimeStamp(VQLL_Notice, "-N-", 7, "m", "f", "%s", text.c_str());
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(lines[1].substr(lines[1].find(" m f:7 ")), lines[0].substr(lines[0].find(" m f:7 ")))
        << text.size() << " characters";
  }
  // A call site's fixed part put together once gives the same lines: a short
  // one, one longer than its room and one without a tag.
  std::string const longMethod(200, 'm');
  for (char const* method : {"m", longMethod.c_str()}) {
    VQCLogSite const site("-N-", method, "f", 7);
    VQCLogSite const untagged(nullptr, method, "f", 7);
    for (std::string const& text : texts) {
      log.clear();
      PrintLogTextWithTimeStamp(VQLL_Notice, "-N-", 7, method, "f", text.data(), text.size());
      PrintLogTextAtSite(VQLL_Notice, site, text.data(), text.size());
      PrintLogTextAtSite(VQLL_Notice, untagged, text.data(), text.size());
      PrintLogMessageWithTimeStamp(VQLL_Notice, "-N-", 7, method, "f", "%u|%d|%s", 5u, -3, text.c_str());
      PrintLogMessageAtSite(VQLL_Notice, site, "%u|%d|%s", 5u, -3, text.c_str());
      PrintLogMessageAtSite(VQLL_Notice, untagged, "%u|%d|%s", 5u, -3, text.c_str());
      std::vector<std::string> lines = log.lines();
      ASSERT_EQ(6u, lines.size());
      std::string const head = std::string(" -N- ") + method + " f:7 ";
      for (std::string const& line : lines) ASSERT_NE(std::string::npos, line.find(head)) << line;
      EXPECT_EQ(lines[0].substr(lines[0].find(head)), lines[1].substr(lines[1].find(head)));
      EXPECT_EQ(lines[0].substr(lines[0].find(head)), lines[2].substr(lines[2].find(head)));
      EXPECT_EQ(lines[3].substr(lines[3].find(head)), lines[4].substr(lines[4].find(head)));
      EXPECT_EQ(lines[3].substr(lines[3].find(head)), lines[5].substr(lines[5].find(head)));
    }
  }
  log.clear();
  PrintLogTextWithTimeStamp(VQLL_Notice, "-N-", 7, "m", "f", nullText(), 0);
  VQ_TRACE("m", "f", "a literal");
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find(" m f:7 (null)"));
  EXPECT_NE(std::string::npos, lines[1].find("-T- m f:"));
  EXPECT_EQ(" a literal", lines[1].substr(lines[1].size() - 10));
}

// Numbers are written in place, four digits at a time: every digit count,
// each side of every boundary, as printf writes them; with the program's own
// busiest formats (a sampling pass writes the first for every device) and
// ones that go through vsnprintf.
TEST(Log, NumbersOfEveryLengthAndTheProgramsFormatsAsPrintfWritesThem) {
  quvtest::LogCapture log;
  std::vector<std::pair<std::string, std::string> > cases;
  unsigned long long power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    cases.push_back(loggedAndPrinted(log, "%llu|%llu|%lld|%x", power - 1, power, -static_cast<long long>(power / 2),
                                     static_cast<unsigned int>(power)));
    if (digits < 20) power *= 10;
  }
  cases.push_back(loggedAndPrinted(log, "%llu %lld", std::numeric_limits<unsigned long long>::max(),
                                   std::numeric_limits<long long>::min()));
  cases.push_back(loggedAndPrinted(log, "%s %llu %llu %llu %llu %llu %llu", "sdaab", 1001000ull, 8008000ull,
                                   3003000ull, 1001000ull, 8008000ull, 2002000ull));
  cases.push_back(loggedAndPrinted(log, "condition met is Size=0, Lat=%llu Size=%llu: Count=%u", 0ull,
                                   18446744073709551615ull, 42u));
  cases.push_back(loggedAndPrinted(log, "Average IO Size:%lf", 4096.0 / 3));
  cases.push_back(loggedAndPrinted(log, "lPayloadLength = %hu", 65535));
  cases.push_back(loggedAndPrinted(log, "wwn %02x:%02x, %*s|%*u|%.4s", 0xa, 0x0, 6, "ab", 4, 7u, "abcdefgh"));
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].second, cases[i].first) << "case " << i;
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  quvtest::LogCapture log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) VQ_LOG(VQLL_Notice, "-N-", "worker", "file", "thread %d line %d end", t, i);
    });
  for (auto& th : threads) th.join();
  auto lines = log.lines();
  ASSERT_EQ(800u, lines.size());
  for (auto const& l : lines) EXPECT_EQ(l.size() - 3, l.rfind("end"));
}

// The wall clock in milliseconds since the epoch.
long long nowMs() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A line's "date time.mmm" in milliseconds since the epoch (local time).
long long stampMs(std::string const& line) {
  struct tm tm = {};
  int ms = -1;
  if (sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
             &tm.tm_sec, &ms) != 7)
    return -1;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  return static_cast<long long>(mktime(&tm)) * 1000 + ms;
}

// The logger reads the wall clock only when the time-stamp counter says a
// new millisecond may have begun: every line's millisecond must still lie
// between the clock read just before the call and the one just after it, on
// every thread, also once the counter's rate is known (after 20 ms).
TEST(Log, EveryLineCarriesTheMillisecondOfItsCall) {
  quvtest::LogCapture log(VQLL_Notice);
  constexpr int cThreads = 3;
  std::vector<std::vector<std::pair<long long, long long> > > bounds(cThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < cThreads; ++t)
    threads.emplace_back([t, &bounds] {
      long long const start = nowMs();
      for (int i = 0; i < 20000 && nowMs() - start < 80; ++i) {
        long long const before = nowMs();
        VQ_LOG(VQLL_Notice, "-N-", "stamped", "file", "thread %d line %d", t, i);
        bounds[t].emplace_back(before, nowMs());
      }
    });
  for (auto& th : threads) th.join();
  std::vector<size_t> seen(cThreads, 0);
  for (std::string const& line : log.lines()) {
    int t = -1, i = -1;
    size_t at = line.find("thread ");
    ASSERT_NE(std::string::npos, at) << line;
    ASSERT_EQ(2, sscanf(line.c_str() + at, "thread %d line %d", &t, &i)) << line;
    ASSERT_TRUE(t >= 0 && t < cThreads && i >= 0 && static_cast<size_t>(i) < bounds[t].size()) << line;
    long long const stamp = stampMs(line);
    EXPECT_LE(bounds[t][i].first, stamp) << line;
    EXPECT_GE(bounds[t][i].second, stamp) << line;
    ++seen[t];
  }
  for (int t = 0; t < cThreads; ++t) EXPECT_EQ(bounds[t].size(), seen[t]);
}

// The lines "line N ..." of a rotated log, oldest first, are the newest of
// acLines written: they end with the last one and none is missing between.
void expectNewestLinesWithoutAGap(std::vector<std::string> const& acrLines, int acLines) {
  ASSERT_FALSE(acrLines.empty());
  int first = -1;
  ASSERT_EQ(1, sscanf(acrLines.front().substr(acrLines.front().find("line ")).c_str(), "line %d", &first));
  ASSERT_EQ(static_cast<std::size_t>(acLines - first), acrLines.size());
  for (std::size_t i = 0; i < acrLines.size(); ++i) {
    char expected[16];
    snprintf(expected, sizeof expected, "line %06d ", first + static_cast<int>(i));
    ASSERT_NE(std::string::npos, acrLines[i].find(expected)) << acrLines[i];
  }
}

TEST(LogDeathTest, AssertionLogsFlushesAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(VQAssertionFailed(12, "method", "file", "a == b"), ::testing::ExitedWithCode(1),
              "-H- method file:12 Assertion \\[ a == b \\] failed");
}

TEST(Log, FileStaysUnderItsLimitAndOnePreviousFileIsKept) {
  quvtest::TempDir dir;
  std::string const path = dir.file("q.log");
  unsigned long const savedLimit = LogGetMaxSize();
  quvtest::LogCapture code;  // restores the code and the target afterwards
  ASSERT_TRUE(LogSetFile(path.c_str()));
  LogSetMaxSize(1);  // raised to the minimum
  EXPECT_EQ(gcMinLogMaxSize, LogGetMaxSize());
  std::string const filler(100, 'x');
  int const cLines = 2000;  // about three limits' worth
  for (int i = 0; i < cLines; ++i) VQ_LOG(VQLL_Notice, "-N-", "m", "f", "line %06d %s", i, filler.c_str());
  LogFlush();
  LogSetMaxSize(savedLimit);

  EXPECT_LE(fileSize(path), static_cast<long>(gcMinLogMaxSize));
  EXPECT_LE(fileSize(path + ".1"), static_cast<long>(gcMinLogMaxSize));
  EXPECT_GT(fileSize(path + ".1"), static_cast<long>(gcMinLogMaxSize) / 2);
  EXPECT_EQ(-1, fileSize(path + ".2"));
  // The kept file and the current one hold the newest lines without a gap.
  std::vector<std::string> lines = linesOf(path + ".1");
  std::vector<std::string> current = linesOf(path);
  lines.insert(lines.end(), current.begin(), current.end());
  expectNewestLinesWithoutAGap(lines, cLines);
}

// With more kept files, each rotation moves them one number up and drops the
// oldest: the newest lines stay, in order and without a gap, across
// "<path>.N" .. "<path>.1" and the current file.
TEST(Log, TheKeptCountSetsHowManyRotatedFilesStay) {
  quvtest::TempDir dir;
  std::string const path = dir.file("q.log");
  unsigned long const savedLimit = LogGetMaxSize();
  quvtest::LogCapture code;
  ASSERT_TRUE(LogSetFile(path.c_str()));
  LogSetMaxSize(gcMinLogMaxSize);
  LogSetKeptFiles(0);  // held within 1 and the maximum
  EXPECT_EQ(1u, LogGetKeptFiles());
  LogSetKeptFiles(gcMaxLogKeptFiles + 1);
  EXPECT_EQ(gcMaxLogKeptFiles, LogGetKeptFiles());
  LogSetKeptFiles(3);
  std::string const filler(100, 'x');
  int const cLines = 4000;  // about six limits' worth
  for (int i = 0; i < cLines; ++i) VQ_LOG(VQLL_Notice, "-N-", "m", "f", "line %06d %s", i, filler.c_str());
  LogFlush();
  LogSetMaxSize(savedLimit);
  LogSetKeptFiles(1);

  std::vector<std::string> lines;
  for (char const* suffix : {".3", ".2", ".1", ""}) {
    SCOPED_TRACE(suffix);
    EXPECT_LE(fileSize(path + suffix), static_cast<long>(gcMinLogMaxSize));
    if (*suffix != '\0') {
      EXPECT_GT(fileSize(path + suffix), static_cast<long>(gcMinLogMaxSize) / 2);
    }
    std::vector<std::string> const part = linesOf(path + suffix);
    lines.insert(lines.end(), part.begin(), part.end());
  }
  EXPECT_EQ(-1, fileSize(path + ".4"));
  expectNewestLinesWithoutAGap(lines, cLines);
}

// A log directory others can write (the /tmp fallback) may hold a file
// planted under the log's name: only a regular file of this user with one
// name is appended to. A fifo (here with a reader, so that opening it would
// not wait), another user's file and a hard link are refused, with the
// reason, and left as they were; a character device such as /dev/null is
// taken.
TEST(Log, OnlyARegularFileOfThisUserWithOneNameIsTaken) {
  quvtest::TempDir dir;
  std::string const fifo = dir.file("fifo.log");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  int const reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string const foreign = dir.file("foreign.log");
  { std::ofstream(foreign) << "theirs\n"; }
  bool const canChown = chown(foreign.c_str(), geteuid() + 1, getegid()) == 0;
  std::string const target = dir.file("target");
  { std::ofstream(target) << "other\n"; }
  std::string const linked = dir.file("linked.log");
  ASSERT_EQ(0, link(target.c_str(), linked.c_str()));

  quvtest::LogCapture capture;
  struct Row {
    std::string path;
    char const* problem;
  } const rows[] = {
      {fifo, "is not a regular file"},
      {foreign, canChown ? "is not owned by this user" : nullptr},
      {linked, "has more than one name (a hard link)"},
  };
  for (Row const& row : rows) {
    if (row.problem == nullptr) continue;
    SCOPED_TRACE(row.path);
    char const* problem = nullptr;
    EXPECT_FALSE(LogSetFile(row.path.c_str(), &problem));
    ASSERT_NE(nullptr, problem);
    EXPECT_STREQ(row.problem, problem);
  }
  VQ_LOG(VQLL_Error, "-E-", "m", "f", "still captured");
  EXPECT_EQ(1u, capture.count({"still captured"}));
  char buffer[16];
  EXPECT_GE(0, read(reader, buffer, sizeof buffer));  // nothing was written to it
  close(reader);
  if (canChown) {
    EXPECT_EQ("theirs\n", quvtest::readFile(foreign));
  }
  EXPECT_EQ("other\n", quvtest::readFile(target));
  EXPECT_TRUE(LogSetFile("/dev/null"));
}

// Files of the directory that this process holds open after they were removed.
int removedFilesHeldIn(std::string const& dir) {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    char target[4096];
    ssize_t const length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    std::string const name(target, static_cast<std::size_t>(length));
    if (name.compare(0, dir.size(), dir) == 0 && name.find(" (deleted)") != std::string::npos) ++count;
  }
  return count;
}

TEST(Log, TheFileARotationReplacedIsLetGoAtTheNextWriteOut) {
  quvtest::TempDir dir;
  std::string const path = dir.file("q.log");
  unsigned long const savedLimit = LogGetMaxSize();
  quvtest::LogCapture code;
  ASSERT_TRUE(LogSetFile(path.c_str()));
  LogSetMaxSize(gcMinLogMaxSize);
  std::string const filler(100, 'x');
  // Past the limit three times: the second and third rotations replace a
  // kept file; only the last replaced one may still be held.
  for (int i = 0; i < 2000; ++i) VQ_LOG(VQLL_Notice, "-N-", "m", "f", "line %06d %s", i, filler.c_str());
  EXPECT_EQ(1, removedFilesHeldIn(dir.path()));
  LogFlush();
  LogSetMaxSize(savedLimit);
  EXPECT_EQ(0, removedFilesHeldIn(dir.path()));
  EXPECT_GT(fileSize(path + ".1"), static_cast<long>(gcMinLogMaxSize) / 2);
}

TEST(Log, AFifoUnderTheKeptNameDoesNotHoldUpARotation) {
  quvtest::TempDir dir;
  std::string const path = dir.file("q.log");
  ASSERT_EQ(0, mkfifo((path + ".1").c_str(), 0600));
  // In a child: a rotation that opened the fifo for reading would wait for
  // a writer for ever.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!LogSetFile(path.c_str())) _exit(2);
    LogSetMaxSize(gcMinLogMaxSize);
    std::string const filler(100, 'x');
    for (int i = 0; i < 1000; ++i) VQ_LOG(VQLL_Notice, "-N-", "m", "f", "line %06d %s", i, filler.c_str());
    LogFlush();
    _exit(0);
  }
  int status = -1;
  bool const ended = quvtest::waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat kept;
  ASSERT_EQ(0, stat((path + ".1").c_str(), &kept));
  EXPECT_TRUE(S_ISREG(kept.st_mode));
}

TEST(Log, LogFileIsNeverOpenedThroughALink) {
  quvtest::TempDir dir;
  std::string const target = dir.file("elsewhere");
  std::string const path = dir.file("q.log");
  ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
  quvtest::LogCapture capture;
  EXPECT_FALSE(LogSetFile(path.c_str()));
  VQ_LOG(VQLL_Error, "-E-", "m", "f", "still captured");
  EXPECT_EQ(1u, capture.count({"still captured"}));
  EXPECT_EQ(-1, fileSize(target));
}

TEST(Log, LinesCarryTheIdsOfTheirProcessAndThread) {
  quvtest::LogCapture log;
  VQ_LOG(VQLL_Notice, "-N-", "m", "f", "main thread");
  long otherTid = 0;
  std::thread([&otherTid] {
    otherTid = syscall(SYS_gettid);
    VQ_LOG(VQLL_Notice, "-N-", "m", "f", "other thread");
  }).join();
  pid_t child = fork();
  if (child == 0) {
    VQ_LOG(VQLL_Notice, "-N-", "m", "f", "forked child");
    LogFlush();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  std::string const self = std::to_string(getpid());
  auto main = log.matching({"main thread"});
  auto other = log.matching({"other thread"});
  auto forked = log.matching({"forked child"});
  ASSERT_EQ(1u, main.size());
  ASSERT_EQ(1u, other.size());
  ASSERT_EQ(1u, forked.size());
  EXPECT_EQ(self + ":" + std::to_string(syscall(SYS_gettid)), idsOf(main[0]));
  EXPECT_EQ(self + ":" + std::to_string(otherTid), idsOf(other[0]));
  // The child's main thread has the child's id as process and thread id.
  EXPECT_EQ(std::to_string(child) + ":" + std::to_string(child), idsOf(forked[0]));
}

// A child logs a line that stays in the stream's buffer (level 32 is not
// flushed at once) and then ends in the given way; the line must be in the file.
TEST(Log, NothingLoggedIsLostAtExitAssertionOrUncaughtException) {
  struct Case {
    char const* name;
    void (*end)();
    bool exited;
    int code;
  };
  Case const cases[] = {
      {"normal exit", [] { std::exit(0); }, true, 0},
      {"assertion", [] { VQAssertionFailed(1, "m", "f", "false"); }, true, 1},
      // Thrown on a thread of its own: the test framework catches what a test body throws.
      {"uncaught exception", [] { std::thread([] { throw std::runtime_error("nobody catches this"); }).join(); },
       false, SIGABRT},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    quvtest::TempDir dir;
    std::string const path = dir.file("q.log");
    pid_t child = fork();
    if (child == 0) {
      LogSetCode(0x3F);
      if (!LogSetFile(path.c_str())) _exit(9);
      VQ_LOG(VQLL_Notice, "-N-", "m", "f", "the last line before the end");
      c.end();
      _exit(8);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    if (c.exited) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(c.code, WEXITSTATUS(status));
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(c.code, WTERMSIG(status));
    }
    EXPECT_NE(std::string::npos, quvtest::readFile(path).find("the last line before the end"));
  }
}

}  // namespace
