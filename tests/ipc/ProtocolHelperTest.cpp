// The protocol helper's framing: whole messages on fifos (big-endian length
// prefix) and on shared memory (one message per write), and its refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>

#include <chrono>
#include <future>
#include <string>

#include "IpcTestUtil.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterClient.h"
#include "NamedPipeWriterServer.h"
#include "ProtocolHelper.h"
#include "SharedMemoryReaderClient.h"
#include "SharedMemoryReaderServer.h"
#include "SharedMemoryWriterClient.h"
#include "SharedMemoryWriterServer.h"
#include "TestSupport.h"

using namespace ipctest;

namespace {

// A server reading end on a fresh fifo and a raw descriptor writing into it.
struct RawFifo {
  quvtest::TempDir dir;
  std::string path = dir.file("f.fifo");
  VQCNamedPipeReaderServer reader{path.c_str(), 2};
  int fd = -1;
  RawFifo() {
    reader.create();
    reader.open();
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  }
  ~RawFifo() {
    ::close(fd);
    reader.close();
    reader.destroy();
  }
  void put(std::string const& bytes) { ASSERT_EQ(ssize_t(bytes.size()), ::write(fd, bytes.data(), bytes.size())); }
};

std::string prefix(unsigned int n) {
  return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

// A client's writing end that counts the writes the helper makes on it.
class CountingWriter : public VQCNamedPipeWriterClient {
 public:
  using VQCNamedPipeWriterClient::VQCNamedPipeWriterClient;
  void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) override {
    ++writes;
    VQCNamedPipeWriterClient::write(acrBuffer, arCount);
  }
  unsigned int writes = 0;
};

// A receive on a thread of its own: 0 a message, 1 VQCReadFailedEx, 2
// VQCTimeOutEx, 3 anything else.
std::future<int> receiveLater(VQCProtocolHelper& arHelper, VQCReader& arReader) {
  return std::async(std::launch::async, [&arHelper, &arReader] {
    VQCPointer<VQCBuffer> lIn;
    unsigned int lCount = 0;
    try {
      arHelper.receive(arReader, lIn, lCount);
    } catch (VQCReadFailedEx const&) {
      return 1;
    } catch (VQCTimeOutEx const&) {
      return 2;
    } catch (...) {
      return 3;
    }
    return 0;
  });
}

// Waits for the receive; drives the clock far on when it is still waiting,
// so that a faulty receive ends and the test reports it instead of hanging.
int outcome(std::future<int>& arDone, DrivenClock& arClock) {
  if (arDone.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    arClock.advance(1000000);
    arDone.wait();
    return -1;
  }
  return arDone.get();
}

// After a dropped message the fifo is in step again: the next message is
// received whole, as it was sent.
void expectTheNextMessageWhole(VQCProtocolHelper& arHelper, RawFifo& arFifo) {
  arFifo.put(prefix(2) + "ok");
  VQCPointer<VQCBuffer> lNext;
  unsigned int lCount = 0;
  arHelper.receive(arFifo.reader, lNext, lCount);
  EXPECT_EQ("ok", text(lNext, lCount));
}

}  // namespace

// On a fifo a message is its length as four big-endian bytes, then the bytes.
TEST(ProtocolHelper, FifoMessagesCarryABigEndianLength) {
  quvtest::TempDir dir;
  std::string path = dir.file("f.fifo");
  VQCNamedPipeReaderServer reader(path.c_str(), 2);
  reader.create();
  reader.open();
  VQCNamedPipeWriterClient writer(path.c_str(), 2);
  writer.open();
  VQCProtocolHelper helper;
  unsigned int c = 0;
  helper.send(writer, buffer("hello"), c);
  EXPECT_EQ(5u, c);
  VQCPointer<VQCBuffer> raw = buffer(64);
  reader.read(raw, c);
  EXPECT_EQ(prefix(5) + "hello", text(raw, c));
  writer.close();
  reader.close();
  reader.destroy();
}

// A buffer the caller gives takes a message up to its length and is cut to the
// message; a longer message is refused and skipped, so the next one still
// arrives whole; a length prefix above the limit is refused.
TEST(ProtocolHelper, FifoReceiveRefusesWhatDoesNotFit) {
  RawFifo f;
  VQCProtocolHelper helper;
  f.put(prefix(3) + "abc");
  VQCPointer<VQCBuffer> given = buffer(10);
  unsigned int c = 0;
  helper.receive(f.reader, given, c);
  EXPECT_EQ(3u, c);
  EXPECT_EQ(3u, given->getLength());
  EXPECT_EQ("abc", text(given, c));

  f.put(prefix(20) + std::string(20, 'z') + prefix(2) + "ok");
  VQCPointer<VQCBuffer> small = buffer(8);
  EXPECT_THROW(helper.receive(f.reader, small, c), VQCReadFailedEx);
  VQCPointer<VQCBuffer> next;
  helper.receive(f.reader, next, c);
  EXPECT_EQ("ok", text(next, c));

  f.put(prefix(0xFFFFFFF0u));
  VQCPointer<VQCBuffer> any;
  EXPECT_THROW(helper.receive(f.reader, any, c), VQCReadFailedEx);
  EXPECT_TRUE(any != 0 ? false : true);  // nothing was handed out
}

