// The shared-memory channel between processes: real System V segments, the
// peer in a forked child.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "IpcTestUtil.h"
#include "OsSharedMemory.h"
#include "SharedMemoryReaderClient.h"
#include "SharedMemoryReaderServer.h"
#include "SharedMemoryWriterClient.h"
#include "SharedMemoryWriterServer.h"
#include "TestSupport.h"

using namespace ipctest;

namespace {

VQShmDesc desc(int acKey, uint16_t acSize = 2048, unsigned int acTimeoutMs = VQShmDesc::cDefaultTimeoutMs) {
  VQShmDesc d;
  d.mKey = acKey;
  d.mSize = acSize;
  d.mTimeoutMs = acTimeoutMs;
  return d;
}

void writeText(VQShmDesc& d, std::string const& s) {
  unsigned int lCount = 0;
  OsSharedMemoryWrite(d, reinterpret_cast<unsigned char const*>(s.data()), unsigned(s.size()), lCount);
  if (lCount != s.size()) throw VQCWriteFailedEx("short write", 1);
}

std::string readText(VQShmDesc& d, unsigned int acMax = 2048) {
  std::string s(acMax, '\0');
  unsigned int lCount = 0;
  OsSharedMemoryRead(d, reinterpret_cast<unsigned char*>(&s[0]), acMax, lCount);
  s.resize(lCount);
  return s;
}

bool ipcsListsKey(int acKey) {
  char lKey[16];
  snprintf(lKey, sizeof lKey, "0x%08x", unsigned(acKey));
  FILE* p = popen("ipcs -m 2>/dev/null", "r");
  if (p == nullptr) return false;
  std::string lOut;
  char lLine[512];
  while (fgets(lLine, sizeof lLine, p)) lOut += lLine;
  pclose(p);
  return lOut.find(lKey) != std::string::npos;
}

}  // namespace

// Messages of 100, 2048 and 0 bytes written by the client in a child arrive as
// three reads of exactly those messages; the read leaves the buffer's length
// alone; after both sides close, ipcs lists nothing under the key.
TEST(SharedMemory, EachWriteIsOneReadAcrossProcesses) {
  int k = key(1);
  SegmentGuard guard({k});
  std::string const a = pattern(100, 1), b = pattern(2048, 2);
  {
    VQCSharedMemoryReaderServer server(k, 2048);
    server.create();
    server.open();
    Child child([&] {
      VQCSharedMemoryWriterClient client(k, 2048);
      client.open();
      client.connect();
      unsigned int c = 0;
      client.write(buffer(a), c);
      if (c != 100) return 1;
      client.write(buffer(b), c);
      client.write(buffer(std::string()), c);
      if (c != 0) return 2;
      client.close();
      return 0;
    });
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
      server.waitForActivity(5);
      VQCPointer<VQCBuffer> in = buffer(2048);
      unsigned int c = 12345;
      server.read(in, c);
      EXPECT_EQ(2048u, in->getLength());
      got.push_back(text(in, c));
    }
    EXPECT_EQ(0, child.wait());
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(a, got[0]);
    EXPECT_EQ(b, got[1]);
    EXPECT_EQ("", got[2]);
    EXPECT_TRUE(segmentExists(k));
    server.close();
    server.destroy();
  }
  EXPECT_FALSE(segmentExists(k));
  EXPECT_FALSE(ipcsListsKey(k));
}

// While the slot is full a second write waits; it goes through as soon as the
// reader in the child takes the first message, and a third one that nobody
// takes times out with VQCTimeOutEx after the write time-out.
TEST(SharedMemory, WriterWaitsWhileFullAndTimesOut) {
  int k = key(2);
  SegmentGuard guard({k});
  VQShmDesc server = desc(k, 2048, 3000);
  OsSharedMemoryOpen(server, VQCM_Server);
  writeText(server, "first");
  int lSync[2];
  ASSERT_EQ(0, pipe(lSync));
  Child child([&] {
    VQShmDesc client = desc(k);
    OsSharedMemoryOpen(client, VQCM_Client);
    char go;
    if (::read(lSync[0], &go, 1) != 1) return 3;
    usleep(300000);
    if (readText(client) != "first") return 1;
    OsSharedMemoryWaitForActivity(client, 5);
    if (readText(client) != "second") return 2;
    OsSharedMemoryClose(client, VQCM_Client);
    return 0;
  });
  ASSERT_EQ(1, ::write(lSync[1], "g", 1));
  auto start = std::chrono::steady_clock::now();
  writeText(server, "second");  // waits for the child's first read
  EXPECT_GE(secondsSince(start), 0.25);
  EXPECT_EQ(0, child.wait());
  close(lSync[0]);
  close(lSync[1]);

  // Nobody reads any more: the slot stays full.
  server.mTimeoutMs = 400;
  writeText(server, "third");
  start = std::chrono::steady_clock::now();
  double cpu = cpuSeconds();
  EXPECT_THROW(writeText(server, "fourth"), VQCTimeOutEx);
  EXPECT_GE(secondsSince(start), 0.35);
  EXPECT_LT(cpuSeconds() - cpu, 0.2);
  EXPECT_EQ("third", readText(server));
  OsSharedMemoryClose(server, VQCM_Server);
}

