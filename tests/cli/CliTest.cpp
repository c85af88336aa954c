// quv-cli end to end: the real program, driven through a pipe on its standard
// input, against a small command server in this test process that serves the
// sensor's two fifos in their raw format (a command line in; a u32 length in
// host byte order, the text and a NUL out).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Exceptions.h"
#include "LocalBuffer.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterServer.h"
#include "CliRun.h"
#include "TestSupport.h"

namespace {

using quvtest::CliRun;

// Serves quv-sn-command.fifo and quv-sn-status.fifo in a directory. Each
// command is answered by its text:
//   "percent"  a reply full of conversion letters;
//   "split"    a reply of L = 40 sent in two parts of 25 and 15 bytes;
//   "huge"     only a length field announcing 0xFFFFFFF0 bytes;
//   "late"     "late reply", after a pause longer than one wait of the client;
//   "mute"     nothing;
//   others     "reply to <command>\n".
class FakeCommandServer {
 public:
  explicit FakeCommandServer(std::string const& acrDir)
      : mCommands(VQCString((acrDir + "/quv-sn-command.fifo").c_str()), 2),
        mStatus(VQCString((acrDir + "/quv-sn-status.fifo").c_str()), 1),
        mStop(false) {
    mCommands.create();
    mCommands.open();
    mStatus.create();
    mStatus.open();
    mThread = std::thread([this] { serve(); });
  }
  ~FakeCommandServer() {
    mStop = true;
    mThread.join();
    mCommands.close();
    mCommands.destroy();
    mStatus.close();
    mStatus.destroy();
  }

  std::vector<std::string> commands() {
    std::lock_guard<std::mutex> lGuard(mMutex);
    return mReceived;
  }

  static constexpr char const* cPercentReply = "100%s %n %x %% %999999999d";
  static constexpr char const* cSplitReply = "twenty-five bytes here..fifteen more...";

 private:
  void serve() {
    while (!mStop) {
      try {
        mCommands.waitForActivity(1);
      } catch (VQCTimeOutEx const&) {
        continue;
      }
      unsigned char lBytes[100];
      VQCPointer<VQCBuffer> lBuffer(new VQCLocalBuffer(lBytes, sizeof lBytes), VQPST_Individual, VQPAT_New);
      unsigned int lCount = 0;
      mCommands.read(lBuffer, lCount);
      std::string lCommand(reinterpret_cast<char*>(lBytes), lCount);
      {
        std::lock_guard<std::mutex> lGuard(mMutex);
        mReceived.push_back(lCommand);
      }
      answer(lCommand);
    }
  }

  void answer(std::string const& acrCommand) {
    if (acrCommand == "huge") {
      sendLength(0xFFFFFFF0u);
    } else if (acrCommand == "split") {
      std::string lText(cSplitReply);
      sendLength(unsigned(lText.size() + 1));
      send(lText.substr(0, 25));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      send(lText.substr(25) + std::string(1, '\0'));
    } else if (acrCommand == "late") {
      std::this_thread::sleep_for(std::chrono::milliseconds(3500));
      reply("late reply");
    } else if (acrCommand == "mute") {
    } else if (acrCommand == "percent") {
      reply(cPercentReply);
    } else {
      reply("reply to " + acrCommand + "\n");
    }
  }

  void reply(std::string const& acrText) {
    sendLength(unsigned(acrText.size() + 1));
    send(acrText + std::string(1, '\0'));
  }
  void sendLength(unsigned int acLength) { send(std::string(reinterpret_cast<char*>(&acLength), 4)); }
  void send(std::string const& acrBytes) {
    VQCPointer<VQCBuffer> lBuffer(
        new VQCLocalBuffer(reinterpret_cast<unsigned char const*>(acrBytes.data()), unsigned(acrBytes.size())),
        VQPST_Individual, VQPAT_New);
    unsigned int lCount = 0;
    mStatus.write(lBuffer, lCount);
  }