// A bad length prefix does not leave the stream out of step: the bytes that
// came with it are dropped, and the next message arrives whole.
TEST(ProtocolHelper, ABadPrefixLeavesTheStreamInStep) {
  RawFifo f;
  VQCProtocolHelper helper;
  // Everything that waits goes with it, whole messages too: nothing tells
  // where, in what follows a bad prefix, a message starts.
  f.put(prefix(0xFFFFFFF0u) + "the rest of a message nobody can frame" + prefix(2) + "no");
  VQCPointer<VQCBuffer> in;
  unsigned int c = 0;
  EXPECT_THROW(helper.receive(f.reader, in, c), VQCReadFailedEx);
  expectTheNextMessageWhole(helper, f);
}

// A message's time limit runs from its first byte: a writer that sends a byte
// now and then, never 10 s apart, cannot keep it open; the message is dropped
// with what waits, and the next one arrives whole.
TEST(ProtocolHelper, AMessageMustBeWholeWithinItsLimitFromItsFirstByte) {
  DrivenClock clock;
  ScopedWaitClock use{clock};
  RawFifo f;
  VQCProtocolHelper helper;
  f.put(prefix(100) + "abc");
  std::future<int> done = receiveLater(helper, f.reader);
  long long const lStep = VQCProtocolHelper::cFrameLimitMs / 4 + 1;
  for (int i = 0; i < 6 && done.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready; ++i) {
    clock.advance(lStep);
    f.put("x");
  }
  EXPECT_EQ(1, outcome(done, clock));
  expectTheNextMessageWhole(helper, f);
}

// A length prefix cut short is a bad message like any other (not a time-out,
// which a daemon would take for "nothing came"), and nothing of it is left.
TEST(ProtocolHelper, APrefixCutShortIsDroppedAsABadMessage) {
  DrivenClock clock;
  ScopedWaitClock use{clock};
  RawFifo f;
  VQCProtocolHelper helper;
  f.put(std::string("\0\0", 2));
  std::future<int> done = receiveLater(helper, f.reader);
  if (done.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready)
    clock.advance(VQCProtocolHelper::cFrameLimitMs + 1);
  EXPECT_EQ(1, outcome(done, clock));
  expectTheNextMessageWhole(helper, f);
}

// Prefix and message go out in one write up to PIPE_BUF bytes, which the
// fifo delivers whole; only a longer message is written in parts.
TEST(ProtocolHelper, AMessageUpToPipeBufGoesOutInOneWrite) {
  RawFifo f;
  VQCProtocolHelper helper;
  struct Row {
    unsigned int length;
    bool oneWrite;
  } const rows[] = {{1, true}, {PIPE_BUF - 4, true}, {PIPE_BUF - 3, false}, {3 * PIPE_BUF, false}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.length);
    CountingWriter writer(f.path.c_str(), 2);
    writer.open();
    unsigned int c = 0;
    helper.send(writer, buffer(std::string(row.length, 'm')), c);
    EXPECT_EQ(row.oneWrite, writer.writes == 1) << writer.writes;
    VQCPointer<VQCBuffer> in;
    helper.receive(f.reader, in, c);
    EXPECT_EQ(row.length, c);
    writer.close();
  }
}

// A message cut short by its writer is an error, not a short message.
TEST(ProtocolHelper, FifoMessageCutShortIsAnError) {
  quvtest::TempDir dir;
  std::string path = dir.file("f.fifo");
  VQCNamedPipeWriterServer creator(path.c_str(), 1);
  creator.create();
  VQCNamedPipeReaderClient reader(path.c_str(), 1);
  reader.open();
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string partial = prefix(10) + "abc";
  ASSERT_EQ(ssize_t(partial.size()), ::write(fd, partial.data(), partial.size()));
  ::close(fd);
  VQCProtocolHelper helper;
  VQCPointer<VQCBuffer> in;
  unsigned int c = 0;
  EXPECT_THROW(helper.receive(reader, in, c), VQCReadFailedEx);
  reader.close();
  creator.destroy();
}

