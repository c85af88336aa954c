// Helpers of the IPC tests: per-process keys, removal of every segment a test
// made, child processes that are always reaped, and CPU-time measurement.
#ifndef QUV_TEST_IPC_UTIL_H
#define QUV_TEST_IPC_UTIL_H

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Buffer.h"
#include "Deadline.h"
#include "Exceptions.h"
#include "Pointer.h"

namespace ipctest {

// A key of its own for each test process (tests run in parallel) and slot.
inline int key(int acSlot) { return int(0x51000000u | ((unsigned(getpid()) & 0xFFFFu) << 8) | unsigned(acSlot & 0xFF)); }

inline bool segmentExists(int acKey) { return shmget(acKey, 0, 0) >= 0; }

inline void removeSegment(int acKey) {
  int lId = shmget(acKey, 0, 0);
  if (lId >= 0) shmctl(lId, IPC_RMID, nullptr);
}

// Removes the segments under the keys when the test ends, passed or failed.
class SegmentGuard {
 public:
  explicit SegmentGuard(std::vector<int> acKeys) : mKeys(std::move(acKeys)) {
    for (int k : mKeys) removeSegment(k);
  }
  ~SegmentGuard() {
    for (int k : mKeys) removeSegment(k);
  }

 private:
  std::vector<int> mKeys;
};

// A forked child running a function; its result is the exit status (an
// exception of the family gives 100 + its code % 100, anything else 99). The
// child is killed and reaped when the object goes, whatever happened.
class Child {
 public:
  explicit Child(std::function<int()> acBody) {
    mPid = fork();
    if (mPid == 0) {
      int lRc = 99;
      try {
        lRc = acBody();
      } catch (VQCException const& e) {
        lRc = 100 + int(e.getCode() % 100);
      } catch (...) {
      }
      _exit(lRc);
    }
  }
  ~Child() {
    if (mPid > 0 && !mReaped) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  Child(Child const&) = delete;
  Child& operator=(Child const&) = delete;

  pid_t pid() const { return mPid; }

  // The exit status, or -1 when the child did not end in time (it is killed).
  int wait(int acTimeoutMs = 10000) {
    auto lEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(acTimeoutMs);
    for (;;) {
      int lStatus = 0;
      pid_t r = waitpid(mPid, &lStatus, WNOHANG);
      if (r == mPid) {
        mReaped = true;
        return WIFEXITED(lStatus) ? WEXITSTATUS(lStatus) : 200 + (WIFSIGNALED(lStatus) ? WTERMSIG(lStatus) : 0);
      }
      if (std::chrono::steady_clock::now() > lEnd) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mReaped = true;
        return -1;
      }
      usleep(5000);
    }
  }

 private:
  pid_t mPid = -1;
  bool mReaped = false;
};

// CPU seconds this process has used (user + system).
inline double cpuSeconds() {
  rusage lUsage;
  getrusage(RUSAGE_SELF, &lUsage);
  return double(lUsage.ru_utime.tv_sec + lUsage.ru_stime.tv_sec) +
         double(lUsage.ru_utime.tv_usec + lUsage.ru_stime.tv_usec) / 1e6;
}

inline double secondsSince(std::chrono::steady_clock::time_point acStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - acStart).count();
}

inline VQCPointer<VQCBuffer> buffer(std::string const& acText) {
  VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCBuffer(unsigned(acText.size()), 0), VQPST_Individual, VQPAT_New);
  if (!acText.empty()) lBuffer->copy(acText.data(), unsigned(acText.size()));
  return lBuffer;
}

inline VQCPointer<VQCBuffer> buffer(unsigned int acLength) {
  return VQCPointer<VQCBuffer>(new (std::nothrow) VQCBuffer(acLength, 0), VQPST_Individual, VQPAT_New);
}

inline std::string text(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int acCount) {
  unsigned char const* p = static_cast<VQCBuffer const&>(*acrBuffer);
  return std::string(reinterpret_cast<char const*>(p), acCount);
}

// A message of acLength bytes with a pattern that shows misplaced bytes.
inline std::string pattern(unsigned int acLength, unsigned int acSeed = 1) {
  std::string s(acLength, '\0');
  for (unsigned int i = 0; i < acLength; ++i) s[i] = char((i * 31 + acSeed * 7 + (i >> 8)) & 0xFF);
  return s;
}

// A wait clock that stands still until the test moves it; a pause moves it
// on by the pause, at once.
class DrivenClock : public VQCWaitClock {
 public:
  long long nowMs() override { return mNow.load(); }
  void sleepMs(long long acMs) override { mNow += acMs; }
  void advance(long long acMs) { mNow += acMs; }

 private:
  std::atomic<long long> mNow{1000000};
};

// Installs a wait clock for a scope.
class ScopedWaitClock {
 public:
  explicit ScopedWaitClock(VQCWaitClock& arClock) { OsSetWaitClock(&arClock); }
  ~ScopedWaitClock() { OsSetWaitClock(nullptr); }
  ScopedWaitClock(ScopedWaitClock const&) = delete;
  ScopedWaitClock& operator=(ScopedWaitClock const&) = delete;
};

}  // namespace ipctest

#endif