  VQCNamedPipeReaderServer mCommands;
  VQCNamedPipeWriterServer mStatus;
  std::atomic<bool> mStop;
  std::mutex mMutex;
  std::vector<std::string> mReceived;
  std::thread mThread;
};


size_t countOf(std::string const& acrText, std::string const& acrPart) {
  size_t lCount = 0;
  for (size_t lAt = acrText.find(acrPart); lAt != std::string::npos; lAt = acrText.find(acrPart, lAt + 1)) ++lCount;
  return lCount;
}

TEST(Cli, ScriptedSessionSendsTrimmedLinesPrintsRepliesAsTextAndEndsOnQuit) {
  quvtest::TempDir lDir;
  FakeCommandServer lServer(lDir.path());
  CliRun lCli(lDir, {"sensor"});
  // Blanks around a command are trimmed; EXIT in capitals is a command; quit
  // with blanks around it ends the client, and nothing after it is sent.
  lCli.type("   GDT  \t\npercent\n\n   \nsplit\nEXIT\n  quit  \nnever sent\n");
  EXPECT_EQ(0, lCli.finish());

  EXPECT_EQ((std::vector<std::string>{"GDT", "percent", "split", "EXIT"}), lServer.commands());
  std::string lOut = lCli.out();
  EXPECT_NE(std::string::npos, lOut.find("reply to GDT\n"));
  EXPECT_NE(std::string::npos, lOut.find(FakeCommandServer::cPercentReply)) << lOut;
  EXPECT_NE(std::string::npos, lOut.find(FakeCommandServer::cSplitReply)) << lOut;
  EXPECT_NE(std::string::npos, lOut.find("reply to EXIT\n"));
  EXPECT_EQ(7u, countOf(lOut, "\n[sensor]: ")) << lOut;
  ASSERT_GE(lOut.size(), 14u);
  EXPECT_EQ("\nexiting...\n\n", lOut.substr(lOut.size() - 13));
  EXPECT_EQ("", lCli.err());
}

TEST(Cli, EndOfInputEndsTheClientCleanly) {
  quvtest::TempDir lDir;
  FakeCommandServer lServer(lDir.path());
  CliRun lCli(lDir, {"sensor"});
  lCli.type("GC");  // a last line without a line end is still sent
  EXPECT_EQ(0, lCli.finish());
  EXPECT_EQ((std::vector<std::string>{"GC"}), lServer.commands());
  EXPECT_NE(std::string::npos, lCli.out().find("reply to GC\n\n[sensor]: \nexiting...\n\n"));
}

TEST(Cli, OverlongReplyLengthIsRefusedAndTheNextCommandIsServed) {
  quvtest::TempDir lDir;
  FakeCommandServer lServer(lDir.path());
  CliRun lCli(lDir, {"sensor"});
  lCli.type("huge\nafter\nquit\n");
  EXPECT_EQ(0, lCli.finish());
  EXPECT_NE(std::string::npos, lCli.err().find("Error: Refused a reply of 4294967280 bytes")) << lCli.err();
  EXPECT_NE(std::string::npos, lCli.err().find("\nError: Command processing failed\n\n"));
  EXPECT_NE(std::string::npos, lCli.out().find("reply to after\n"));
}

// A slow reply is a reply: the client waits as long as the module takes, one
// wait after another, and QUV_CLI_REPLY_WAIT (once a limit) no longer cuts
// the wait short.
TEST(Cli, ASlowReplyIsWaitedForAndPrinted) {
  quvtest::TempDir lDir;
  FakeCommandServer lServer(lDir.path());
  CliRun lCli(lDir, {"sensor"}, "cli", {"QUV_CLI_REPLY_WAIT=1"});
  lCli.type("late\nafter\nquit\n");
  EXPECT_EQ(0, lCli.finish());
  std::string lOut = lCli.out();
  size_t lLate = lOut.find("late reply");
  EXPECT_NE(std::string::npos, lLate) << lOut;
  EXPECT_LT(lLate, lOut.find("reply to after\n")) << lOut;
  EXPECT_EQ("", lCli.err());
  EXPECT_NE(std::string::npos,
            quvtest::readFile(lDir.file("quv-sn-cli.log")).find("No response yet. Continuing to wait"));
}

// Both clients share the status fifo; each must print its own replies, all of
// them, in order, and none of the other's.
TEST(Cli, TwoClientsAtOnceAreServedOneAfterTheOtherAndReadOnlyTheirOwnReplies) {
  quvtest::TempDir lDir;
  FakeCommandServer lServer(lDir.path());
  CliRun lFirst(lDir, {"sensor"}, "first");
  CliRun lSecond(lDir, {"sensor"}, "second");
  constexpr int cCommands = 500;
  std::string lFirstLines, lSecondLines;
  for (int lIndex = 0; lIndex < cCommands; ++lIndex) {
    lFirstLines += "first-" + std::to_string(lIndex) + "\n";
    lSecondLines += "second-" + std::to_string(lIndex) + "\n";
  }
  lFirst.type(lFirstLines);
  lSecond.type(lSecondLines);
  EXPECT_EQ(0, lFirst.finish());
  EXPECT_EQ(0, lSecond.finish());
  EXPECT_EQ(size_t(2 * cCommands), lServer.commands().size());
  for (CliRun* lpRun : {&lFirst, &lSecond}) {
    std::string lOut = lpRun->out();
    std::string lOwn = lpRun == &lFirst ? "first-" : "second-";
    std::string lOther = lpRun == &lFirst ? "second-" : "first-";
    EXPECT_EQ(std::string::npos, lOut.find("reply to " + lOther));
    size_t lAt = 0;
    for (int lIndex = 0; lIndex < cCommands && lAt != std::string::npos; ++lIndex) {
      lAt = lOut.find("reply to " + lOwn + std::to_string(lIndex) + "\n", lAt);
      EXPECT_NE(std::string::npos, lAt) << lOwn << lIndex << " missing or out of order";
    }
    EXPECT_EQ("", lpRun->err());
  }
}

TEST(Cli, ASignalEndsTheClientWithItsMessage) {
  quvtest::TempDir lDir;
  FakeCommandServer lServer(lDir.path());
  for (int lSignal : {SIGINT, SIGTERM, SIGHUP}) {
    CliRun lCli(lDir, {"sensor"}, "signal-" + std::to_string(lSignal));
    lCli.type("GC\n");
    ASSERT_TRUE(quvtest::waitFor([&] { return lCli.out().find("reply to GC\n\n[sensor]: ") != std::string::npos; },
                                 10000));
    lCli.signal(lSignal);
    EXPECT_EQ(0, lCli.finish()) << lSignal;
    std::string lOut = lCli.out();
    ASSERT_GE(lOut.size(), 29u);
    EXPECT_EQ("\nReceived signal. Exiting..\n\n", lOut.substr(lOut.size() - 29)) << lSignal;
  }
  // Ctrl-C is how the operator ends a wait for a reply that does not come.
  CliRun lWaiting(lDir, {"sensor"}, "waiting");
  lWaiting.type("mute\n");
  ASSERT_TRUE(quvtest::waitFor([&] { return lServer.commands().size() == 4u; }, 10000));
  lWaiting.signal(SIGINT);
  EXPECT_EQ(0, lWaiting.finish());
  EXPECT_NE(std::string::npos, lWaiting.out().find("\nReceived signal. Exiting..\n\n"));
}

// Every step of the client traces its entry and its exit at level 128.
TEST(Cli, EveryStepLogsEnteredAndLeft) {
  quvtest::TempDir lDir;
  FakeCommandServer lServer(lDir.path());
  CliRun lCli(lDir, {"sensor"});
  lCli.type("GC\nquit\n");
  EXPECT_EQ(0, lCli.finish());
  // Lines read "... -T- <step> backend/cli/CommonCli:<line> <text>".
  std::vector<std::string> lTraces;
  std::string lLog = quvtest::readFile(lDir.file("quv-sn-cli.log"));
  for (size_t lAt = 0, lEnd; lAt < lLog.size(); lAt = lEnd + 1) {
    lEnd = lLog.find('\n', lAt);
    if (lEnd == std::string::npos) lEnd = lLog.size();
    std::string lLine = lLog.substr(lAt, lEnd - lAt);
    size_t lTag = lLine.find(" -T- ");
    size_t lFile = lLine.find(" backend/cli/CommonCli:");
    size_t lText = lLine.rfind(' ');
    if (lTag == std::string::npos || lFile == std::string::npos) continue;
    lTraces.push_back(lLine.substr(lTag + 5, lFile - lTag - 5) + " " + lLine.substr(lText + 1));
  }
  // main and sInitCli are entered before the log file exists and before the
  // client turns every level on, so only their exits can show.
  for (char const* lpTrace :
       {"main Left", "sInitCli Left", "openHandle Entered", "openHandle Left", "sRunCli Entered", "sRunCli Left",
        "sReadCommandLine Entered", "sReadCommandLine Left", "processCmd Entered", "processCmd Left",
        "closeHandle Entered", "closeHandle Left"}) {
    EXPECT_NE(lTraces.end(), std::find(lTraces.begin(), lTraces.end(), lpTrace)) << lpTrace;
  }
}

// Runs that end before any command: the exit status and what the user sees.
TEST(Cli, StartWithoutUsableModuleOrSensor) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  std::string const lModules = "Valid modules are:\n* sensor\n* collector\n* sensorsimulator\n";
  std::string const lUsage = std::string("\nUSAGE: ") + QUV_CLI + " <module> | help\n";
  Case const lCases[] = {
      {{}, 0, lUsage + "\n", ""},
      {{"HeLp"}, 0, lUsage + lModules + "\n", ""},
      {{"Sensor"},
       1,
       lModules,
       "\nError: Invalid module 'Sensor' specified\n\n\nError: Cli failed to initialize\n\n"},
      // No sensor: its fifos are not there.
      {{"sensor"}, 1, "", "\nError: Failed to initialize IPC\n\n\nError: Cli failed to initialize\n\n"},
  };
  for (Case const& lcrCase : lCases) {
    quvtest::TempDir lDir;
    CliRun lCli(lDir, lcrCase.args);
    std::string lWhat = lcrCase.args.empty() ? "(no argument)" : lcrCase.args[0];
    EXPECT_EQ(lcrCase.status, lCli.finish()) << lWhat;
    EXPECT_EQ(lcrCase.out, lCli.out()) << lWhat;
    EXPECT_EQ(lcrCase.err, lCli.err()) << lWhat;
  }
}

}  // namespace