// On shared memory one send is one receive: an empty pointer gets a buffer of
// the message's length, a given buffer is cut to it; the programs' read and
// write calls (flags 0) do the same through the reader and writer pointers.
TEST(ProtocolHelper, SharedMemoryMessagesKeepTheirBoundaries) {
  int k = key(20);
  SegmentGuard guard({k});
  VQCPointer<VQCSharedMemoryWriterServer> server(new (std::nothrow) VQCSharedMemoryWriterServer(k, 2048));
  server->open();
  VQCPointer<VQCSharedMemoryReaderClient> client(new (std::nothrow) VQCSharedMemoryReaderClient(k, 2048));
  client->open();
  client->connect();
  VQCProtocolHelper helper;
  unsigned int c = 0;
  std::string const m = pattern(2048, 3);
  helper.send(*server, buffer(m), c);
  EXPECT_EQ(2048u, c);
  VQCPointer<VQCBuffer> in;
  helper.receive(*client, in, c);
  EXPECT_EQ(2048u, in->getLength());
  EXPECT_TRUE(text(in, c) == m);

  VQCPointer<VQCWriter> writer(server);
  VQCPointer<VQCReader> reader(client);
  helper.write(writer, buffer("short"), 0);
  helper.waitForActivity(*reader, 1);
  VQCPointer<VQCBuffer> given = buffer(100);
  helper.read(reader, given, 0);
  EXPECT_EQ(5u, given->getLength());
  EXPECT_EQ("short", text(given, 5));

  EXPECT_THROW(helper.write(writer, buffer("x"), 1), VQCNotSupportedEx);
  EXPECT_THROW(helper.send(*server, buffer(pattern(2049)), c), VQCWriteFailedEx);
  client->close();
  server->close();
}

// The request/response pair as the sensor and the sub-agent use it: the
// client in a child writes requests into one segment and reads the answers
// from the other, the server echoes each request with a mark; every message
// keeps its bytes and its order.
TEST(ProtocolHelper, RequestAndResponseSegmentsAcrossProcesses) {
  int requests = key(21), responses = key(22);
  SegmentGuard guard({requests, responses});
  VQCPointer<VQCReader> inbound(new (std::nothrow) VQCSharedMemoryReaderServer(requests, 2048));
  VQCPointer<VQCWriter> outbound(new (std::nothrow) VQCSharedMemoryWriterServer(responses, 2048));
  dynamic_cast<VQCSharedMemoryReaderServer&>(*inbound).open();
  dynamic_cast<VQCSharedMemoryWriterServer&>(*outbound).open();
  constexpr int cCount = 50;
  Child subAgent([&] {
    VQCPointer<VQCWriter> request(new (std::nothrow) VQCSharedMemoryWriterClient(requests, 2048));
    VQCPointer<VQCReader> response(new (std::nothrow) VQCSharedMemoryReaderClient(responses, 2048));
    dynamic_cast<VQCSharedMemoryWriterClient&>(*request).open();
    dynamic_cast<VQCSharedMemoryReaderClient&>(*response).open();
    VQCProtocolHelper helper;
    for (int i = 0; i < cCount; ++i) {
      std::string m = pattern(unsigned(1 + i * 37 % 2000), unsigned(i));
      helper.write(request, buffer(m), 0);
      helper.waitForActivity(*response, 5);
      VQCPointer<VQCBuffer> answer;
      helper.read(response, answer, 0);
      if (text(answer, answer->getLength()) != "re:" + m.substr(0, 2000)) return 1;
    }
    dynamic_cast<VQCSharedMemoryWriterClient&>(*request).close();
    dynamic_cast<VQCSharedMemoryReaderClient&>(*response).close();
    return 0;
  });
  VQCProtocolHelper helper;
  for (int i = 0; i < cCount; ++i) {
    helper.waitForActivity(*inbound, 5);
    VQCPointer<VQCBuffer> request;
    helper.read(inbound, request, 0);
    std::string m = text(request, request->getLength());
    ASSERT_EQ(pattern(unsigned(1 + i * 37 % 2000), unsigned(i)), m);
    helper.write(outbound, buffer("re:" + m.substr(0, 2000)), 0);
  }
  EXPECT_EQ(0, subAgent.wait());
  dynamic_cast<VQCSharedMemoryReaderServer&>(*inbound).close();
  dynamic_cast<VQCSharedMemoryWriterServer&>(*outbound).close();
  EXPECT_FALSE(segmentExists(requests));
  EXPECT_FALSE(segmentExists(responses));
}
