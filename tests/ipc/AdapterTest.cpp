// The adapters: trace lines of the named-pipe adapters, pass-through of the
// shared-memory adapters, and what construction and destruction leave alone.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "IpcTestUtil.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterClient.h"
#include "NamedPipeWriterServer.h"
#include "SharedMemoryReaderClient.h"
#include "SharedMemoryReaderServer.h"
#include "SharedMemoryWriterClient.h"
#include "SharedMemoryWriterServer.h"
#include "TestSupport.h"

using namespace ipctest;

namespace {

// The method and text of each trace line, in order.
std::vector<std::string> traces(quvtest::LogCapture const& log) {
  std::vector<std::string> out;
  for (auto const& line : log.lines()) {
    if (line.find("-T-") == std::string::npos) continue;
    auto tag = line.find("-T- ");
    std::string rest = line.substr(tag + 4);
    auto sp = rest.find(' ');
    std::string method = rest.substr(0, sp);
    std::string after = rest.substr(sp + 1);
    auto sp2 = after.find(' ');
    std::string file = after.substr(0, after.find(':'));
    out.push_back(method + " " + file + " " + after.substr(sp2 + 1));
  }
  return out;
}

template <class Adapter>
void expectTraceOrder(std::string const& name) {
  quvtest::TempDir dir;
  quvtest::LogCapture log;
  {
    Adapter adapter(dir.file("x.fifo").c_str(), 2);
    std::vector<std::string> const built = {
        name + " backend/os/common/include/" + name.substr(3) + " Entered",
        "VQCNamedPipe backend/os/common/include/NamedPipe Entered",
        "VQCNamedPipe backend/os/common/include/NamedPipe Left",
        name + " backend/os/common/include/" + name.substr(3) + " Left"};
    EXPECT_EQ(built, traces(log));
    log.clear();
  }
  std::vector<std::string> const gone = {"~" + name + " backend/os/common/include/" + name.substr(3) + " Entered",
                                         "~" + name + " backend/os/common/include/" + name.substr(3) + " Left"};
  EXPECT_EQ(gone, traces(log));
  struct stat st;
  EXPECT_NE(0, lstat(dir.file("x.fifo").c_str(), &st));  // building made no fifo
}

}  // namespace

TEST(Adapters, NamedPipeAdaptersTraceConstructionAndDestructionInOrder) {
  expectTraceOrder<VQCNamedPipeReaderServer>("VQCNamedPipeReaderServer");
  expectTraceOrder<VQCNamedPipeWriterServer>("VQCNamedPipeWriterServer");
  expectTraceOrder<VQCNamedPipeReaderClient>("VQCNamedPipeReaderClient");
  expectTraceOrder<VQCNamedPipeWriterClient>("VQCNamedPipeWriterClient");
}

// Deleting a server adapter neither closes nor destroys: the fifo stays, and
// the segment stays until someone closes it.
TEST(Adapters, DestructionLeavesTheChannel) {
  quvtest::TempDir dir;
  std::string path = dir.file("keep.fifo");
  {
    VQCServer* server = new VQCNamedPipeReaderServer(path.c_str(), 2);
    server->create();  // through the side interface
    dynamic_cast<VQCNamedPipeReaderServer*>(server)->open();
    delete server;
  }
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  {
    VQCNamedPipeReaderServer again(path.c_str(), 2);
    VQCServer& side = again;
    side.destroy();
  }
  EXPECT_NE(0, lstat(path.c_str(), &st));

  int k = key(30);
  SegmentGuard guard({k});
  quvtest::LogCapture log;
  {
    VQCSharedMemoryWriterServer server(k, 2048);
    server.create();  // does nothing for shared memory
    EXPECT_FALSE(segmentExists(k));
    server.open();
    server.destroy();
    server.accept();
    EXPECT_TRUE(segmentExists(k));
    VQCSharedMemoryReaderClient client(k, 2048);
    VQCClient& side = client;
    side.connect();  // does nothing either
  }
  EXPECT_TRUE(segmentExists(k));
  EXPECT_TRUE(traces(log).empty());  // shared-memory adapters log nothing
}

// The shared-memory adapters hand the buffer's length and the count through
// unchanged: a 4-byte buffer offers 4 bytes and keeps its length whatever the
// count; an empty buffer writes an empty message.
TEST(Adapters, SharedMemoryAdaptersPassLengthAndCountThrough) {
  int k = key(31);
  SegmentGuard guard({k});
  VQCSharedMemoryReaderServer server(k, 2048);
  server.open();
  VQCSharedMemoryWriterClient client(k, 2048);
  client.open();
  client.connect();
  unsigned int c = 99;
  client.write(buffer("abc"), c);
  EXPECT_EQ(3u, c);
  VQCPointer<VQCBuffer> four = buffer(4);
  server.read(four, c);
  EXPECT_EQ(3u, c);
  EXPECT_EQ(4u, four->getLength());
  EXPECT_EQ("abc", text(four, 3));

  client.write(buffer("abcde"), c);
  EXPECT_THROW(server.read(four, c), VQCReadFailedEx);  // 5 bytes do not fit the 4 offered

  c = 99;
  client.write(buffer(0u), c);
  EXPECT_EQ(0u, c);
  server.waitForActivity(1);
  c = 99;
  server.read(four, c);
  EXPECT_EQ(0u, c);
  EXPECT_EQ(4u, four->getLength());
  client.close();
  server.close();
  EXPECT_FALSE(segmentExists(k));
}
