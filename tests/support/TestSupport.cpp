/*
 * Gives tests a temporary directory, a capture of the log, and ways to wait for a condition or
 * stop a child process. LogCapture keeps its file in a TempDir of its own; reading it back flushes
 * the log first, and matching() filters what lines() returns. stopChild polls through waitFor, and
 * the two faketime functions share one list of names.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Log.h"

namespace quvtest {

namespace {
int sRemoveEntry(char const* path, struct stat const*, int, struct FTW*) { return ::remove(path); }
}  // namespace

TempDir::TempDir() {
  char const* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/quvtest.XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  mPath = buf.data();
}

// FTW_DEPTH visits a directory after its content, as remove() takes only empty ones. FTW_PHYS
// removes symbolic links themselves instead of following them out of the tree.
TempDir::~TempDir() { nftw(mPath.c_str(), sRemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

LogCapture::LogCapture(unsigned int code) : mPath(mDir.file("log")), mSavedCode(LogGetCode()) {
  LogSetFile(mPath.c_str());
  LogSetCode(code);
}

// The log leaves the file here, before mDir is destroyed after this body and deletes it.
LogCapture::~LogCapture() {
  LogSetFile(nullptr);
  LogSetCode(mSavedCode);
}

std::vector<std::string> LogCapture::lines() const {
  LogFlush();
  std::vector<std::string> out;
  std::ifstream in(mPath);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> LogCapture::matching(std::vector<std::string> const& fragments) const {
  std::vector<std::string> out;
  for (auto const& line : lines()) {
    bool all = true;
    // An empty fragment list matches every line.
    for (auto const& f : fragments) all = all && line.find(f) != std::string::npos;
    if (all) out.push_back(line);
  }
  return out;
}

void LogCapture::clear() {
  LogFlush();
  if (truncate(mPath.c_str(), 0) != 0) throw std::runtime_error("truncate failed");
}

std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool waitFor(std::function<bool()> const& condition, std::chrono::milliseconds limit) {
  auto const deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool stopChild(pid_t pid, int limitMs) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  bool stopped = false;
  waitFor(
      [&] {
        int status = 0;
        pid_t const reported = ::waitpid(pid, &status, WUNTRACED | WNOHANG);
        stopped = reported == pid && WIFSTOPPED(status);
        // waitpid gives 0 while there is nothing to report, which keeps the polling going. An exit
        // or an error ends it at once with false, and a child that exited has then been reaped
        // here.
        return stopped || reported != 0;
      },
      limitMs);
  return stopped;
}

namespace {
std::vector<std::string> faketimeNames(pid_t pid) {
  std::string const id = std::to_string(static_cast<long>(pid));
  return {"/dev/shm/faketime_shm_" + id, "/dev/shm/sem.faketime_sem_" + id};
}
}  // namespace

std::vector<std::string> faketimeLeftovers(pid_t pid) {
  std::vector<std::string> left;
  for (std::string const& name : faketimeNames(pid))
    if (::access(name.c_str(), F_OK) == 0) left.push_back(name);
  return left;
}

void removeFaketimeLeftovers(pid_t pid) {
  for (std::string const& name : faketimeNames(pid)) ::unlink(name.c_str());
}

}  // namespace quvtest
