// Fifos between processes: real fifos in a fresh directory, the peer in a
// forked child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "Deadline.h"
#include "IpcTestUtil.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterClient.h"
#include "NamedPipeWriterServer.h"
#include "ProtocolHelper.h"
#include "TestSupport.h"

using namespace ipctest;

namespace {

bool exists(std::string const& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

mode_t modeOf(std::string const& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string readWhole(VQCReader& r, unsigned int n) {
  std::string out;
  while (out.size() < n) {
    r.waitForActivity(5);
    VQCPointer<VQCBuffer> in = buffer(n - unsigned(out.size()));
    unsigned int c = 0;
    r.read(in, c);
    out += text(in, c);
  }
  return out;
}

}  // namespace

// The command direction (server reads, client writes) and the reply direction
// (server writes, client reads), each with the server first and with the
// client first: no open blocks, and the bytes arrive.
TEST(NamedPipe, BothOpenOrdersWithoutHang) {
  quvtest::TempDir dir;
  for (bool clientFirst : {false, true}) {
    SCOPED_TRACE(clientFirst ? "client first" : "server first");
    std::string cmd = dir.file(clientFirst ? "cmd1.fifo" : "cmd2.fifo");
    std::string out = dir.file(clientFirst ? "out1.fifo" : "out2.fifo");
    VQCNamedPipeReaderServer reader(cmd.c_str(), 2);
    VQCNamedPipeWriterServer writer(out.c_str(), 1);
    auto startServer = [&] {
      auto start = std::chrono::steady_clock::now();
      reader.create();
      reader.open();
      writer.create();
      writer.open();  // no reader may be there yet: must not block
      EXPECT_LT(secondsSince(start), 1.0);
    };
    if (!clientFirst) startServer();
    Child client([&] {
      // When it starts first, the client waits (up to the open wait) for the
      // server's fifos.
      VQCNamedPipeWriterClient w(cmd.c_str(), 2);
      w.open();
      VQCNamedPipeReaderClient r(out.c_str(), 1);
      r.open();
      unsigned int c = 0;
      w.write(buffer("ping"), c);
      if (readWhole(r, 4) != "pong") return 1;
      w.close();
      r.close();
      return 0;
    });
    if (clientFirst) {
      usleep(300000);
      startServer();
    }
    EXPECT_EQ(0600u, modeOf(cmd));
    EXPECT_EQ(0600u, modeOf(out));
    EXPECT_EQ("ping", readWhole(reader, 4));
    unsigned int c = 0;
    writer.write(buffer("pong"), c);
    EXPECT_EQ(4u, c);
    EXPECT_EQ(0, client.wait());
    reader.close();
    reader.destroy();
    writer.close();
    writer.destroy();
    EXPECT_FALSE(exists(cmd));
    EXPECT_FALSE(exists(out));
  }
}

// When the peer goes away, a waiting reader neither spins nor fails: the wait
// times out with little CPU used, for the server's reading end and for a
// client's reading end; the client's end then hears a new writer.
TEST(NamedPipe, PeerThatClosesCausesNoSpin) {
  quvtest::TempDir dir;
  std::string cmd = dir.file("cmd.fifo"), out = dir.file("out.fifo");
  VQCNamedPipeReaderServer server(cmd.c_str(), 2);
  server.create();
  server.open();
  {
    Child writer([&] {
      VQCNamedPipeWriterClient w(cmd.c_str(), 2);
      w.open();
      unsigned int c = 0;
      w.write(buffer("bye"), c);
      return 0;  // exits: its end closes
    });
    EXPECT_EQ(0, writer.wait());
  }
  EXPECT_EQ("bye", readWhole(server, 3));
  double cpu = cpuSeconds();
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(server.waitForActivity(1), VQCTimeOutEx);
  EXPECT_GE(secondsSince(start), 0.95);
  EXPECT_LT(cpuSeconds() - cpu, 0.2);

  // The client's reading end, whose server writer exits.
  auto serverWrites = [&](std::string const& msg) {
    return [&, msg] {
      VQCNamedPipeWriterServer w(out.c_str(), 1);
      w.create();
      w.open();
      unsigned int c = 0;
      w.write(buffer(msg), c);
      usleep(100000);
      return 0;
    };
  };
  VQCNamedPipeWriterServer creator(out.c_str(), 1);
  creator.create();
  VQCNamedPipeReaderClient client(out.c_str(), 1);
  client.open();
  {
    Child first(serverWrites("one"));
    EXPECT_EQ("one", readWhole(client, 3));
    EXPECT_EQ(0, first.wait());
  }
  cpu = cpuSeconds();
  start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.waitForActivity(1), VQCTimeOutEx);
  EXPECT_GE(secondsSince(start), 0.95);
  EXPECT_LT(cpuSeconds() - cpu, 0.2);
  {
    Child second(serverWrites("two"));
    EXPECT_EQ("two", readWhole(client, 3));
    EXPECT_EQ(0, second.wait());
  }
  client.close();
  server.close();
  server.destroy();
  creator.destroy();
}

// A process that is stopping still sees a message that has arrived (the
// answer to the ShutDown a stopping daemon sends its peer), and a wait with
// nothing to see ends at once. The stop is requested in a child of its own.
TEST(NamedPipe, WhileStoppingAnArrivedMessageIsStillSeen) {
  quvtest::TempDir dir;
  std::string cmd = dir.file("cmd.fifo");
  Child stopping([&] {
    VQCNamedPipeReaderServer reader(cmd.c_str(), 2);
    reader.create();
    reader.open();
    VQCNamedPipeWriterClient writer(cmd.c_str(), 2);
    writer.open();
    unsigned int c = 0;
    writer.write(buffer("ok"), c);
    OsRequestStop();
    auto start = std::chrono::steady_clock::now();
    reader.waitForActivity(5);
    VQCPointer<VQCBuffer> in = buffer(2);
    reader.read(in, c);
    if (text(in, c) != "ok") return 2;
    try {
      reader.waitForActivity(5);
      return 3;
    } catch (VQCTimeOutEx const&) {
    }
    if (secondsSince(start) > 1.0) return 4;
    return 0;
  });
  EXPECT_EQ(0, stopping.wait());
}

// Writing to a fifo whose reader is gone raises VQCWriteFailedEx; SIGPIPE
// does not end the process.
TEST(NamedPipe, BrokenPipeRaisesWriteFailed) {
  quvtest::TempDir dir;
  std::string cmd = dir.file("cmd.fifo");
  int lReady[2], lGo[2];
  ASSERT_EQ(0, pipe(lReady));
  ASSERT_EQ(0, pipe(lGo));
  Child server([&] {
    VQCNamedPipeReaderServer s(cmd.c_str(), 2);
    s.create();
    s.open();
    char x = 'r';
    if (::write(lReady[1], &x, 1) != 1) return 1;
    if (::read(lGo[0], &x, 1) != 1) return 2;
    return 0;  // the reading end goes with the process
  });
  char x;
  ASSERT_EQ(1, ::read(lReady[0], &x, 1));
  VQCNamedPipeWriterClient writer(cmd.c_str(), 2);
  writer.open();
  unsigned int c = 0;
  writer.write(buffer("hello"), c);
  EXPECT_EQ(5u, c);
  ASSERT_EQ(1, ::write(lGo[1], "g", 1));
  EXPECT_EQ(0, server.wait());
  EXPECT_THROW(writer.write(buffer("anyone?"), c), VQCWriteFailedEx);
  writer.close();
  unlink(cmd.c_str());
  for (int fd : {lReady[0], lReady[1], lGo[0], lGo[1]}) close(fd);
}

// Messages far larger than the pipe buffer arrive whole and in order through
// the protocol helper, in both directions; so do a one-byte and an empty one.
TEST(NamedPipe, LargeMessagesArriveWholeThroughTheHelper) {
  quvtest::TempDir dir;
  std::string cmd = dir.file("cmd.fifo"), out = dir.file("out.fifo");
  std::vector<std::string> const messages = {pattern(200 * 1024, 1), "x", "", pattern(70000, 2)};
  VQCNamedPipeReaderServer reader(cmd.c_str(), 2);
  reader.create();
  reader.open();
  VQCNamedPipeWriterServer writer(out.c_str(), 1);
  writer.create();
  writer.open();
  Child peer([&] {
    VQCProtocolHelper helper;
    VQCNamedPipeWriterClient w(cmd.c_str(), 2);
    w.open();
    VQCNamedPipeReaderClient r(out.c_str(), 1);
    r.open();
    for (auto const& m : messages) {
      unsigned int c = 0;
      helper.send(w, buffer(m), c);
      if (c != m.size()) return 1;
    }
    // Echo back what the parent sends.
    for (size_t i = 0; i < messages.size(); ++i) {
      helper.waitForActivity(r, 10);
      VQCPointer<VQCBuffer> in;
      unsigned int c = 0;
      helper.receive(r, in, c);
      if (text(in, c) != messages[i] || in->getLength() != c) return 2;
    }
    return 0;
  });
  VQCProtocolHelper helper;
  for (auto const& m : messages) {
    helper.waitForActivity(reader, 10);
    VQCPointer<VQCBuffer> in;
    unsigned int c = 0;
    helper.receive(reader, in, c);
    ASSERT_EQ(m.size(), c);
    EXPECT_EQ(m.size(), in->getLength());
    EXPECT_TRUE(text(in, c) == m);
  }
  for (auto const& m : messages) {
    unsigned int c = 0;
    helper.send(writer, buffer(m), c);
  }
  EXPECT_EQ(0, peer.wait(30000));
  reader.close();
  reader.destroy();
  writer.close();
  writer.destroy();
}

// create makes a private fifo, takes over a fifo of this user, and refuses
// everything else at the path; destroy removes only a fifo of this user.
TEST(NamedPipe, CreateRefusesWhatIsNotOwnFifo) {
  quvtest::TempDir dir;
  mode_t old = umask(0);
  std::string fresh = dir.file("fresh.fifo");
  VQCNamedPipeReaderServer a(fresh.c_str(), 2);
  a.create();
  umask(old);
  EXPECT_EQ(0600u, modeOf(fresh));

  std::string loose = dir.file("loose.fifo");
  ASSERT_EQ(0, mkfifo(loose.c_str(), 0666));
  ASSERT_EQ(0, chmod(loose.c_str(), 0666));
  VQCNamedPipeWriterServer b(loose.c_str(), 1);
  b.create();
  EXPECT_EQ(0600u, modeOf(loose));

  std::string file = dir.file("plain");
  { FILE* f = fopen(file.c_str(), "w"); ASSERT_NE(nullptr, f); fclose(f); }
  std::string link = dir.file("link.fifo");
  ASSERT_EQ(0, symlink(fresh.c_str(), link.c_str()));
  std::string foreign = dir.file("foreign.fifo");
  ASSERT_EQ(0, mkfifo(foreign.c_str(), 0600));
  ASSERT_EQ(0, chown(foreign.c_str(), 54321, 54321));
  for (std::string const& p : {file, link, foreign}) {
    SCOPED_TRACE(p);
    VQCNamedPipeReaderServer s(p.c_str(), 2);
    try {
      s.create();
      ADD_FAILURE() << "accepted";
    } catch (VQCOpenFailedEx const& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("not a fifo of this user")) << e.what();
    }
    // Opening through the path is refused as well, for clients too.
    VQCNamedPipeReaderClient c(p.c_str(), 1);
    EXPECT_THROW(c.open(), VQCOpenFailedEx);
    EXPECT_THROW(s.destroy(), VQCCloseFailedEx);
    EXPECT_TRUE(exists(p));
  }
  a.destroy();
  b.destroy();
  EXPECT_FALSE(exists(fresh));
  EXPECT_FALSE(exists(loose));
  a.destroy();  // gone already: nothing to do
}

