// One segment used by a writing and a reading thread of one process: the
// process-shared lock and conditions hand over every message whole and in
// order (also under ThreadSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "IpcTestUtil.h"
#include "OsSharedMemory.h"

using namespace ipctest;

TEST(SharedMemoryThreads, ThreadsHandOverEveryMessageInOrder) {
  int k = key(40);
  SegmentGuard guard({k});
  VQShmDesc server;
  server.mKey = k;
  server.mSize = 256;
  OsSharedMemoryOpen(server, VQCM_Server);
  VQShmDesc client;
  client.mKey = k;
  client.mSize = 256;
  OsSharedMemoryOpen(client, VQCM_Client);
  constexpr unsigned int cCount = 2000;
  std::thread writer([&] {
    for (unsigned int i = 0; i < cCount; ++i) {
      std::string m = pattern(i % 257, i);
      unsigned int c = 0;
      OsSharedMemoryWrite(client, reinterpret_cast<unsigned char const*>(m.data()), unsigned(m.size()), c);
    }
  });
  unsigned int bad = 0;
  for (unsigned int i = 0; i < cCount; ++i) {
    OsSharedMemoryWaitForActivity(server, 5);
    unsigned char in[256];
    unsigned int c = 0;
    OsSharedMemoryRead(server, in, sizeof in, c);
    if (std::string(reinterpret_cast<char*>(in), c) != pattern(i % 257, i)) ++bad;
  }
  writer.join();
  EXPECT_EQ(0u, bad);
  OsSharedMemoryClose(client, VQCM_Client);
  OsSharedMemoryClose(server, VQCM_Server);
  EXPECT_FALSE(segmentExists(k));
}

// A request and answer hand-off over two segments, each side asleep in its
// read while the other works: the wake-up is made only for a counted sleeper,
// and a lost one would cost the sleeper a whole 100 ms slice. A thousand
// round trips stay far below what even one lost wake-up in four would cost.
TEST(SharedMemoryThreads, EveryRoundTripWakesTheSleepingSide) {
  int const k1 = key(41), k2 = key(42);
  SegmentGuard guard({k1, k2});
  VQShmDesc requests, answers, requestsIn, answersOut;
  for (VQShmDesc* d : {&requests, &requestsIn}) {
    d->mKey = k1;
    d->mSize = 64;
  }
  for (VQShmDesc* d : {&answers, &answersOut}) {
    d->mKey = k2;
    d->mSize = 64;
  }
  OsSharedMemoryOpen(requestsIn, VQCM_Server);
  OsSharedMemoryOpen(answersOut, VQCM_Server);
  OsSharedMemoryOpen(requests, VQCM_Client);
  OsSharedMemoryOpen(answers, VQCM_Client);
  constexpr unsigned int cCount = 1000;
  std::thread server([&] {
    for (unsigned int i = 0; i < cCount; ++i) {
      unsigned char in[64];
      unsigned int c = 0;
      OsSharedMemoryRead(requestsIn, in, sizeof in, c);
      OsSharedMemoryWrite(answersOut, in, c, c);
    }
  });
  unsigned int bad = 0;
  auto const lStart = std::chrono::steady_clock::now();
  for (unsigned int i = 0; i < cCount; ++i) {
    std::string m = pattern(1 + i % 63, i);
    unsigned int c = 0;
    OsSharedMemoryWrite(requests, reinterpret_cast<unsigned char const*>(m.data()), unsigned(m.size()), c);
    unsigned char in[64];
    OsSharedMemoryRead(answers, in, sizeof in, c);
    if (std::string(reinterpret_cast<char*>(in), c) != m) ++bad;
  }
  auto const lTook = std::chrono::steady_clock::now() - lStart;
  server.join();
  EXPECT_EQ(0u, bad);
  EXPECT_LT(lTook, std::chrono::milliseconds(cCount * 100 / 4));
  OsSharedMemoryClose(requests, VQCM_Client);
  OsSharedMemoryClose(answers, VQCM_Client);
  OsSharedMemoryClose(requestsIn, VQCM_Server);
  OsSharedMemoryClose(answersOut, VQCM_Server);
}