// waitForActivity gives VQCTimeOutEx when nothing comes, without spinning; the
// caller may wait again and then gets the message the child writes.
TEST(SharedMemory, WaitForActivityTimesOutAndCanWaitAgain) {
  int k = key(3);
  SegmentGuard guard({k});
  VQCSharedMemoryReaderServer server(k, 2048);
  server.open();
  auto start = std::chrono::steady_clock::now();
  double cpu = cpuSeconds();
  EXPECT_THROW(server.waitForActivity(1), VQCTimeOutEx);
  EXPECT_GE(secondsSince(start), 0.95);
  EXPECT_LT(secondsSince(start), 3.0);
  EXPECT_LT(cpuSeconds() - cpu, 0.2);

  Child child([&] {
    VQCSharedMemoryWriterClient client(k, 2048);
    client.open();
    client.connect();
    usleep(200000);
    unsigned int c = 0;
    client.write(buffer("late"), c);
    client.close();
    return 0;
  });
  server.waitForActivity(5);
  VQCPointer<VQCBuffer> in = buffer(64);
  unsigned int c = 0;
  server.read(in, c);
  EXPECT_EQ("late", text(in, c));
  EXPECT_EQ(0, child.wait());
  server.close();
}

// A segment that a crashed server left behind is removed and made anew; one
// that a running process still holds, or that belongs to another user, is
// refused with a message that says why.
TEST(SharedMemory, StaleSegmentIsRecoveredOthersAreRefused) {
  int k = key(4);
  SegmentGuard guard({k});
  quvtest::LogCapture log;

  Child crashed([&] {
    VQShmDesc d = desc(k);
    OsSharedMemoryOpen(d, VQCM_Server);
    return 0;  // ends without closing: the segment stays
  });
  ASSERT_EQ(0, crashed.wait());
  int lStaleId = shmget(k, 0, 0);
  ASSERT_GE(lStaleId, 0);

  VQShmDesc server = desc(k);
  OsSharedMemoryOpen(server, VQCM_Server);
  EXPECT_NE(lStaleId, server.mShmId);
  EXPECT_EQ(1u, log.count({"-W-", "Removing the stale shared-memory segment"}));
  shmid_ds info;
  ASSERT_EQ(0, shmctl(server.mShmId, IPC_STAT, &info));
  EXPECT_EQ(0600u, info.shm_perm.mode & 0777u);
  EXPECT_EQ(geteuid(), info.shm_perm.uid);
  writeText(server, "works");
  EXPECT_EQ("works", readText(server));

  // A second server while this one runs: refused, and the segment survives.
  Child second([&] {
    VQShmDesc d = desc(k);
    try {
      OsSharedMemoryOpen(d, VQCM_Server);
    } catch (VQCOpenFailedEx const& e) {
      return std::string(e.what()).find("in use by running process") != std::string::npos ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(0, second.wait());
  EXPECT_EQ(server.mShmId, shmget(k, 0, 0));
  OsSharedMemoryClose(server, VQCM_Server);
  EXPECT_FALSE(segmentExists(k));

  // Another user's segment: neither side touches it.
  int lForeign = shmget(k, 4096, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(lForeign, 0);
  ASSERT_EQ(0, shmctl(lForeign, IPC_STAT, &info));
  info.shm_perm.uid = 54321;
  ASSERT_EQ(0, shmctl(lForeign, IPC_SET, &info));
  for (VQEConnectionMode mode : {VQCM_Server, VQCM_Client}) {
    VQShmDesc d = desc(k);
    try {
      OsSharedMemoryOpen(d, mode);
      ADD_FAILURE() << "another user's segment was accepted";
      OsSharedMemoryClose(d, VQCM_Client);
    } catch (VQCOpenFailedEx const& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("belongs to uid 54321")) << e.what();
      EXPECT_EQ(326u, e.getCode());
    }
  }
  // A user who may not even look at it (mode 0600) is told whose it is too.
  if (geteuid() == 0) {
    Child lOtherUser([&] {
      if (setuid(1) != 0) return 3;
      VQShmDesc d = desc(k);
      try {
        OsSharedMemoryOpen(d, VQCM_Server);
      } catch (VQCOpenFailedEx const& e) {
        return std::string(e.what()).find("belongs to uid 54321, not to this user") != std::string::npos ? 0 : 2;
      }
      return 1;
    });
    EXPECT_EQ(0, lOtherUser.wait());
  }
  EXPECT_EQ(lForeign, shmget(k, 0, 0));
}

// Sizes that cannot be carried are errors, never truncations.
TEST(SharedMemory, OversizedMessagesAndSizesAreRefused) {
  int k = key(5);
  SegmentGuard guard({k});
  EXPECT_THROW(VQCSharedMemoryReaderServer(k, 70000), VQCInvalidEx);
  EXPECT_THROW(VQCSharedMemoryWriterClient(k, 65536), VQCInvalidEx);
  EXPECT_FALSE(segmentExists(k));

  VQCSharedMemoryWriterServer server(k, 2048);
  server.open();
  VQCSharedMemoryReaderClient client(k, 2048);
  client.open();
  client.connect();
  unsigned int c = 77;
  EXPECT_THROW(server.write(buffer(pattern(2049)), c), VQCWriteFailedEx);
  EXPECT_THROW(client.waitForActivity(0), VQCTimeOutEx);  // nothing was written

  // A message longer than the reader's buffer is reported, not cut, and it
  // does not block the channel.
  server.write(buffer(pattern(100)), c);
  VQCPointer<VQCBuffer> small = buffer(50);
  EXPECT_THROW(client.read(small, c), VQCReadFailedEx);
  server.write(buffer("next"), c);
  client.waitForActivity(1);
  VQCPointer<VQCBuffer> in = buffer(2048);
  client.read(in, c);
  EXPECT_EQ("next", text(in, c));

  // A client that expects another message size is refused.
  VQCSharedMemoryReaderClient other(k, 1024);
  EXPECT_THROW(other.open(), VQCOpenFailedEx);
  client.close();
  server.close();
  EXPECT_FALSE(segmentExists(k));
}

// The payload size this side opened with bounds every copy: a peer that
// overwrites the size or the length in the segment's header (docs/ipc.md)
// cannot make a write or a read run past the end of the segment.
TEST(SharedMemory, CorruptHeaderCannotWidenTheSlot) {
  int k = key(7);
  SegmentGuard guard({k});
  VQShmDesc server = desc(k, 64, 200);
  OsSharedMemoryOpen(server, VQCM_Server);
  uint32_t* lpWords = static_cast<uint32_t*>(server.mpAddress);
  lpWords[2] = 0xFFFFFFFFu;  // the payload size
  std::string lBig(60000, 'x');
  unsigned int c = 0;
  EXPECT_THROW(OsSharedMemoryWrite(server, reinterpret_cast<unsigned char const*>(lBig.data()), 60000, c),
               VQCWriteFailedEx);
  writeText(server, std::string(64, 'y'));
  lpWords[3] = 60000;  // the message length
  EXPECT_EQ(std::string(64, 'y'), readText(server, 65536));
  OsSharedMemoryClose(server, VQCM_Server);
  EXPECT_FALSE(segmentExists(k));
}

// A client without a server fails at once with a clear error.
TEST(SharedMemory, ClientWithoutServerFailsToOpen) {
  int k = key(6);
  SegmentGuard guard({k});
  VQCSharedMemoryWriterClient client(k, 2048);
  try {
    client.open();
    FAIL() << "opened a segment nobody created";
  } catch (VQCOpenFailedEx const& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("has not created it")) << e.what();
  }
  unsigned int c = 0;
  EXPECT_THROW(client.write(buffer("x"), c), VQCWriteFailedEx);
  client.close();  // closing what is not open does nothing
  EXPECT_FALSE(segmentExists(k));
}

// A server that goes away (closing, which removes its segment, or dying, so
// that the next server removes the segment as stale) and starts again under
// the same keys: a client that stayed attached follows it to the new segments.
// While no new server is there, a client write fails (nothing reported as
// written) and a wait or read times out within its time, without spinning;
// once it is back, requests and replies go through whole.
TEST(SharedMemory, ClientFollowsServerMadeAnew) {
  for (bool lDied : {false, true}) {
    SCOPED_TRACE(lDied ? "the server died" : "the server closed");
    int kReq = key(lDied ? 10 : 8), kResp = key(lDied ? 11 : 9);
    SegmentGuard guard({kReq, kResp});
    quvtest::LogCapture log;
    VQShmDesc oldReq = desc(kReq), oldResp = desc(kResp);
    if (lDied) {
      Child crashed([&] {
        OsSharedMemoryOpen(oldReq, VQCM_Server);
        OsSharedMemoryOpen(oldResp, VQCM_Server);
        return 0;  // ends without closing: the segments stay
      });
      ASSERT_EQ(0, crashed.wait());
    } else {
      OsSharedMemoryOpen(oldReq, VQCM_Server);
      OsSharedMemoryOpen(oldResp, VQCM_Server);
    }
    VQShmDesc reqClient = desc(kReq), respClient = desc(kResp, 2048, 400);
    OsSharedMemoryOpen(reqClient, VQCM_Client);
    OsSharedMemoryOpen(respClient, VQCM_Client);
    int lOldReqId = reqClient.mShmId;

    if (!lDied) {
      OsSharedMemoryClose(oldReq, VQCM_Server);
      OsSharedMemoryClose(oldResp, VQCM_Server);
      EXPECT_FALSE(segmentExists(kReq));
      auto start = std::chrono::steady_clock::now();
      double cpu = cpuSeconds();
      EXPECT_THROW(writeText(reqClient, "lost"), VQCWriteFailedEx);
      EXPECT_LT(secondsSince(start), 0.5);
      start = std::chrono::steady_clock::now();
      EXPECT_THROW(OsSharedMemoryWaitForActivity(respClient, 1), VQCTimeOutEx);
      EXPECT_GE(secondsSince(start), 0.95);
      EXPECT_LT(secondsSince(start), 2.0);
      start = std::chrono::steady_clock::now();
      EXPECT_THROW(readText(respClient), VQCTimeOutEx);
      EXPECT_GE(secondsSince(start), 0.35);
      EXPECT_LT(secondsSince(start), 1.5);
      EXPECT_LT(cpuSeconds() - cpu, 0.3);
      EXPECT_EQ(lOldReqId, reqClient.mShmId);  // still usable, still open
    }

    VQShmDesc newReq = desc(kReq), newResp = desc(kResp);
    OsSharedMemoryOpen(newReq, VQCM_Server);
    OsSharedMemoryOpen(newResp, VQCM_Server);
    EXPECT_EQ(lDied ? 2u : 0u, log.count({"-W-", "Removing the stale shared-memory segment"}));

    std::string const lRequest = pattern(2048, 3);
    writeText(reqClient, lRequest);
    EXPECT_EQ(newReq.mShmId, reqClient.mShmId);
    OsSharedMemoryWaitForActivity(newReq, 5);
    EXPECT_EQ(lRequest, readText(newReq));
    writeText(newResp, "reply");
    OsSharedMemoryWaitForActivity(respClient, 5);
    EXPECT_EQ("reply", readText(respClient));
    EXPECT_EQ(newResp.mShmId, respClient.mShmId);
    EXPECT_EQ(2u, log.count({"-N-", "was removed and made anew by the server; attached to the new one"}));

    // The removed segments went when the client left them.
    shmid_ds info;
    EXPECT_NE(0, shmctl(lOldReqId, IPC_STAT, &info));
    OsSharedMemoryClose(reqClient, VQCM_Client);
    OsSharedMemoryClose(respClient, VQCM_Client);
    OsSharedMemoryClose(newReq, VQCM_Server);
    OsSharedMemoryClose(newResp, VQCM_Server);
    EXPECT_FALSE(segmentExists(kReq));
    EXPECT_FALSE(segmentExists(kResp));
    EXPECT_FALSE(ipcsListsKey(kReq));
  }
}

// A client whose server is still there stays on its segment.
TEST(SharedMemory, ClientOfLiveServerStaysPut) {
  int k = key(12);
  SegmentGuard guard({k});
  quvtest::LogCapture log;
  VQShmDesc server = desc(k), client = desc(k);
  OsSharedMemoryOpen(server, VQCM_Server);
  OsSharedMemoryOpen(client, VQCM_Client);
  void* lpAddress = client.mpAddress;
  for (int i = 0; i < 3; ++i) {
    writeText(client, "ping");
    EXPECT_EQ("ping", readText(server));
  }
  EXPECT_EQ(lpAddress, client.mpAddress);
  EXPECT_EQ(0u, log.count({"made anew"}));
  OsSharedMemoryClose(client, VQCM_Client);
  OsSharedMemoryClose(server, VQCM_Server);
}