// A client end without its server keeps trying for the open wait and then
// gives up with VQCOpenFailedEx instead of hanging: no fifo at all, or a fifo
// nobody reads. The wait clock is driven, so the open wait passes at once.
TEST(NamedPipe, ClientWithoutServerFailsInBoundedTime) {
  quvtest::TempDir dir;
  std::string path = dir.file("nobody.fifo");
  VQCNamedPipeWriterClient w(path.c_str(), 2);
  DrivenClock clock;
  ScopedWaitClock use(clock);
  auto start = std::chrono::steady_clock::now();
  long long from = clock.nowMs();
  EXPECT_THROW(w.open(), VQCOpenFailedEx);
  EXPECT_GE(clock.nowMs() - from, (long long)VQCNamedPipe::cOpenWaitMs);
  EXPECT_LT(clock.nowMs() - from, (long long)VQCNamedPipe::cOpenWaitMs + 100);
  ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
  from = clock.nowMs();
  try {
    w.open();
    ADD_FAILURE() << "opened for writing without a reader";
  } catch (VQCOpenFailedEx const& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("no reader")) << e.what();
  }
  EXPECT_GE(clock.nowMs() - from, (long long)VQCNamedPipe::cOpenWaitMs);
  EXPECT_LT(secondsSince(start), 1.0);
}

// A reply that a former client left unread in the status fifo is not handed to
// the next client.
TEST(NamedPipe, NewClientReaderDoesNotGetAnEarlierClientsBytes) {
  quvtest::TempDir dir;
  std::string out = dir.file("out.fifo");
  VQCNamedPipeWriterServer server(out.c_str(), 1);
  server.create();
  server.open();
  unsigned int c = 0;
  server.write(buffer("old reply"), c);
  VQCNamedPipeReaderClient client(out.c_str(), 1);
  client.open();
  EXPECT_THROW(client.waitForActivity(0), VQCTimeOutEx);
  server.write(buffer("new"), c);
  EXPECT_EQ("new", readWhole(client, 3));
  client.close();
  server.close();
  server.destroy();
}
