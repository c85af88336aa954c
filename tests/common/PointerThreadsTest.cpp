#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Pointer.h"

namespace {

struct Counted {
  ~Counted() { ++released; }
  static std::atomic<int> released;
};
std::atomic<int> Counted::released{0};

// Holders on many threads copy and drop shares of one object; exactly one
// release happens, after the last share is gone.
TEST(PointerThreads, SharedAcrossThreadsReleasedExactlyOnce) {
  for (int round = 0; round < 50; ++round) {
    Counted::released = 0;
    {
      VQCPointer<Counted> shared(new Counted);
      std::atomic<bool> go{false};
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t) {
        VQCPointer<Counted> mine(shared);
        threads.emplace_back([mine, &go]() mutable {
          while (!go) std::this_thread::yield();
          for (int i = 0; i < 2000; ++i) {
            VQCPointer<Counted> copy(mine);
            VQCPointer<Counted> other;
            other = copy;
          }
        });
      }
      go = true;
      for (auto& t : threads) t.join();
      EXPECT_EQ(0, Counted::released.load());
    }
    EXPECT_EQ(1, Counted::released.load());
  }
}

// The last holders are on different threads: whichever drops last releases.
TEST(PointerThreads, LastReleaseOnAnyThread) {
  for (int round = 0; round < 200; ++round) {
    Counted::released = 0;
    std::vector<std::thread> threads;
    {
      VQCPointer<Counted> shared(new Counted);
      for (int t = 0; t < 3; ++t) threads.emplace_back([copy = shared]() mutable { VQCPointer<Counted> drop(copy); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, Counted::released.load());
  }
}

}  // namespace
