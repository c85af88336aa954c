// Helpers shared by the tests: a private temporary directory and a capture of
// the log into a file that the test reads back.
#ifndef QUV_TEST_SUPPORT_H
#define QUV_TEST_SUPPORT_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quvtest {

// A fresh directory under TMPDIR (or /tmp), removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;
  std::string const& path() const { return mPath; }
  std::string file(std::string const& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// While alive, the log goes to a file of its own with every level enabled.
class LogCapture {
 public:
  explicit LogCapture(unsigned int code = 255);
  ~LogCapture();
  // Every line written so far.
  std::vector<std::string> lines() const;
  // Lines that contain every one of the given fragments.
  std::vector<std::string> matching(std::vector<std::string> const& fragments) const;
  size_t count(std::vector<std::string> const& fragments) const { return matching(fragments).size(); }
  void clear();

 private:
  TempDir mDir;
  std::string mPath;
  unsigned int mSavedCode;
};

std::string readFile(std::string const& path);

// Polls the condition every 10 ms until it holds (true) or the time is up
// (false); the condition is always looked at once after the last pause.
bool waitFor(std::function<bool()> const& condition, std::chrono::milliseconds limit);
inline bool waitFor(std::function<bool()> const& condition, int limitMs) {
  return waitFor(condition, std::chrono::milliseconds(limitMs));
}

// The number of lines of the text that begin with the prefix.
inline size_t countLines(std::string const& acrText, std::string const& acrPrefix) {
  size_t lCount = 0;
  size_t lPos = 0;
  while (lPos < acrText.size()) {
    size_t lEnd = acrText.find('\n', lPos);
    if (lEnd == std::string::npos) lEnd = acrText.size();
    if (acrText.compare(lPos, acrPrefix.size(), acrPrefix) == 0) ++lCount;
    lPos = lEnd + 1;
  }
  return lCount;
}

// Stops a child process with SIGSTOP and waits until the stop has taken hold:
// the signal stops a multi-threaded process only once each of its threads has
// been scheduled, and until then the others run on. False when the child did
// not report itself stopped within limitMs.
bool stopChild(pid_t pid, int limitMs = 20000);

// libfaketime keeps its shared clock in /dev/shm under names made of the pid
// of the process that first loads it ("faketime_shm_<pid>" and
// "sem.faketime_sem_<pid>") and removes them only when that same program
// image exits normally. A daemon started under it through unshare and sh,
// which exec into it, or ended by a signal, never does: whoever started it
// removes them once it has been reaped. The names left for a pid:
std::vector<std::string> faketimeLeftovers(pid_t pid);
// Removes them; for a process that has ended and been reaped.
void removeFaketimeLeftovers(pid_t pid);

}  // namespace quvtest

#endif
