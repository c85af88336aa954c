// A wait clock on real time that counts how often a wait asks it how long to
// block in the kernel: a wait that wakes without cause (a slice, a poll)
// asks again at every turn.
#ifndef QUV_TEST_COUNTING_CLOCK_H
#define QUV_TEST_COUNTING_CLOCK_H

#include <atomic>
#include <chrono>
#include <thread>

#include "Deadline.h"

namespace quvtest {

class CountingClock : public VQCWaitClock {
 public:
  long long nowMs() override { return OsMonotonicMs(); }
  void sleepMs(long long acMs) override { std::this_thread::sleep_for(std::chrono::milliseconds(acMs)); }
  long long blockMs(long long acLeftMs) override {
    ++mBlocks;
    return acLeftMs;
  }
  bool driven() const override { return false; }
  int blocks() const { return mBlocks.load(); }

 private:
  std::atomic<int> mBlocks{0};
};

// Installs a wait clock for a scope.
class ScopedClock {
 public:
  explicit ScopedClock(VQCWaitClock& arClock) { OsSetWaitClock(&arClock); }
  ~ScopedClock() { OsSetWaitClock(nullptr); }
  ScopedClock(ScopedClock const&) = delete;
  ScopedClock& operator=(ScopedClock const&) = delete;
};

}  // namespace quvtest

#endif
