#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <type_traits>
#include <vector>

#include "SynchBoolState.h"
#include "SynchQueue.h"

namespace {

struct Item : VQCQueueable {
  Item(int p, int s) : producer(p), sequence(s) {}
  int producer;
  int sequence;
  std::atomic<bool> alive{true};
  ~Item() override { alive = false; }
};

// Both forms of front() hand out a pointer of the caller's own, not a reference
// into the queue that another thread's dequeue could pull away.
static_assert(std::is_same<decltype(std::declval<VQCSynchQueue&>().front()), VQCPointer<VQCQueueable>>::value,
              "front() returns a copy");
static_assert(std::is_same<decltype(std::declval<VQCSynchQueue const&>().front()), VQCPointer<VQCQueueable>>::value,
              "front() const returns a copy");

Item& asItem(VQCPointer<VQCQueueable> const& p) { return dynamic_cast<Item&>(*p); }

// Several producers and consumers: every element arrives exactly once, and the
// elements of one producer leave in the order they went in.
TEST(SynchQueueThreads, ProducersAndConsumersKeepOrder) {
  constexpr int cProducers = 3;
  constexpr int cConsumers = 3;
  constexpr int cPerProducer = 2000;
  VQCSynchQueue q;
  std::atomic<int> taken{0};
  std::vector<std::vector<std::vector<int>>> seen(cConsumers, std::vector<std::vector<int>>(cProducers));

  std::vector<std::thread> threads;
  for (int c = 0; c < cConsumers; ++c) {
    threads.emplace_back([&, c] {
      while (taken.load() < cProducers * cPerProducer) {
        try {
          VQCPointer<VQCQueueable> p = q.dequeue();
          Item& item = asItem(p);
          seen[c][item.producer].push_back(item.sequence);
          ++taken;
        } catch (VQCNotFoundEx const&) {
          std::this_thread::yield();
        }
      }
    });
  }
  for (int p = 0; p < cProducers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < cPerProducer; ++i) q.enqueue(VQCPointer<VQCQueueable>(new Item(p, i)));
    });
  }
  for (auto& t : threads) t.join();

  EXPECT_TRUE(q.isEmpty());
  for (int p = 0; p < cProducers; ++p) {
    std::vector<int> all;
    for (int c = 0; c < cConsumers; ++c) {
      // One consumer sees one producer's elements in increasing order.
      for (size_t k = 1; k < seen[c][p].size(); ++k) ASSERT_LT(seen[c][p][k - 1], seen[c][p][k]);
      all.insert(all.end(), seen[c][p].begin(), seen[c][p].end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(static_cast<size_t>(cPerProducer), all.size());
    for (int i = 0; i < cPerProducer; ++i) ASSERT_EQ(i, all[i]);
  }
}

// One producer, one consumer: the consumer sees exactly the producer's order.
TEST(SynchQueueThreads, SingleProducerOrderIsExact) {
  constexpr int cCount = 5000;
  VQCSynchQueue q;
  std::thread producer([&] {
    for (int i = 0; i < cCount; ++i) q.enqueue(VQCPointer<VQCQueueable>(new Item(0, i)));
  });
  int expected = 0;
  while (expected < cCount) {
    try {
      ASSERT_EQ(expected, asItem(q.dequeue()).sequence);
      ++expected;
    } catch (VQCNotFoundEx const&) {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_EQ(0u, q.size());
}

// After "Not Found" the queue is unlocked: an enqueue from another thread
// completes (bounded wait, so a leaked lock fails the test instead of hanging).
TEST(SynchQueueThreads, EnqueueAfterEmptyDequeueDoesNotBlock) {
  VQCSynchQueue q;
  EXPECT_THROW(q.dequeue(), VQCNotFoundEx);
  EXPECT_THROW(q.front(), VQCNotFoundEx);
  auto done = std::async(std::launch::async, [&] { q.enqueue(VQCPointer<VQCQueueable>(new Item(1, 1))); });
  ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(10)));
  done.get();
  EXPECT_EQ(1u, q.size());
}

// front() hands out a share of its own: the element stays alive and readable
// after another thread has taken it out and dropped it.
TEST(SynchQueueThreads, FrontCopySurvivesDequeueByAnotherThread) {
  VQCSynchQueue q;
  q.enqueue(VQCPointer<VQCQueueable>(new Item(0, 42)));
  VQCPointer<VQCQueueable> front = q.front();
  std::thread other([&] { VQCPointer<VQCQueueable> gone = q.dequeue(); });
  other.join();
  EXPECT_TRUE(q.isEmpty());
  Item& item = asItem(front);
  EXPECT_TRUE(item.alive);
  EXPECT_EQ(42, item.sequence);
  EXPECT_EQ(1u, front.useCount());
}

// Readers of front() race with consumers; every copy handed out stays valid.
TEST(SynchQueueThreads, FrontRacesWithDequeue) {
  constexpr int cCount = 3000;
  VQCSynchQueue q;
  for (int i = 0; i < cCount; ++i) q.enqueue(VQCPointer<VQCQueueable>(new Item(0, i)));
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    int last = -1;
    while (!stop) {
      try {
        VQCPointer<VQCQueueable> p = q.front();
        int s = asItem(p).sequence;
        EXPECT_TRUE(asItem(p).alive);
        EXPECT_GE(s, last);
        last = s;
      } catch (VQCNotFoundEx const&) {
      }
    }
  });
  for (int i = 0; i < cCount; ++i) EXPECT_EQ(i, asItem(q.dequeue()).sequence);
  stop = true;
  reader.join();
}

// The flag guarded by its own mutex under the lock / get / set / unlock pattern:
// exactly one of many contenders claims it.
TEST(SynchBoolStateThreads, OneClaimantWins) {
  for (int round = 0; round < 50; ++round) {
    VQCSynchBoolState flag;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        flag.lock();
        if (!flag.get()) {
          flag.set();
          ++winners;
        }
        flag.unlock();
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, winners.load());
    flag.lock();
    EXPECT_TRUE(flag.get());
    flag.clear();
    EXPECT_FALSE(flag.get());
    flag.unlock();
  }
}

}  // namespace
