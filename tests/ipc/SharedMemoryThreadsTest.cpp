// One segment used by a writing and a reading thread of one process: the
// process-shared lock and conditions hand over every message whole and in
// order (also under ThreadSanitizer).
#include <gtest/gtest.h>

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
