// The operator's commands against the real quv-sn: every command line with
// its exact reply over the raw command and status fifos, a flood of lines,
// and the real quv-cli, alone and two at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "IpAddress.h"
#include "NapTypes.h"
#include "TestSupport.h"
#include "SensorTestCollector.h"

namespace {

// The client's side of the sensor's fifos in their raw format: a command is
// one write; a reply is a u32 length in host byte order (text plus NUL), the
// text and the NUL.
class CommandFifos {
 public:
  explicit CommandFifos(quvtest::TempDir const& acrDir)
      : mStatus(::open(acrDir.file("quv-sn-status.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        mCommand(::open(acrDir.file("quv-sn-command.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~CommandFifos() {
    if (mStatus >= 0) ::close(mStatus);
    if (mCommand >= 0) ::close(mCommand);
  }
  bool isOpen() const { return mStatus >= 0 && mCommand >= 0; }

  // Sends the line and returns the reply text, or "<no reply>" when none
  // comes in time; a reply without its NUL is marked as such.
  std::string exchange(std::string const& acrLine) {
    if (::write(mCommand, acrLine.data(), acrLine.size()) != ssize_t(acrLine.size())) return "<not sent>";
    unsigned int lLength = 0;
    if (!readExactly(&lLength, sizeof lLength)) return "<no reply>";
    if (lLength == 0 || lLength > 65536) return "<bad length " + std::to_string(lLength) + ">";
    std::string lText(lLength, '\0');
    if (!readExactly(&lText[0], lLength)) return "<short reply>";
    if (lText.back() != '\0') return "<no NUL>";
    lText.pop_back();
    return lText;
  }

  // True when the status fifo holds nothing more (or the sensor closed it
  // without writing anything more).
  bool drained() {
    struct pollfd lPoll = {mStatus, POLLIN, 0};
    if (::poll(&lPoll, 1, 200) == 0) return true;
    char lByte;
    return ::read(mStatus, &lByte, 1) == 0;
  }

 private:
  bool readExactly(void* apData, size_t acSize) {
    char* lpData = static_cast<char*>(apData);
    size_t lDone = 0;
    while (lDone < acSize) {
      struct pollfd lPoll = {mStatus, POLLIN, 0};
      if (::poll(&lPoll, 1, 30000) != 1) return false;
      ssize_t lCount = ::read(mStatus, lpData + lDone, acSize - lDone);
      if (lCount <= 0) return false;
      lDone += size_t(lCount);
    }
    return true;
  }

  int mStatus;
  int mCommand;
};

std::string const gcGeneralHelp =
    "Sensor Commands:\nSetLogLevel (SLL) \nGetCollector (GC) \nBecomeSniffer(BS) \nStopModule(SP) \n"
    "StartModule(ST)\nGetData(GDT) \nPauseReporting(PRT) \nResumereporting(RRT)\nSetCollectionPeriod(SCP) \n"
    "Help(H) \nParenthesis shows short forms of commands.\nCommands(including the short forms) are case "
    "insensitive\nFor info for a command type 'help <command>' or 'h <command>'\nEg : Help sll, h dumplatency\n";

class SensorCommandsDaemon : public ::testing::Test {
 protected:
  SensorCommandsDaemon() : sensor(dir) {}

  void SetUp() override {
    if (unshare(CLONE_NEWIPC) != 0) GTEST_SKIP() << "a private IPC namespace needs root (CAP_SYS_ADMIN)";
    sensor.start();
    ASSERT_TRUE(sensor.waitRunning()) << sensor.log();
  }

  // The sensor runs built with the test's sanitizer: whatever it reported
  // fails the test.
  void TearDown() override {
    sensor.process().stop();
    std::string const output = quvtest::readFile(dir.file("quv-sn.out"));
    EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
    EXPECT_EQ(std::string::npos, output.find("runtime error:")) << output;
  }

  std::string file(std::string const& acrName) const { return dir.file(acrName); }

  quvtest::TempDir dir;
  sensortest::Sensor sensor;
};

struct Exchange {
  std::string mLine;
  std::string mReply;
};

std::string const gcTooLong = "The command line is longer than 100 bytes and was refused\n";

TEST_F(SensorCommandsDaemon, EveryCommandLineGetsItsExactReply) {
  CommandFifos fifos(dir);
  ASSERT_TRUE(fifos.isOpen());
  ASSERT_EQ(0, symlink(file("target").c_str(), file("link").c_str()));
  std::string const own = VQCIpAddress::getLocalAddress().getStringForm();
  std::string const hundred = "SLL 255" + std::string(93, ' ');
  ASSERT_EQ(100u, hundred.size());

  std::vector<Exchange> const table = {
      // Lookup: unknown words, blank lines, names the help text knows but the table has not.
      {" ", "The command task  is invalid\n"},
      {"     ", "The command task  is invalid\n"},
      {"SP latency", "The command task SP is invalid\n"},
      {"StopModule scope", "The command task StopModule is invalid\n"},
      {"GDTX", "The command task GDTX is invalid\n"},
      {"GC", "COLLECTOR IP: NOT SET\n"},
      {"getcollector", "COLLECTOR IP: NOT SET\n"},
      // Log level: set in place any number of times, edges of a u32.
      {"SLL 3", "Set the log level to 3\n"},
      {"setloglevel 4294967295", "Set the log level to 4294967295\n"},
      {"  SetLogLevel 255 trailing words", "Set the log level to 255\n"},
      {"SLL", "The log level specified is invalid"},
      {"SLL abc", "The log level specified is invalid"},
      {"SLL -1", "The log level specified is invalid"},
      {"SLL 4294967296", "The log level specified is invalid"},
      {hundred, "Set the log level to 255\n"},
      {"SLL 255" + std::string(140, ' ') + "1", gcTooLong},
      {"H" + std::string(200, 'x'), gcTooLong},
      {"sll 255", "Set the log level to 255\n"},
      // GetData: the sensor is not programmed for collection, so the module
      // answers out of sequence; the file holds the module's answer.
      {"GDT . " + file("g1"), "Wrote the o/p to " + file("g1")},
      {"getdata i " + file("g2") + " more", "Wrote the o/p to " + file("g2") + " Immediate"},
      {"GetDATA I " + file("g3"), "Wrote the o/p to " + file("g3")},
      {"GDT r " + file("link"), "Failed to open the file " + file("link") + "\n"},
      {"GDT", "Wrote the o/p to /tmp/SensorGetData"},
      // Reporting: pause and resume, each refused when already in force.
      {"PRT", "Command successful\n"},
      {"PauseReporting now", "Failure : for 'PauseReporting' Number # 0, Details: Received PauseReporting when already "
                             "Paused"},
      {"gdt . " + file("g4"), "Wrote the o/p to " + file("g4")},
      {"rrt", "Command successful\n"},
      {"ResumeReporting", "Failure : for 'ResumeReporting' Number # 0, Details: Received ResumeReporting when already "
                          "Running"},
      // StartModule refusals.
      {"ST", "The arguments specified are invalid"},
      {"StartModule disk", "The arguments specified are invalid"},
      {"ST latency x", "The latency search type specified is invalid"},
      {"st LATENCY -1 0 1", "The latency search type specified is invalid"},
      {"ST latency 3", "The latency base specified is invalid"},
      {"ST latency 2 1", "The latency step specified is invalid"},
      {"ST latency 2 1 z", "The latency step specified is invalid"},
      // StartModule latency programs the sensor through the latency module;
      // an immediate GetData then is handed on and answered nothing at once.
      {"ST latency", "Command successful\n"},
      {"StartModule Latency 2 1 0", "Command successful\n"},
      {"st LATENCY 258 0 1", "Command successful\n"},
      {"GDT i " + file("g5"), "Wrote the o/p to " + file("g5") + " Immediate"},
      // A regular GetData on the programmed sensor is answered with the
      // captured data of the simulated SAN.
      {"GDT r " + file("g6"), "Wrote the o/p to " + file("g6")},
      // StartModule scope goes to the scope module, which accepts it also
      // without FC support; trailing words are ignored.
      {"ST scope", "Command successful\n"},
      {"StartModule Scope trailing words", "Command successful\n"},
      // Collection period: 0 to 65535, at least 60 to be sent on.
      {"SCP 59", "Error: Invalid period specified: 59 seconds\nPeriod cannot be less than: 60 seconds\n"},
      {"scp 0", "Error: Invalid period specified: 0 seconds\nPeriod cannot be less than: 60 seconds\n"},
      {"SCP 65536", "Invalid value specified in input"},
      {"SCP -60", "Invalid value specified in input"},
      {"SCP abc", "Invalid value specified in input"},
      {"SetCollectionPeriod", "Invalid value specified in input"},
      // Dummy Collector: 0 to 65535, the low 8 bits are the version.
      {"VQC", "Invalid value specified in input"},
      {"VQC 65536", "Invalid value specified in input"},
      {"vqc 2", "Dummy Collector set with version: 2"},
      {"SetDummyCollector 258", "Dummy Collector set with version: 258"},
      {"VQC 65535", "Dummy Collector set with version: 65535"},
      {"GC", "COLLECTOR IP: " + own + "\n"},
      // Help: the general text, or the topic's in any case.
      {"H", gcGeneralHelp},
      {"help", gcGeneralHelp},
      {"HELP vqc", gcGeneralHelp},
      {"h help", gcGeneralHelp},
      {"h sll", "SetLogLevel(SLL) - sets the log level\nUsage: SLL <level>\nEg :SLL 255, SetLogLevel 63\n"},
      {"help SetLogLevel", "SetLogLevel(SLL) - sets the log level\nUsage: SLL <level>\nEg :SLL 255, SetLogLevel 63\n"},
      {"H gc", "GetCollector(GC) - returns the collector IP \nUsage: GetCollector\nEg :GC \n"},
      {"h BECOMESNIFFER",
       "BecomeSniffer(BS) - makes sensor act as a sniffer of collector.\nUsage: BecomeSniffer\nEg :BS\n"},
      {"h st",
       "StartModule(ST) - starts a module.\nUsage : ST <name> <SearchType> <Base> <Step>\nname - latency or scope\n"
       "The last three options are required only if name is 'latency'\nDefault Values SearchType = 2, Base = 0, "
       "Step = 1\nEg : ST latency, StartModule scope, ST latency 2 1 0\n"},
      {"help stopmodule",
       "StopModule(SP) - stops a module.\nUsage : SP <name>\nname - latency or scope\nEg : SP latency, StopModule "
       "scope \n"},
      {"h gdt",
       "GetData(GDT) - Get Data Request.\nUsage : GetData <type> <file>, GDT\ntype - 'i' for immediate, 'r' for "
       "regular, default is regular. \nfile - file to write to default is /tmp/SensorGetData\nEg : GDT . ., GetData, "
       "GDT i /tmp/abc, GDT . /tmp/abc\n"},
      {"h scp",
       "SetCollectionPeriod(SCP) - Sets the latency data collection period\nUsage : SCP <period>\nperiod - specify "
       "collection period in seconds\n"},
      {"h prt", "PauseReporting(PRT) - Pause Reporting Data.\nUsage : PauseReporting\nEg : PauseReporting, PRT\n"},
      {"h ResumeReporting",
       "ResumeReporting(PRT) - Resume Reporting Data.\nUsage : ResumeReporting\nEg : ResumeReporting, RRT\n"},
  };
  for (Exchange const& row : table) EXPECT_EQ(row.mReply, fifos.exchange(row.mLine)) << "line '" << row.mLine << "'";
  EXPECT_TRUE(fifos.drained());

  for (char const* name : {"g1", "g2", "g3"}) {
    EXPECT_EQ("Error processing message!", quvtest::readFile(file(name))) << name;
    struct stat st;
    ASSERT_EQ(0, ::stat(file(name).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777) << name;
  }
  EXPECT_EQ("Got no output", quvtest::readFile(file("g4")));
  EXPECT_EQ("Got no output", quvtest::readFile(file("g5")));
  EXPECT_EQ("Got Captured Data\n", quvtest::readFile(file("g6")));
  // The last programming is the one the sensor keeps for its next start.
  std::string const backup = quvtest::readFile(file("collector-data"));
  EXPECT_NE(std::string::npos, backup.find("LATENCY_EN SearchType: 2 Base: 0 Step: 1")) << backup;
  // The link was not followed.
  struct stat st;
  EXPECT_NE(0, ::stat(file("target").c_str(), &st));
  EXPECT_TRUE(sensor.process().running());
}

// SetCollectionPeriod goes to the worker as the Collector's own request: the
// worker records the sender, the sensor itself, as the Collector. After
// BecomeSniffer, the next request the worker serves ends the sensor.
TEST_F(SensorCommandsDaemon, SetCollectionPeriodReachesTheWorkerAndSniffModeEndsTheSensor) {
  CommandFifos fifos(dir);
  ASSERT_TRUE(fifos.isOpen());
  std::string const own = VQCIpAddress::getLocalAddress().getStringForm();
  sensortest::Segments segments;
  EXPECT_EQ("COLLECTOR IP: NOT SET\n", fifos.exchange("GC"));
  // The module's answer to each request goes out to the Collector's side like
  // every response, which tells that the worker has served it.
  for (std::string const period : {"60", "65535"}) {
    EXPECT_EQ("Collection period was set to: " + period + " seconds\n", fifos.exchange("SCP " + period));
    sensortest::Response r;
    ASSERT_TRUE(segments.receive(r, 10)) << sensor.log();
    EXPECT_EQ(VQRT_SetCollectionPeriod, r.requestType);
    EXPECT_EQ(0u, r.requestNumber);
    EXPECT_EQ(own, r.sender);
    EXPECT_EQ("COLLECTOR IP: " + own + "\n", fifos.exchange("GC"));
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ("Set the SENSOR to sniff COLLECTOR \n", fifos.exchange("BS"));
  EXPECT_TRUE(sensor.process().running());
  EXPECT_EQ("Collection period was set to: 120 seconds\n", fifos.exchange("SCP 120"));
  EXPECT_EQ(0, sensor.process().wait(20000)) << sensor.log();
  EXPECT_NE(std::string::npos, sensor.log().find("Sniff-mode: Found a Collector @" + own));
}

// SetDummyCollector replaces the Collector information, and GetCollector
// reads it, while the worker serves Handshakes from a Collector, which record
// its address, negotiate its capability and set the sensor's own address,
// which SetDummyCollector reads.
// Every reply and every response comes, and GetCollector always shows a
// whole address (the ThreadSanitizer build checks the sharing).
TEST_F(SensorCommandsDaemon, DummyCollectorAndCollectorRequestsAtTheSameTime) {
  CommandFifos fifos(dir);
  ASSERT_TRUE(fifos.isOpen());
  std::string const host = VQCIpAddress::getLocalAddress().getStringForm();
  std::atomic<int> answered(0);
  std::thread collector([&] {
    sensortest::Segments segments;
    for (unsigned int i = 0; i < 100; ++i) {
      // Sent to two addresses in turn: the worker sets the sensor's own
      // address each time, while the commands read it.
      segments.send(sensortest::handshake(i, sensortest::capability(2, 2, 2), i % 2 ? "10.0.0.2" : "10.0.0.1"));
      sensortest::Response r;
      if (segments.receive(r) && r.responseType == VQRST_Handshake && r.requestNumber == i) ++answered;
    }
  });
  std::set<std::string> const addresses = {"COLLECTOR IP: NOT SET\n", "COLLECTOR IP: 10.0.0.9\n",
                                           "COLLECTOR IP: 10.0.0.1\n", "COLLECTOR IP: 10.0.0.2\n",
                                           "COLLECTOR IP: " + host + "\n"};
  for (int i = 0; i < 300; ++i) {
    std::string const version = std::to_string(i % 3);
    ASSERT_EQ("Dummy Collector set with version: " + version, fifos.exchange("VQC " + version));
    std::string const reply = fifos.exchange("GC");
    ASSERT_EQ(1u, addresses.count(reply)) << reply;
  }
  collector.join();
  EXPECT_EQ(100, answered.load());
  EXPECT_TRUE(sensor.process().running());
}

// The listener is thread 6 of the sensor; a stop ends it with the others,
// without a reply that nobody asked for.
TEST_F(SensorCommandsDaemon, TheListenerIsThreadSixAndEndsWithTheSensor) {
  CommandFifos fifos(dir);
  ASSERT_TRUE(fifos.isOpen());
  EXPECT_EQ("COLLECTOR IP: NOT SET\n", fifos.exchange("GC"));
  sensor.process().signal(SIGTERM);
  EXPECT_EQ(0, sensor.process().wait(10000));
  EXPECT_TRUE(fifos.drained());
  std::string const log = sensor.log();
  EXPECT_NE(std::string::npos, log.find("Starting thread 6 (SensorCommandHandler)")) << log;
  EXPECT_NE(std::string::npos, log.find("Thread SensorCommandHandler joined"));
  EXPECT_LT(log.find("Thread SensorCommandHandler joined"), log.find("Closing and Destroying Command Pipe..."));
}

// Thousands of lines, one after the other: each reply names its own line.
TEST_F(SensorCommandsDaemon, AFloodOfCommandsLosesAndMixesUpNoReply) {
  CommandFifos fifos(dir);
  ASSERT_TRUE(fifos.isOpen());
  EXPECT_EQ("Set the log level to 0\n", fifos.exchange("SLL 0"));
  int wrong = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    std::string expected;
    switch (i % 3) {
      case 0:
        line = "W" + std::to_string(i);
        expected = "The command task " + line + " is invalid\n";
        break;
      case 1:
        line = "VQC " + std::to_string(i);
        expected = "Dummy Collector set with version: " + std::to_string(i);
        break;
      default:
        line = "SLL " + std::to_string(i % 2 == 0 ? 0 : 1);
        expected = "Set the log level to " + std::to_string(i % 2 == 0 ? 0 : 1) + "\n";
    }
    std::string const reply = fifos.exchange(line);
    if (reply != expected && ++wrong <= 5) ADD_FAILURE() << "line '" << line << "' got '" << reply << "'";
  }
  EXPECT_EQ(0, wrong);
  EXPECT_TRUE(fifos.drained());
}

// The operator's client, scripted through a pipe: replies, refusals, an empty
// line, then quit; and the end of the input ends a second session.
TEST_F(SensorCommandsDaemon, QuvCliSessionWithRepliesErrorsAndQuit) {
  quvtest::CliRun cli(dir, {"sensor"});
  cli.type("sll 63\nh sll\nSP latency\n\n   GC   \nPRT\nPRT\nRRT\nST disk\nVQC 2\nquit\nGC\n");
  EXPECT_EQ(0, cli.finish());
  std::string const own = VQCIpAddress::getLocalAddress().getStringForm();
  EXPECT_EQ(
      "\n[sensor]: Set the log level to 63\n"
      "\n[sensor]: SetLogLevel(SLL) - sets the log level\nUsage: SLL <level>\nEg :SLL 255, SetLogLevel 63\n"
      "\n[sensor]: The command task SP is invalid\n"
      "\n[sensor]: \n[sensor]: COLLECTOR IP: NOT SET\n"
      "\n[sensor]: Command successful\n"
      "\n[sensor]: Failure : for 'PauseReporting' Number # 0, Details: Received PauseReporting when already Paused"
      "\n[sensor]: Command successful\n"
      "\n[sensor]: The arguments specified are invalid"
      "\n[sensor]: Dummy Collector set with version: 2"
      "\n[sensor]: \nexiting...\n\n",
      cli.out());
  EXPECT_EQ("", cli.err());

  quvtest::CliRun second(dir, {"sensor"}, "second");
  second.type("exit\n");
  EXPECT_EQ(0, second.finish());
  quvtest::CliRun third(dir, {"sensor"}, "third");
  third.type("GC");
  EXPECT_EQ(0, third.finish());
  EXPECT_NE(std::string::npos, third.out().find("COLLECTOR IP: " + own)) << third.out();
}

// Two clients at once, each with its own lines: the sensor serves them one
// exchange at a time and neither prints the other's reply.
TEST_F(SensorCommandsDaemon, TwoClientsAtOnceReadOnlyTheirOwnReplies) {
  std::string linesA;
  std::string linesB;
  std::string expectedA;
  std::string expectedB;
  for (int i = 0; i < 300; ++i) {
    linesA += "A" + std::to_string(i) + "\n";
    expectedA += "\n[sensor]: The command task A" + std::to_string(i) + " is invalid\n";
    linesB += "VQC " + std::to_string(i) + "\n";
    expectedB += "\n[sensor]: Dummy Collector set with version: " + std::to_string(i);
  }
  quvtest::CliRun a(dir, {"sensor"}, "a");
  quvtest::CliRun b(dir, {"sensor"}, "b");
  a.type(linesA);
  b.type(linesB);
  EXPECT_EQ(0, a.finish());
  EXPECT_EQ(0, b.finish());
  EXPECT_EQ(expectedA + "\n[sensor]: \nexiting...\n\n", a.out());
  EXPECT_EQ(expectedB + "\n[sensor]: \nexiting...\n\n", b.out());
  EXPECT_EQ("", a.err());
  EXPECT_EQ("", b.err());
}

}  // namespace
