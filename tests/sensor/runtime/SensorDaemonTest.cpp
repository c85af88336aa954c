// quv-sn as a process: in a temporary directory, a private System V IPC
// namespace and a simulated SAN, talked to through the real request and
// response segments (as quv-sa does) and, end to end, through quv-sa and a
// private snmpd with the Net-SNMP tools as the Collector.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <algorithm>
#include <cerrno>
#include <iostream>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CapturedDataReader.h"
#include "CapturedUnits.h"
#include "IpAddress.h"
#include "Log.h"
#include "NapTypes.h"
#include "SensorTestCollector.h"
#include "SnmpHarness.h"
#include "TestSupport.h"

namespace {

using sensortest::Response;

char const* const cBase = ".1.3.6.1.4.1.32473.7.1.1";
std::string oidAt(unsigned long long index) { return std::string(cBase) + "." + std::to_string(index); }

bool exists(std::string const& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// How many lines of the log hold every one of the fragments.
size_t linesWith(std::string const& log, std::vector<std::string> const& fragments) {
  size_t count = 0;
  size_t begin = 0;
  while (begin < log.size()) {
    size_t end = log.find('\n', begin);
    if (end == std::string::npos) end = log.size();
    std::string const line = log.substr(begin, end - begin);
    bool all = true;
    for (std::string const& fragment : fragments) all = all && line.find(fragment) != std::string::npos;
    if (all) ++count;
    begin = end + 1;
  }
  return count;
}

// The texts come in the log in this order (each after the one before it);
// the first that does not, or "".
std::string firstOutOfOrder(std::string const& log, std::vector<std::string> const& texts) {
  size_t at = 0;
  for (std::string const& text : texts) {
    at = log.find(text, at);
    if (at == std::string::npos) return text;
    at += text.size();
  }
  return "";
}

// The request as sent from another address: the sender is the u32 element
// of the header, its value at bytes 17 to 20.
VQCPointer<VQCBuffer> fromSender(VQCPointer<VQCBuffer> const& message, char const* sender) {
  VQCPointer<VQCBuffer> copy(new VQCBuffer(message->getLength(), 0));
  unsigned char const* from = *message;
  copy->copy(from, message->getLength());
  unsigned char* bytes = *copy;
  EXPECT_EQ(0x0a000009u, unsigned(bytes[17]) << 24 | unsigned(bytes[18]) << 16 | unsigned(bytes[19]) << 8 | bytes[20]);
  std::uint32_t const address = VQCIpAddress(sender).getNumberForm();
  for (int i = 0; i < 4; ++i) bytes[17 + i] = static_cast<unsigned char>(address >> (24 - 8 * i));
  return copy;
}

class SensorDaemon : public ::testing::Test {
 protected:
  SensorDaemon() : sensor(dir) {}

  void SetUp() override {
    if (unshare(CLONE_NEWIPC) != 0) GTEST_SKIP() << "a private IPC namespace needs root (CAP_SYS_ADMIN)";
  }

  // The sensor runs built with the test's sanitizer: whatever it reported
  // fails the test.
  void TearDown() override {
    sensor.process().stop();
    // A sensor run under libfaketime leaves nothing in /dev/shm.
    for (pid_t pid : sensor.process().faketimePids())
      EXPECT_TRUE(quvtest::faketimeLeftovers(pid).empty()) << "libfaketime's entries of pid " << pid;
    std::string const output = quvtest::readFile(dir.file("quv-sn.out"));
    EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
    EXPECT_EQ(std::string::npos, output.find("runtime error:")) << output;
  }

  void startSensor(std::vector<std::string> const& options = {}, std::vector<std::string> const& env = {}) {
    sensor.start(options, env);
    ASSERT_TRUE(sensor.waitRunning()) << sensor.log();
  }

  // Sends a request on the segment and returns the one response to it.
  Response exchange(VQCPointer<VQCBuffer> const& request) {
    segments().send(request);
    Response r;
    EXPECT_TRUE(segments().receive(r)) << sensor.log();
    return r;
  }

  // Programs latency collection, so that GetData is served.
  bool programLatency() {
    if (exchange(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType != VQRST_Handshake) return false;
    return exchange(sensortest::setLatencyParams(2)).responseType == VQRST_Success;
  }

  // A regular GetData and every response to it up to the end of data: the
  // captured-data units read back with the independent reader.
  sensortest::AnswerSummary regularGetData(unsigned int number) {
    segments().send(sensortest::getData(number, VQGDF_Regular));
    std::vector<std::vector<unsigned char> > units;
    for (;;) {
      VQCPointer<VQCBuffer> bytes;
      if (!segments().receiveBytes(bytes)) {
        ADD_FAILURE() << "no end of data after " << units.size() << " units\n" << sensor.log();
        break;
      }
      Response const r = sensortest::decode(bytes);
      EXPECT_EQ(number, r.requestNumber);
      if (r.responseType == VQRST_EndOfData) {
        EXPECT_EQ(VQRT_GetData, r.requestType);
        break;
      }
      EXPECT_EQ(VQRST_CapturedData, r.responseType);
      unsigned char const* p = *bytes;
      units.emplace_back(p, p + bytes->getLength());
    }
    return sensortest::summarize(units);
  }

  double secondsToExit(int limitMs = 10000) {
    auto t0 = std::chrono::steady_clock::now();
    if (sensor.process().wait(limitMs) == -1) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  quvtest::TempDir dir;
  sensortest::Sensor sensor;
  // The sub-agent's ends, opened after the sensor made the segments.
  sensortest::Segments& segments() {
    if (!mSegments) mSegments.reset(new sensortest::Segments());
    return *mSegments;
  }
  std::unique_ptr<sensortest::Segments> mSegments;
};

TEST_F(SensorDaemon, HandshakeIsAnsweredWithTheHostsOwnAddress) {
  startSensor();
  Response r = exchange(sensortest::handshake(11, sensortest::capability(2, 2, 2)));
  EXPECT_EQ(VQRST_Handshake, r.responseType);
  EXPECT_EQ(VQRT_Handshake, r.requestType);
  EXPECT_EQ(11u, r.requestNumber);
  // The request went to 10.0.0.1: the sensor takes that as its own address.
  EXPECT_EQ("10.0.0.1", r.sender);
  EXPECT_EQ("10.0.0.1", r.handshakeAddress);
  EXPECT_TRUE(sensor.waitLog("Received First Request from Collector @10.0.0.9")) << sensor.log();
}

// The Collector's address follows the sender of the requests: a new sender
// replaces it (once, however many requests it sends), and the old one
// coming back replaces it again. (GetData before any programming, answered
// out of sequence: a Handshake would also store the address it carries.)
TEST_F(SensorDaemon, TheCollectorsAddressIsReplacedWhenTheSenderChanges) {
  startSensor();
  char const* const senders[] = {"10.0.0.9", "10.0.0.10", "10.0.0.10", "10.0.0.9"};
  unsigned int number = 20;
  for (char const* sender : senders) {
    Response r = exchange(fromSender(sensortest::getData(++number, VQGDF_Regular), sender));
    EXPECT_EQ(VQRST_OutOfSequence, r.responseType) << sender;
  }
  ASSERT_TRUE(sensor.waitLog("Relocated Collector at 10.0.0.9")) << sensor.log();
  std::string const log = sensor.log();
  EXPECT_EQ(1u, linesWith(log, {"Received First Request from Collector @10.0.0.9"})) << log;
  EXPECT_EQ(1u, linesWith(log, {"Received First Request from Relocated Collector at 10.0.0.10"})) << log;
  EXPECT_EQ(1u, linesWith(log, {"Received First Request from Relocated Collector at 10.0.0.9"})) << log;
  EXPECT_EQ("", firstOutOfOrder(log, {"Collector @10.0.0.9", "Relocated Collector at 10.0.0.10",
                                      "Relocated Collector at 10.0.0.9"}));
}

TEST_F(SensorDaemon, NoAdapterInTheSanEndsTheStartWithStatusZero) {
  sensor.san().writeScenario("");
  sensor.start();
  ASSERT_EQ(0, sensor.process().wait(15000)) << sensor.log();
  std::string const log = sensor.log();
  EXPECT_NE(std::string::npos, log.find("The system does not have any adapters"));
  EXPECT_NE(std::string::npos, log.find("Got exit condition: 'No Adapters... Sensor would terminate'"));
  // Started threads were stopped and the segments and fifos removed.
  EXPECT_FALSE(exists(dir.file("quv-sn-command.fifo")));
}

TEST_F(SensorDaemon, RegularGetDataAnswersTheTreesUnitsThenEndOfData) {
  startSensor();
  ASSERT_TRUE(programLatency()) << sensor.log();
  // One initiator, and two LUNs through one port: two paths, each once.
  sensortest::AnswerSummary const answer = regularGetData(7);
  EXPECT_EQ(3u, answer.units);
  EXPECT_EQ(1u, answer.initiators);
  EXPECT_EQ(2u, answer.paths);
  EXPECT_EQ(0u, answer.luns);
}

// The initiator has no scope records: its first answer after a Handshake
// carries it (descriptor only), later ones leave it out, until the next
// Handshake. The paths carry a record in every answer and come every time.
// A GetData of other flags is not answered but counts as served, so the
// answer after it leaves the initiator out; a GetData refused while paused
// does not count.
TEST_F(SensorDaemon, AnInitiatorWithoutRecordsComesOnceAfterEachHandshake) {
  startSensor();
  ASSERT_TRUE(programLatency()) << sensor.log();
  enum Before { Nothing, OtherFlags, Paused };
  struct Step {
    bool handshake;
    Before before;
    std::size_t initiators;
  } const steps[] = {{false, Nothing, 1}, {false, Nothing, 0}, {false, Nothing, 0}, {true, Nothing, 1},
                     {false, Nothing, 0}, {true, OtherFlags, 0}, {true, Paused, 1}};
  unsigned int number = 10;
  for (Step const& step : steps) {
    if (step.handshake) {
      ASSERT_EQ(VQRST_Handshake, exchange(sensortest::handshake(++number, sensortest::capability(2, 2, 2))).responseType);
    }
    // Neither GetData is answered: the next response is the one to the
    // request after it (regularGetData checks the request numbers).
    if (step.before == OtherFlags) segments().send(sensortest::getData(++number, 3));
    if (step.before == Paused) {
      ASSERT_EQ(VQRST_Success, exchange(sensortest::pauseReporting(++number)).responseType);
      segments().send(sensortest::getData(++number, VQGDF_Regular));
      ASSERT_EQ(VQRST_Success, exchange(sensortest::resumeReporting(++number)).responseType);
    }
    sensortest::AnswerSummary const answer = regularGetData(++number);
    EXPECT_EQ(step.initiators, answer.initiators) << "GetData #" << number;
    EXPECT_EQ(0u, answer.initiatorRecords) << "GetData #" << number;
    EXPECT_EQ(2u, answer.paths) << "GetData #" << number;
  }
}

TEST_F(SensorDaemon, RefreshBringsAChangedSanIntoTheTree) {
  // The refresher waits 1200 seconds: under libfaketime at 600 times the
  // speed, two seconds. The heartbeat would find no sub-agent as fast, so
  // its period is made long.
  if (!sensor.setClockSpeed(600)) GTEST_SKIP() << "no fast clock: libfaketime missing, or ThreadSanitizer";
  startSensor({"-b", "1000000"});
  // LUN 1 goes, LUN 2 comes.
  std::string const lun0 = sensor.san().file("t0l0p0"), lun2 = sensor.san().file("t0l2p0");
  std::ofstream(lun2).flush();
  char const* const entry = " 0 0 %u 0x010000 5006016000000000 5006016100000000 0x%04x000000000000 port=1000000000000010\n";
  char line[256];
  std::string scenario = "adapter simfc-0 2000000000000001 1000000000000010\n";
  for (unsigned int lun : {0u, 2u}) {
    std::snprintf(line, sizeof line, entry, lun, lun);
    scenario += "map simfc-0 " + (lun == 0 ? lun0 : lun2) + line;
  }
  scenario += quvtest::naaDeviceLine(lun0, "6006016000000000") + quvtest::naaDeviceLine(lun2, "6006016000000002");
  sensor.san().writeScenario(scenario);
  ASSERT_TRUE(quvtest::waitFor(
      [&] {
        std::string const log = sensor.log();
        return log.find("Discovered New LUN <6006016000000002>") != std::string::npos &&
               log.find("Done with the tree build", log.find("Discovered New LUN <6006016000000002>")) !=
                   std::string::npos;
      },
      30000))
      << sensor.log();
  std::string const log = sensor.log();
  EXPECT_NE(std::string::npos, log.find("|6006016000000001> : Active -> Inactive")) << log;
  EXPECT_NE(std::string::npos, log.find("LUN <6006016000000001> : Active -> Inactive")) << log;
  EXPECT_EQ(std::string::npos, log.find("Exiting Tree Refresher with error")) << log;
  ASSERT_TRUE(sensor.process().running());
  ASSERT_TRUE(programLatency()) << sensor.log();
  // The answer carries the new path and, until this answer commits it, the
  // one that went: three paths, then two.
  EXPECT_EQ(3u, regularGetData(8).paths);
  EXPECT_EQ(2u, regularGetData(9).paths);
}

TEST_F(SensorDaemon, OwnAddressIsTheHostsUntilARequestNamesOne) {
  startSensor();
  // A request sent to no address in particular: the answer carries the
  // host's IPv4 address from start-up, never an empty one.
  Response r = exchange(sensortest::handshake(12, sensortest::capability(2, 2, 2), "0.0.0.0"));
  EXPECT_EQ(VQRST_Handshake, r.responseType);
  EXPECT_EQ(VQCIpAddress::getLocalAddress().getStringForm(), r.sender);
  EXPECT_EQ(r.sender, r.handshakeAddress);
  EXPECT_NE("0.0.0.0", r.sender);
}

TEST_F(SensorDaemon, HelpShowsNineLinesWithTheOptionsInForce) {
  quvtest::CommandResult help =
      quvtest::runCommand({QUV_SN_PROGRAM, "-d", "63", "-b", "7", "-h"}, {"VQ_QUV_SENSOR_DIR=" + dir.path()});
  EXPECT_EQ(0, help.status);
  // The tool's output holds standard error too: the log lines before the
  // log file is set.
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = help.output.find('\n', at)) != std::string::npos; at = end + 1)
    if (!std::isdigit(static_cast<unsigned char>(help.output[at]))) lines.push_back(help.output.substr(at, end - at));
  ASSERT_EQ(9u, lines.size()) << help.output;
  EXPECT_EQ("quv-sn -[hvsDldc] VALUE", lines[0]);
  EXPECT_EQ("  -d {number}      : Debug level - OR of numbers from 0-7 (default: 63)", lines[5]);
  EXPECT_EQ("  -S               : Run Sensor in Sniffer Mode", lines[7]);
  EXPECT_EQ("  -b {number}      : Heartbeat Timeout (default: 7)", lines[8]);
}

TEST_F(SensorDaemon, GetDataPauseAndResumeGetTheirSpecifiedAnswers) {
  startSensor();
  // Not programmed for collection: out of sequence, regular and immediate alike.
  for (unsigned char flags : {VQGDF_Regular, VQGDF_Immediate}) {
    Response r = exchange(sensortest::getData(20 + flags, flags));
    EXPECT_EQ(VQRST_OutOfSequence, r.responseType) << int(flags);
    EXPECT_EQ(20u + flags, r.requestNumber);
  }
  EXPECT_EQ(VQRST_Success, exchange(sensortest::pauseReporting(30)).responseType);
  // Paused: nothing at all comes back for GetData; the next answer is the
  // resume's.
  segments().send(sensortest::getData(31, VQGDF_Regular));
  Response r = exchange(sensortest::resumeReporting(32));
  EXPECT_EQ(VQRST_Success, r.responseType);
  EXPECT_EQ(32u, r.requestNumber);

  struct Row {
    VQCPointer<VQCBuffer> request;
    unsigned int code;
    char const* detail;
  } const rows[] = {
      {sensortest::resumeReporting(40), 11, "Received ResumeReporting when already Running"},
      {sensortest::setCollectionPeriod(41, 59), 6, "Specified Collection Period less than Minimum"},
  };
  for (Row const& row : rows) {
    Response f = exchange(row.request);
    EXPECT_EQ(VQRST_Failure, f.responseType);
    EXPECT_EQ(row.code, f.failureCode);
    EXPECT_NE(std::string::npos, f.failureText.find("Failure : for '")) << f.failureText;
    EXPECT_NE(std::string::npos, f.failureText.find(row.detail)) << f.failureText;
  }
  // The data poller takes an accepted period.
  EXPECT_EQ(VQRST_Success, exchange(sensortest::setCollectionPeriod(42, 60)).responseType);
  EXPECT_EQ(VQRST_Success, exchange(sensortest::pauseReporting(50)).responseType);
  Response again = exchange(sensortest::pauseReporting(51));
  EXPECT_EQ(VQRST_Failure, again.responseType);
  EXPECT_EQ(11u, again.failureCode);
}

TEST_F(SensorDaemon, UnreadableRequestsAreDroppedAndTheWorkerGoesOn) {
  startSensor();
  // A version without a handler and bytes that are no message are each
  // dropped without answer, and the next requests are served in order.
  segments().send(sensortest::withVersion(sensortest::handshake(1, sensortest::capability(2, 2, 2)), 9));
  VQCPointer<VQCBuffer> junk(new VQCBuffer(40, 0));
  segments().send(junk);
  Response scope = exchange(sensortest::setScopeParams(2));
  EXPECT_EQ(VQRST_Success, scope.responseType);
  EXPECT_EQ(2u, scope.requestNumber);
  Response r = exchange(sensortest::handshake(3, sensortest::capability(2, 2, 2)));
  EXPECT_EQ(VQRST_Handshake, r.responseType);
  EXPECT_EQ(3u, r.requestNumber);
  EXPECT_TRUE(sensor.waitLog("Nap Exception, Ignoring and continuing")) << sensor.log();
  EXPECT_EQ(std::string::npos, sensor.log().find("Sensor Worker exiting"));
}

// The lines of the Collector backup file that start with the word.
std::vector<std::string> backupLines(quvtest::TempDir const& dir, std::string const& word) {
  std::vector<std::string> lines;
  std::ifstream in(dir.file("collector-data"));
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, word.size() + 1, word + " ") == 0) lines.push_back(line);
  return lines;
}

// SetLatencyParams as the Collector sends it: a programming the poller
// refuses leaves no line; the first one is taken at once and kept as one
// backup line; the same one again is refused; a different one replaces the
// line and reaches the poller at once (flags 2) or only later (flags 1); a
// restarted sensor replays the line before any request.
TEST_F(SensorDaemon, LatencyProgrammingIsKeptInTheBackupFileAndReplayedAfterARestart) {
  startSensor();
  Response bad = exchange(sensortest::setLatencyParams(1, 1, 3600, 3, 0, 1));
  EXPECT_EQ(VQRST_Failure, bad.responseType);
  EXPECT_EQ(6u, bad.failureCode);
  EXPECT_NE(std::string::npos, bad.failureText.find("The search type value 3 is invalid")) << bad.failureText;
  EXPECT_TRUE(backupLines(dir, "LATENCY_EN").empty());

  EXPECT_EQ(VQRST_Success, exchange(sensortest::setLatencyParams(2, 1, 3600, 2, 0, 1)).responseType);
  EXPECT_EQ(std::vector<std::string>{"LATENCY_EN SearchType: 2 Base: 0 Step: 1"}, backupLines(dir, "LATENCY_EN"));
  Response same = exchange(sensortest::setLatencyParams(3, 2, 60, 2, 0, 1));
  EXPECT_EQ(VQRST_Failure, same.responseType);
  EXPECT_EQ(11u, same.failureCode);

  EXPECT_EQ(VQRST_Success, exchange(sensortest::setLatencyParams(4, 2, 0, 1, 100, 50)).responseType);
  EXPECT_EQ(std::vector<std::string>{"LATENCY_EN SearchType: 1 Base: 100 Step: 50"}, backupLines(dir, "LATENCY_EN"));

  // A bad re-programming is refused when it comes, also one deferred to a
  // later boundary (flags 1): the programming in force stays, in the poller
  // and in the backup file.
  for (unsigned int flags : {1u, 2u}) {
    Response refused = exchange(sensortest::setLatencyParams(40 + flags, flags, 3600, 1, 0, 214748365));
    EXPECT_EQ(VQRST_Failure, refused.responseType) << flags;
    EXPECT_EQ(6u, refused.failureCode) << flags;
    EXPECT_NE(std::string::npos, refused.failureText.find("The base(0) and step(214748365) for linear buckets"))
        << refused.failureText;
    EXPECT_EQ(std::vector<std::string>{"LATENCY_EN SearchType: 1 Base: 100 Step: 50"},
              backupLines(dir, "LATENCY_EN"));
  }

  EXPECT_EQ(VQRST_Success, exchange(sensortest::setLatencyParams(5, 1, 3600, 2, 10, 5)).responseType);
  EXPECT_EQ(std::vector<std::string>{"LATENCY_EN SearchType: 2 Base: 10 Step: 5"}, backupLines(dir, "LATENCY_EN"));

  sensor.process().stop();
  mSegments.reset();
  startSensor();
  // The replayed programming is the one in force.
  Response replayed = exchange(sensortest::setLatencyParams(6, 2, 0, 2, 10, 5));
  EXPECT_EQ(VQRST_Failure, replayed.responseType);
  EXPECT_EQ(11u, replayed.failureCode);
  EXPECT_EQ(1u, backupLines(dir, "LATENCY_EN").size());
  sensor.process().stop();
  // The poller got each programming that was to reach it at once, and the
  // deferred one only from the replay; no refused one reached it.
  std::string const log = quvtest::readFile(dir.file("log/quv-sn.log"));
  auto count = [&log](std::string const& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(1u, count("Setting Latency Params: SearchType: 2, Base: 0, Step: 1")) << log;
  EXPECT_EQ(1u, count("Setting Latency Params: SearchType: 1, Base: 100, Step: 50"));
  EXPECT_EQ(1u, count("Setting Latency Params: SearchType: 2, Base: 10, Step: 5"));
  EXPECT_EQ(0u, count("Step: 214748365"));
}

// The whole sensor across a collection boundary: under libfaketime its wall
// clock starts a few seconds before one. Latency is programmed from the
// backup file, so an immediate GetData waits for the data poller's
// collection at the boundary and is served only after it, as a regular
// GetData: the captured-data units, then the end of data.
TEST_F(SensorDaemon, AnImmediateGetDataIsServedAfterTheCollectionAtTheBoundary) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "libfaketime's clock wrappers are not instrumented for ThreadSanitizer";
#endif
  char const* const cFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (!exists(cFaketime)) GTEST_SKIP() << "libfaketime (Debian faketime) is not installed";
  std::ofstream(dir.file("collector-data")) << "LATENCY_EN SearchType: 2 Base: 0 Step: 1\n";
  long long const boundary = (static_cast<long long>(time(nullptr)) / 900 + 2) * 900;
  char start[64];
  time_t const startTime = static_cast<time_t>(boundary - 3);
  struct tm utc;
  strftime(start, sizeof start, "@%Y-%m-%d %H:%M:%S", gmtime_r(&startTime, &utc));
  startSensor({}, {"LD_PRELOAD=" + quvtest::simulatedScsiLibrary() + " " + cFaketime,
                   std::string("FAKETIME=") + start, "TZ=UTC"});
  segments().send(sensortest::getData(7, VQGDF_Immediate));
  unsigned int units = 0;
  for (Response r; segments().receive(r, 20) && r.requestNumber == 7; ++units) {
    if (r.responseType == VQRST_EndOfData) break;
    ASSERT_EQ(VQRST_CapturedData, r.responseType) << sensor.log();
  }
  // One unit each for the initiators, the paths and the third part (empty
  // without multipath).
  EXPECT_EQ(3u, units) << sensor.log();
  sensor.process().stop();
  std::string const log = quvtest::readFile(dir.file("log/quv-sn.log"));
  size_t const begin = log.find("Data Collection --- BEGIN   " + std::to_string(boundary));
  size_t const end = log.find("Data Collection --- END", begin);
  ASSERT_NE(std::string::npos, begin) << log;
  ASSERT_NE(std::string::npos, end);
  // Received once as immediate before the collection, once more as regular after it.
  size_t const first = log.find("Received: GetData");
  EXPECT_LT(log.find("Processed: GetData (Immediate)"), begin);
  EXPECT_LT(first, begin);
  EXPECT_GT(log.find("Received: GetData", first + 1), end);
  EXPECT_EQ(std::string::npos, log.find("Data Collection --- BEGIN", end));  // once
}

TEST_F(SensorDaemon, SniffModeLogsTheFirstCollectorAndStopsWithoutAnswer) {
  startSensor({"-S"});
  segments().send(sensortest::handshake(5, sensortest::capability(2, 2, 2)));
  double const seconds = secondsToExit();
  ASSERT_GE(seconds, 0) << sensor.log();
  EXPECT_EQ(0, sensor.process().wait(0));
  Response r;
  EXPECT_FALSE(segments().receive(r, 0));
  std::string const log = sensor.log();
  EXPECT_NE(std::string::npos, log.find("Sniff-mode: Found a Collector @10.0.0.9"));
  EXPECT_NE(std::string::npos, log.find("Sensor Worker exiting : Sniff-mode: Found a Collector"));
}

TEST_F(SensorDaemon, BackupFileIsReplayedAtStartAndBadLinesAreSkipped) {
  // Written by an earlier run (the modules' lines), with lines a crash or
  // another hand left: an unknown word, a lower-case word, binary bytes, an
  // overlong word.
  std::ofstream(dir.file("collector-data"))
      << "LATENCY_EN SearchType: 2 Base: 0 Step: 1\n"
      << "garbage here\n"
      << "latency_en SearchType: 2 Base: 0 Step: 1\n"
      << "\x01\xff\xfe\n"
      << std::string(300, 'X') << "\n"
      << "SCOPE_EN\n";
  startSensor();
  // The replay ran before the first request is served.
  EXPECT_EQ(VQRST_Handshake, exchange(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  std::string const log = sensor.log();
  // Both known lines were handed on: the latency module programmed the
  // poller from its line; the scope module replayed its line and so wrote it
  // anew, once.
  EXPECT_NE(std::string::npos, log.find("Setting Latency Params: SearchType: 2, Base: 0, Step: 1")) << log;
  size_t notFound = 0;
  for (size_t at = log.find("Error Handling Request: Not Found"); at != std::string::npos;
       at = log.find("Error Handling Request: Not Found", at + 1))
    ++notFound;
  EXPECT_EQ(0u, notFound) << log;
  EXPECT_EQ(1u, quvtest::countLines(quvtest::readFile(dir.file("collector-data")), "SCOPE_EN"));
  // The lines of no known kind are skipped with the parser's trace line
  // only: no notice of the replay's own.
  EXPECT_EQ(std::string::npos, log.find("ReplayCollectorBackupFile")) << log;
  EXPECT_LE(4u, linesWith(log, {" -T- parseBackupFileLine ", " Left"})) << log;
  EXPECT_TRUE(sensor.process().running());
}

// A Collector backup file of the wrong kind never holds the worker nor stops
// the sensor: a fifo with a writer that never writes and a directory are
// not read, and of a file far longer than the few lines the sensor writes
// only the first 64 KiB are replayed (a latency line past them is not) and
// kept by the next rewrite. Each start answers requests, and SIGTERM ends it
// within 5 s.
TEST_F(SensorDaemon, ABackupFileOfTheWrongKindNeverHoldsTheWorker) {
  std::string const path = dir.file("collector-data");
  auto startAnswerAndStop = [&](char const* kind) {
    SCOPED_TRACE(kind);
    startSensor();
    EXPECT_EQ(VQRST_Handshake, exchange(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType)
        << sensor.log();
    sensor.process().signal(SIGTERM);
    double const seconds = secondsToExit(5000);
    EXPECT_GE(seconds, 0) << sensor.log();
    mSegments.reset();
  };

  ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
  int const reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int const writer = open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  startAnswerAndStop("fifo with a writer");
  close(writer);
  close(reader);
  ASSERT_EQ(0, unlink(path.c_str()));

  ASSERT_EQ(0, mkdir(path.c_str(), 0700));
  startAnswerAndStop("directory");
  ASSERT_EQ(0, rmdir(path.c_str()));

  // One megabyte without a line end, then a latency line.
  {
    std::ofstream out(path);
    out << std::string(1024 * 1024, 'x') << "\nLATENCY_EN SearchType: 3 Base: 7 Step: 9\n";
  }
  startSensor();
  ASSERT_TRUE(programLatency()) << sensor.log();
  std::string const log = sensor.log();
  EXPECT_NE(std::string::npos,
            log.find("The Collector backup file " + path + " is longer than 65536 bytes; the rest is ignored"))
      << log.substr(0, 4096);
  EXPECT_EQ(std::string::npos, log.find("Setting Latency Params: SearchType: 3, Base: 7, Step: 9"));
  // The rewrite of SetLatencyParams kept only what was read.
  std::string const rewritten = quvtest::readFile(path);
  EXPECT_LE(rewritten.size(), 65536u + 64u);
  EXPECT_EQ(1u, quvtest::countLines(rewritten, "LATENCY_EN"));
  sensor.process().signal(SIGTERM);
  EXPECT_GE(secondsToExit(5000), 0);
}

// The log's size limit and kept count come from the configuration file that
// -c names: with "LogMaxSize = 65536" and "LogKeptFiles = 2" the sensor's log
// (code 255) rotates at 64 KiB and two rotated files stay.
TEST_F(SensorDaemon, TheConfigurationFileSetsTheLogSizeAndTheKeptFiles) {
  std::string const conf = dir.file("sensor.conf");
  std::ofstream(conf) << "# a small log\nLogMaxSize = 65536\nLogKeptFiles = 2\n";
  std::string const logPath = dir.file("log/quv-sn.log");
  auto allLogs = [&] {
    return quvtest::readFile(logPath + ".2") + quvtest::readFile(logPath + ".1") + quvtest::readFile(logPath);
  };
  sensor.start({"-c", conf});
  ASSERT_TRUE(quvtest::waitFor(
      [&] { return !sensor.process().running() || allLogs().find("quv-sn is running") != std::string::npos; }, 20000));
  ASSERT_TRUE(sensor.process().running()) << allLogs();
  // Each request adds its lines until the second rotation.
  for (unsigned int number = 1; number <= 2000 && !exists(logPath + ".2"); ++number)
    ASSERT_EQ(VQRST_Handshake, exchange(sensortest::handshake(number, sensortest::capability(2, 2, 2))).responseType);
  for (unsigned int number = 2001; number <= 2020; ++number)
    exchange(sensortest::handshake(number, sensortest::capability(2, 2, 2)));
  sensor.process().signal(SIGTERM);
  EXPECT_GE(secondsToExit(5000), 0);
  for (char const* suffix : {"", ".1", ".2"}) {
    struct stat info;
    ASSERT_EQ(0, ::stat((logPath + suffix).c_str(), &info)) << suffix;
    EXPECT_LE(info.st_size, 65536) << suffix;
    if (*suffix != '\0') {
      EXPECT_GT(info.st_size, 32768) << suffix;
    }
  }
  EXPECT_FALSE(exists(logPath + ".3"));
}

// Without FC support (the simulated host here has none) every SetScopeParams
// is accepted, marks scope programmed and rewrites its one backup line; the
// next start replays that line.
TEST_F(SensorDaemon, SetScopeParamsWithoutFcIsAcceptedAndKeptInTheBackupFile) {
  // No vendor library: the sensor starts without FC support.
  startSensor({}, {"VQ_LIBZEL_PATH=" + dir.file("no-libzel.so")});
  EXPECT_NE(std::string::npos, sensor.log().find("No Libzel Found or Disabled..."));
  for (unsigned int number = 1; number <= 2; ++number) {
    Response r = exchange(sensortest::setScopeParams(number));
    EXPECT_EQ(VQRST_Success, r.responseType) << r.failureText;
    EXPECT_EQ(unsigned(VQRT_SetScopeParams), r.requestType);
    EXPECT_EQ(number, r.requestNumber);
    EXPECT_EQ("SCOPE_EN\n", quvtest::readFile(dir.file("collector-data")));
  }
  std::string const log = sensor.log();
  EXPECT_NE(std::string::npos, log.find("No FC VQAPI QAPI Adapter registered"));
  sensor.process().signal(SIGTERM);
  ASSERT_NE(-1, sensor.process().wait(10000));

  // The restart replays the line before it serves a request, and keeps it once.
  startSensor();
  EXPECT_EQ(VQRST_Handshake, exchange(sensortest::handshake(3, sensortest::capability(2, 2, 2))).responseType);
  EXPECT_EQ("SCOPE_EN\n", quvtest::readFile(dir.file("collector-data")));
  // Once the Handshake's line is written, so is everything logged before it.
  ASSERT_TRUE(sensor.waitLog("Received: Handshake from Collector"));
  EXPECT_EQ(std::string::npos, sensor.log().find("ScopeAgent Registration Failed"));
  EXPECT_EQ(VQRST_Success, exchange(sensortest::setScopeParams(4)).responseType);
}

// What an operator reads at the default log code over two runs without FC
// support: the first serves GetData out of sequence and paused, pause and
// resume, and programs latency; the second replays the programming from the
// backup file. Each row: fragments of a line and how many lines hold them.
TEST_F(SensorDaemon, TheLinesAnOperatorReadsFromStartThroughReplayToShutdown) {
  startSensor();
  EXPECT_EQ(VQRST_OutOfSequence, exchange(sensortest::getData(1, VQGDF_Regular)).responseType);
  EXPECT_EQ(VQRST_Success, exchange(sensortest::pauseReporting(2)).responseType);
  segments().send(sensortest::getData(3, VQGDF_Regular));
  EXPECT_EQ(VQRST_Success, exchange(sensortest::resumeReporting(4)).responseType);
  EXPECT_EQ(VQRST_Success, exchange(sensortest::setLatencyParams(5)).responseType);
  EXPECT_EQ(0, sensor.process().stop());
  mSegments.reset();
  startSensor();
  EXPECT_EQ(VQRST_Handshake, exchange(sensortest::handshake(6, sensortest::capability(2, 2, 2))).responseType);
  EXPECT_EQ(0, sensor.process().stop());
  std::string const log = quvtest::readFile(dir.file("log/quv-sn.log"));

  struct Row {
    std::vector<std::string> fragments;
    size_t lines;
  } const rows[] = {
      // Start-up, in each run.
      {{" -I- initSampleLatencyQapiAdapter ", "Creating the Sample Latency QAPI Adapter..."}, 2},
      {{" -I- initSampleLatencyQapiAdapter ", "Registering the Sample Latency QAPI Adapter..."}, 2},
      {{" -I- initThreadComponents ", "Creating LatencyPoller Thread object..."}, 2},
      {{"Creating the FC VQAPI QAPI Adapter..."}, 0},
      {{"Scope Output Pipe Reader Client"}, 0},
      // The generic module: GetData's early returns (out of sequence, paused),
      // pause and resume, and its init and stop in each run.
      {{" -T- handleGetDataRequest ", " Entered"}, 2},
      {{" -T- handleGetDataRequest ", " Left"}, 2},
      {{" -T- handlePauseReportingRequest ", " Left"}, 1},
      {{" -T- handleResumeReportingRequest ", " Left"}, 1},
      {{" -T- init ", "SensorGenericFeatureModule:", " Entered"}, 2},
      {{" -T- init ", "SensorGenericFeatureModule:", " Left"}, 2},
      {{" -T- stop ", "SensorGenericFeatureModule:", " Entered"}, 2},
      {{" -T- stop ", "SensorGenericFeatureModule:", " Left"}, 2},
      // Latency: the request form in the first run, the replay in the second.
      {{" -T- handleSetLatencyRequest ", "Enabling the Quillon poller for latency collection"}, 1},
      {{" -N- handleSetLatencyRequest ", "Enabling the Quillon poller for latency collection"}, 1},
      {{" -I- handleSetLatencyRequest ", "Marked Latency Feature as Programmed"}, 1},
      {{" -T- setAsProgrammed ", " Left"}, 2},
      // Shutdown without FC: four channels, nothing of the scope agent.
      {{" -I- destroyCommandIpc ", "Closing and Destroying Command Pipe..."}, 2},
      {{"ScopeAgentInput Pipe"}, 0},
      {{"ScopeAgentOutput Pipe"}, 0},
  };
  for (Row const& row : rows) EXPECT_EQ(row.lines, linesWith(log, row.fragments)) << row.fragments.back();
  // Every registry lookup and programmed-state query is a pair.
  for (char const* method : {" -T- has ", " -T- isProgrammed "}) {
    EXPECT_LT(0u, linesWith(log, {method, " Entered"})) << method;
    EXPECT_EQ(linesWith(log, {method, " Entered"}), linesWith(log, {method, " Left"})) << method;
  }
  EXPECT_EQ("", firstOutOfOrder(log, {"Closing and Destroying Request Pipe...", "End of destroy",
                                      "Closing and Destroying Command Pipe...",
                                      "Closing and Destroying Response Pipe...",
                                      "Closing and Destroying Output Pipe...",
                                      "Performing common system data destruction"}));
}

TEST_F(SensorDaemon, RestartsAfterKillWithStaleFiles) {
  startSensor();
  sensor.process().signal(SIGKILL);
  ASSERT_NE(-1, sensor.process().wait(5000));
  // What the killed sensor left behind.
  EXPECT_TRUE(exists(dir.file("quv-sn.pid")));
  EXPECT_TRUE(exists(dir.file("quv-sn-command.fifo")));
  startSensor();
  Response r = exchange(sensortest::handshake(2, sensortest::capability(2, 2, 2)));
  EXPECT_EQ(VQRST_Handshake, r.responseType);
}

TEST_F(SensorDaemon, SigtermAndDashSEndTheSensorWithinSeconds) {
  quvtest::ChildProcess stopper;
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "SIGTERM" : "-s");
    startSensor();
    if (way == 0) {
      sensor.process().signal(SIGTERM);
    } else {
      stopper.start({QUV_SN_PROGRAM, "-s"}, {"VQ_QUV_SENSOR_DIR=" + dir.path()}, dir.file("stopper.out"));
      EXPECT_EQ(0, stopper.wait(10000));
    }
    double const seconds = secondsToExit();
    ASSERT_GE(seconds, 0) << sensor.log();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(0, sensor.process().wait(0));
    // The shutdown closed and removed what the sensor made.
    EXPECT_FALSE(exists(dir.file("quv-sn-command.fifo")));
    EXPECT_FALSE(exists(dir.file("quv-sn-status.fifo")));
    EXPECT_NE(std::string::npos, sensor.log().find("End of destroy"));
  }
}

TEST_F(SensorDaemon, FailedStartsEndWithNonZeroStatus) {
  startSensor();
  struct Row {
    std::vector<std::string> options;
    char const* what;
  } const rows[] = {{{"-x"}, "unknown option"}, {{"-b"}, "missing value"}, {{}, "second instance"}};
  for (Row const& row : rows) {
    quvtest::ChildProcess second;
    std::vector<std::string> argv = {QUV_SN_PROGRAM, "-D", "false"};
    argv.insert(argv.end(), row.options.begin(), row.options.end());
    second.start(argv, {"VQ_QUV_SENSOR_DIR=" + dir.path()}, dir.file("second.out"));
    int const status = second.wait(10000);
    EXPECT_NE(-1, status) << row.what;
    EXPECT_NE(0, status) << row.what;
  }
  EXPECT_TRUE(sensor.process().running());
}

TEST_F(SensorDaemon, PeerPidFileNotTouchedStopsTheSensorAtAShortPeriod) {
  // No sub-agent: its pid file is never touched. With -b 1 the second
  // missed check finds no process behind it, and the sensor stops.
  startSensor({"-b", "1"});
  double const seconds = secondsToExit(15000);
  ASSERT_GE(seconds, 0) << sensor.log();
  EXPECT_LT(seconds, 10.0);
  EXPECT_NE(std::string::npos, sensor.log().find("Failed in getting the status of subagent"));
  EXPECT_NE(std::string::npos, sensor.log().find("Creating the Heartbeat Handler Thread object...1"));
}

// A daemon that refuses to start says why on its standard error, where a
// run in the foreground and a service manager's journal show it, and not
// only in its log: each refusal's reason, prefixed by the daemon's name.
TEST_F(SensorDaemon, ARefusedStartSaysWhyOnStandardError) {
  std::string const pidFile = dir.file("quv-sn.pid"), commandFifo = dir.file("quv-sn-command.fifo");
  struct Row {
    char const* what;
    std::function<void()> plant, remove;
    bool subAgent;  // quv-sa's start, else the sensor's
    std::string reason;
  } const rows[] = {
      {"the sensor's pid file is a fifo", [&] { ASSERT_EQ(0, ::mkfifo(pidFile.c_str(), 0600)); },
       [&] { ::unlink(pidFile.c_str()); }, false, "Pid file " + pidFile + " is not a regular file of this user"},
      {"the command fifo is a regular file", [&] { std::ofstream(commandFifo) << "x"; },
       [&] { ::unlink(commandFifo.c_str()); }, false,
       "'" + commandFifo + "' exists and is not a fifo of this user; refusing to use it"},
      {"another user holds the request segment's key",
       [&] {
         pid_t squatter = ::fork();
         if (squatter == 0)
           _exit(::setuid(65534) == 0 && ::shmget(0xdead, 4096, IPC_CREAT | IPC_EXCL | 0600) >= 0 ? 0 : 1);
         int status = -1;
         ::waitpid(squatter, &status, 0);
         ASSERT_EQ(0, status);
       },
       [&] { ::shmctl(::shmget(0xdead, 0, 0), IPC_RMID, nullptr); }, false,
       "The shared-memory segment under key 0xdead belongs to uid 65534, not to this user; refusing to use it "
       "(ipcs -m lists it; its owner or root removes it with ipcrm -M 0xdead)"},
      {"quv-sa without the sensor's segments", [] {}, [] {}, true,
       "No shared-memory segment under key 0xdead: the server side has not created it"},
      {"quv-sa's pid file is a fifo", [&] { ASSERT_EQ(0, ::mkfifo(dir.file("quv-sa.pid").c_str(), 0600)); },
       [&] { ::unlink(dir.file("quv-sa.pid").c_str()); }, true,
       "Pid file " + dir.file("quv-sa.pid") + " is not a regular file of this user"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    row.plant();
    std::string output;
    if (row.subAgent) {
      quvtest::CommandResult const result =
          quvtest::runCommand({QUV_SA_PROGRAM, "-D", "false"}, {"VQ_QUV_SENSOR_DIR=" + dir.path()}, 20000);
      EXPECT_EQ(1, result.status);
      output = result.output;
      EXPECT_NE(std::string::npos, output.find("quv-sa: " + row.reason)) << output;
    } else {
      sensor.start();
      EXPECT_EQ(1, sensor.process().wait(15000));
      output = quvtest::readFile(dir.file("quv-sn.out"));
      EXPECT_NE(std::string::npos, output.find("quv-sn: " + row.reason)) << output;
    }
    row.remove();
  }
}

// A log file a long run brought close to "LogMaxSize" (default 10 MiB): the
// sensor's next lines rotate it, and neither file passes the limit.
TEST_F(SensorDaemon, RotationKeepsTheLogFilesWithinTheirLimit) {
  ASSERT_EQ(0, ::mkdir(dir.file("log").c_str(), 0700));
  std::string const path = dir.file("log/quv-sn.log");
  {
    std::ofstream old(path);
    old << std::string(gcDefaultLogMaxSize - 512, 'x') << '\n';
  }
  // (The harness looks for its start line past the old file's length.)
  sensor.start();
  ASSERT_TRUE(quvtest::waitFor(
      [&] { return quvtest::readFile(path).find("quv-sn is running") != std::string::npos; }, 10000))
      << quvtest::readFile(dir.file("quv-sn.out"));
  ASSERT_TRUE(programLatency());
  sensor.process().stop();
  struct stat current, previous;
  ASSERT_EQ(0, ::stat(path.c_str(), &current));
  ASSERT_EQ(0, ::stat((path + ".1").c_str(), &previous));
  EXPECT_LE(static_cast<unsigned long>(previous.st_size), gcDefaultLogMaxSize);
  EXPECT_GT(static_cast<unsigned long>(previous.st_size), gcDefaultLogMaxSize - 512);
  EXPECT_LE(static_cast<unsigned long>(current.st_size), gcDefaultLogMaxSize);
}

// ------------------------------------------------ end to end through quv-sa

class SensorEndToEnd : public SensorDaemon {
 protected:
  SensorEndToEnd() : snmpd(dir.path(), cBase), collector(snmpd) {}

  void SetUp() override {
    SensorDaemon::SetUp();
    if (IsSkipped()) return;
    snmpd.start();
    startPeers();
    if (HasFatalFailure()) return;
    std::vector<std::string> options = daemonOptions;
    options.insert(options.end(), sensorOptions.begin(), sensorOptions.end());
    startSensor(options, sensorEnv);
    startSubagent();
  }

  // Starts quv-sa and waits until snmpd routes the object to it.
  void startSubagent() {
    std::vector<std::string> env = snmpd.subAgentEnv();
    env.push_back("VQ_QUV_SENSOR_DIR=" + dir.path());
    std::vector<std::string> argv = {QUV_SA_PROGRAM, "-D", "false"};
    argv.insert(argv.end(), daemonOptions.begin(), daemonOptions.end());
    subagent.start(argv, env, dir.file("quv-sa.out"));
    ASSERT_TRUE(quvtest::waitFor(
        [&] {
          if (!subagent.running()) return true;
          return collector.get(oidAt(100)).raw.find("No Such Object") == std::string::npos;
        },
        15000));
    ASSERT_TRUE(subagent.running()) << quvtest::readFile(dir.file("log/quv-sa.log"));
  }

  void TearDown() override {
    subagent.stop();
    SensorDaemon::TearDown();
  }

  // What must run before the sensor starts; the sensor's further environment.
  virtual void startPeers() {}
  std::vector<std::string> sensorOptions, sensorEnv;

  // SET of a regular GetData, then its first answer from index 101.
  quvtest::SnmpAnswer firstGetDataAnswer(unsigned int number) {
    quvtest::SnmpAnswer set = collector.set(oidAt(100), sensortest::hexOf(sensortest::getData(number, VQGDF_Regular)));
    EXPECT_TRUE(set.ok) << set.raw;
    quvtest::SnmpAnswer answer;
    EXPECT_TRUE(quvtest::waitFor(
        [&] {
          answer = collector.getNext(oidAt(101));
          if (!answer.ok || answer.hex.size() < 22) return false;
          Response const r = sensortest::decodeHex(answer.hex);
          return r.requestNumber == number && r.responseType != VQRST_NotAvailable;
        },
        10000))
        << answer.raw << sensor.log();
    return answer;
  }

  // Options both daemons start with.
  std::vector<std::string> daemonOptions;

  // A regular GetData as the Collector fetches it: the SET on base.100, then
  // GETNEXT from base.101 on, each asking with the index just answered, up to
  // the end of data; the captured-data units read back with the independent
  // reader.
  sensortest::AnswerSummary fetchGetData(unsigned int number) {
    quvtest::SnmpAnswer set = collector.set(oidAt(100), sensortest::hexOf(sensortest::getData(number, VQGDF_Regular)));
    EXPECT_TRUE(set.ok) << set.raw;
    std::vector<std::vector<unsigned char> > units;
    std::string index = "101";
    bool const ended = quvtest::waitFor(
        [&] {
          quvtest::SnmpAnswer answer = collector.getNext(oidAt(std::stoull(index)));
          if (!answer.ok || answer.hex.size() < 22) return false;
          index = answer.oid.substr(answer.oid.rfind('.') + 1);
          Response const r = sensortest::decodeHex(answer.hex);
          if (r.requestNumber != number || r.responseType == VQRST_NotAvailable) return false;
          if (r.responseType == VQRST_EndOfData) return true;
          if (r.responseType != VQRST_CapturedData) {
            ADD_FAILURE() << "response type " << unsigned(r.responseType) << " code " << r.failureCode << " "
                          << r.failureText;
            return true;
          }
          std::string const bytes = quvtest::fromHex(answer.hex);
          units.emplace_back(bytes.begin(), bytes.end());
          return false;
        },
        20000);
    EXPECT_TRUE(ended) << "no end of data after " << units.size() << " units\n" << sensor.log();
    return sensortest::summarize(units);
  }

  // SET of the request on base.100, then the answer by GETNEXT on base.100.
  Response ask(VQCPointer<VQCBuffer> const& request) {
    quvtest::SnmpAnswer set = collector.set(oidAt(100), sensortest::hexOf(request));
    EXPECT_TRUE(set.ok) << set.raw;
    quvtest::SnmpAnswer answer;
    bool const ok = quvtest::waitFor(
        [&] {
          answer = collector.getNext(oidAt(100));
          if (!answer.ok || answer.hex.size() < 22) return false;
          Response r = sensortest::decodeHex(answer.hex);
          return r.requestNumber == requestNumber(request) && r.responseType != VQRST_NotAvailable;
        },
        5000);
    EXPECT_TRUE(ok) << answer.raw << sensor.log();
    return ok ? sensortest::decodeHex(answer.hex) : Response();
  }

  static unsigned int requestNumber(VQCPointer<VQCBuffer> const& request) {
    unsigned char const* p = *request;
    return unsigned(p[12]) << 24 | unsigned(p[13]) << 16 | unsigned(p[14]) << 8 | p[15];
  }

  quvtest::Snmpd snmpd;
  quvtest::Collector collector;
  quvtest::ChildProcess subagent;
};

TEST_F(SensorEndToEnd, HandshakeNegotiatesVersionsAsTheTableSays) {
  struct Row {
    unsigned char captured, getData, latency, handshake;  // the Collector's
    unsigned int code;                                    // 0: answered, else failure code
    int wantCaptured, wantGetData, wantLatency;
  } const rows[] = {
      {1, 1, 1, 1, 0, 1, 1, 1},  // an old Collector: its versions
      {2, 2, 2, 1, 0, 2, 2, 2},  // the sensor's own
      {3, 9, 5, 5, 0, 2, 2, 2},  // newer: the sensor's, and 17 stays 1
      {1, 2, 1, 1, 0, 1, 2, 1},  // each type on its own
      {0, 2, 2, 1, 8, 0, 0, 0},  // no captured-data version: refused
  };
  unsigned int number = 100;
  for (Row const& row : rows) {
    SCOPED_TRACE(number);
    Response r = ask(sensortest::handshake(++number, sensortest::capability(row.captured, row.getData, row.latency,
                                                                           row.handshake)));
    if (row.code != 0) {
      EXPECT_EQ(VQRST_Failure, r.responseType);
      EXPECT_EQ(row.code, r.failureCode);
      continue;
    }
    ASSERT_EQ(VQRST_Handshake, r.responseType);
    ASSERT_TRUE(r.hasCapability);
    EXPECT_EQ(row.wantCaptured, r.captured);
    EXPECT_EQ(row.wantGetData, r.getData);
    EXPECT_EQ(row.wantLatency, r.latency);
    EXPECT_EQ(1, r.handshake);
    EXPECT_EQ(1, r.responseMessage);
    EXPECT_NE("0.0.0.0", r.handshakeAddress);
  }
}

TEST_F(SensorEndToEnd, GetDataBeforeProgrammingIsOutOfSequence) {
  EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  quvtest::SnmpAnswer set = collector.set(oidAt(100), sensortest::hexOf(sensortest::getData(2, VQGDF_Regular)));
  ASSERT_TRUE(set.ok) << set.raw;
  // A GetData answer is fetched from index 101 on.
  quvtest::SnmpAnswer answer;
  ASSERT_TRUE(quvtest::waitFor(
      [&] {
        answer = collector.getNext(oidAt(101));
        return answer.ok && answer.hex.size() > 22 &&
               sensortest::decodeHex(answer.hex).responseType == VQRST_OutOfSequence;
      },
      5000))
      << answer.raw << sensor.log();
  Response r = sensortest::decodeHex(answer.hex);
  EXPECT_EQ(VQRT_GetData, r.requestType);
  EXPECT_EQ(2u, r.requestNumber);
}

// SetScopeParams as the Collector sends it: a SET through snmpd and quv-sa,
// the answer by GETNEXT; the programming is kept as the backup line.
TEST_F(SensorEndToEnd, SetScopeParamsIsProgrammedAndKeptAsTheBackupLine) {
  EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  Response r = ask(sensortest::setScopeParams(2));
  EXPECT_EQ(VQRST_Success, r.responseType) << r.failureText;
  EXPECT_EQ(unsigned(VQRT_SetScopeParams), r.requestType);
  EXPECT_EQ("SCOPE_EN\n", quvtest::readFile(dir.file("collector-data")));
}

// ------------------------------------------ scope end to end with quv-sca

// The sensor in the simulated SAN with the simulated vendor event library and
// quv-sca running on it, in the sensor's directory, on the same adapter (the
// SAN's initiator 2000000000000001.1000000000000010).
class ScopeEndToEnd : public SensorEndToEnd {
 protected:
  void SetUp() override {
    if (fastClock && !sensor.setClockSpeed(60))
      GTEST_SKIP() << "no fast clock: libfaketime missing, or ThreadSanitizer";
    std::ofstream(dir.file("zel-scenario")) << "adapter 2000000000000001 1000000000000010\n";
    // The sensor only probes the library: it gets no control fifo.
    sensorEnv = {"VQ_LIBZEL_PATH=" QUV_ZELSIM_LIBRARY, "QUV_ZEL_SCENARIO=" + dir.file("zel-scenario"),
                 "-QUV_ZEL_CONTROL", "-QUV_ZEL_JOURNAL"};
    SensorEndToEnd::SetUp();
  }

  void TearDown() override {
    SensorEndToEnd::TearDown();
    scopeAgent.stop();
  }

  void startPeers() override { startScopeAgent(); }

  void startScopeAgent() {
    std::remove(dir.file("quvscacmd.fifo").c_str());
    std::vector<std::string> argv = {QUV_SCA_PROGRAM, "-D", "false"};
    argv.insert(argv.end(), daemonOptions.begin(), daemonOptions.end());
    scopeAgent.start(argv,
                     {"VQ_QUV_SENSOR_DIR=" + dir.path(), "VQ_QUV_LOG_DIR=" + dir.path(),
                      "VQ_LIBZEL_PATH=" QUV_ZELSIM_LIBRARY, "QUV_ZEL_SCENARIO=" + dir.file("zel-scenario"),
                      "QUV_ZEL_CONTROL=" + dir.file("zelctl"), "QUV_ZEL_JOURNAL=" + dir.file("journal")},
                     dir.file("quv-sca.out"));
    ASSERT_TRUE(quvtest::waitFor([&] { return exists(dir.file("quvscacmd.fifo")) && exists(dir.file("quvscaout.fifo")); },
                                 20000))
        << quvtest::readFile(dir.file("quv-sca.log"));
  }

  // Has the library fire; waits until it reports the command done.
  bool fire(std::string const& line) {
    size_t const before = quvtest::countLines(journal(), "fired ");
    std::ofstream(dir.file("zelctl")) << line << "\n";
    return quvtest::waitFor([&] { return quvtest::countLines(journal(), "fired ") > before; }, 20000);
  }
  std::string journal() const { return quvtest::readFile(dir.file("journal")); }

  // GetData answers until one carries scope records (a collection at a
  // 900-second boundary files them; the fast clock brings one within 15 s).
  sensortest::AnswerSummary scopeAnswer(unsigned int& number) {
    sensortest::AnswerSummary summary;
    quvtest::waitFor(
        [&] {
          summary = fetchGetData(++number);
          return summary.initiatorRecords > 0;
        },
        40000);
    return summary;
  }

  quvtest::ChildProcess scopeAgent;
  // The sensor's clock runs 60 times faster, so that a collection at a
  // 900-second boundary comes within seconds.
  bool fastClock = true;
};

// With the vendor library the sensor has FC support and opens the scope
// agent's fifos at start; without quv-sca its start fails.
TEST_F(SensorDaemon, WithTheVendorLibraryButNoScopeAgentTheStartFails) {
  std::ofstream(dir.file("zel-scenario")) << "adapter 2000000000000001 1000000000000010\n";
  sensor.start({}, {"VQ_LIBZEL_PATH=" QUV_ZELSIM_LIBRARY, "QUV_ZEL_SCENARIO=" + dir.file("zel-scenario"),
                    "-QUV_ZEL_CONTROL", "-QUV_ZEL_JOURNAL"});
  int const status = sensor.process().wait(30000);
  EXPECT_NE(-1, status);
  EXPECT_NE(0, status);
  std::string const log = sensor.log();
  EXPECT_NE(std::string::npos, log.find("quvscaout.fifo")) << log;
  EXPECT_EQ(std::string::npos, log.find("quv-sn is running"));
}

// A PLOGI event about the SAN's target port 5006016100000000.
std::string const cPlogiPayload = "000000005006016100000000" "5006016000000000";

TEST_F(ScopeEndToEnd, FiredEventsReachTheCollectorAsScopeRecords) {
  std::string const log = sensor.log();
  EXPECT_EQ(std::string::npos, log.find("No FC VQAPI QAPI Adapter registered")) << log;
  EXPECT_NE(std::string::npos, log.find("Registering the ScopeAgent Interface as tree user")) << log;
  EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  Response r = ask(sensortest::setScopeParams(2));
  ASSERT_EQ(VQRST_Success, r.responseType) << r.failureText << sensor.log();
  EXPECT_EQ("SCOPE_EN\n", quvtest::readFile(dir.file("collector-data")));
  EXPECT_LT(0u, quvtest::countLines(journal(), "register vqapi 0 ")) << journal();
  // GetData is served once latency is programmed too.
  ASSERT_EQ(VQRST_Success, ask(sensortest::setLatencyParams(3)).responseType);

  ASSERT_TRUE(fire("event 0 1 1 5 1 " + cPlogiPayload)) << journal();
  unsigned int number = 10;
  sensortest::AnswerSummary const summary = scopeAnswer(number);
  EXPECT_EQ(1u, summary.initiatorRecords) << sensor.log();
  EXPECT_EQ(1u, summary.initiators);
}

// With FC support the start opens the scope agent's two fifos and the
// shutdown closes its input third and its output last, each with its line.
TEST_F(ScopeEndToEnd, TheScopeAgentsChannelsAreOpenedAtStartAndClosedInTheirPlaces) {
  subagent.stop();
  EXPECT_EQ(0, sensor.process().stop());
  std::string const log = sensor.log();
  struct Row {
    std::vector<std::string> fragments;
  } const rows[] = {
      {{" -I- initFcVqapiQapiAdapter ", "Creating the FC VQAPI QAPI Adapter..."}},
      {{" -I- initFcVqapiQapiAdapter ", "Registering the FC VQAPI QAPI Adapter..."}},
      {{" -I- initScopeAgentInputIpc ", "Creating Scope Output Pipe Reader Client..."}},
      {{" -T- initScopeAgentInputIpc ", "Opening Scope Output Pipe Reader Client..."}},
      {{" -I- initScopeAgentOutputIpc ", "Creating Scope Command Pipe Writer Client..."}},
      {{" -T- initScopeAgentOutputIpc ", "Opening Scope Command Pipe Writer Client..."}},
      {{" -I- destroyScopeAgentInputIpc ", "Closing and Destroying ScopeAgentInput Pipe..."}},
      {{" -I- destroyScopeAgentOutputIpc ", "Closing and Destroying ScopeAgentOutput Pipe..."}},
  };
  for (Row const& row : rows) EXPECT_EQ(1u, linesWith(log, row.fragments)) << row.fragments.back() << "\n" << log;
  EXPECT_EQ("", firstOutOfOrder(log, {"Creating the FC VQAPI QAPI Adapter...",
                                      "Registering the FC VQAPI QAPI Adapter...",
                                      "Creating the Sample Latency QAPI Adapter...",
                                      "Creating Scope Output Pipe Reader Client...",
                                      "Creating Scope Command Pipe Writer Client..."}));
  EXPECT_EQ("", firstOutOfOrder(log, {"Stopping the Scope feature module...", "Closing ScopeAgent Interface...",
                                      "Closing and Destroying Request Pipe...", "End of destroy",
                                      "Closing and Destroying Command Pipe...",
                                      "Closing and Destroying ScopeAgentInput Pipe...",
                                      "Closing and Destroying Response Pipe...",
                                      "Closing and Destroying Output Pipe...",
                                      "Closing and Destroying ScopeAgentOutput Pipe...",
                                      "Performing common system data destruction"}));
}

// The programming is replayed from the backup file at the next start: the
// new scope agent gets its registrations without a SetScopeParams, and
// events reach the Collector.
TEST_F(ScopeEndToEnd, ScopeIsReplayedFromTheBackupFileAfterARestart) {
  EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  ASSERT_EQ(VQRST_Success, ask(sensortest::setScopeParams(2)).responseType) << sensor.log();
  ASSERT_EQ(VQRST_Success, ask(sensortest::setLatencyParams(3)).responseType);
  subagent.stop();
  sensor.process().stop();
  mSegments.reset();
  // The sensor's ShutDown ended the scope agent.
  EXPECT_NE(-1, scopeAgent.wait(10000));
  std::remove(dir.file("journal").c_str());

  startScopeAgent();
  startSensor({}, sensorEnv);
  ASSERT_TRUE(quvtest::waitFor([&] { return quvtest::countLines(journal(), "register vqapi 0 ") > 0; }, 10000))
      << journal() << sensor.log();
  EXPECT_EQ(1u, quvtest::countLines(quvtest::readFile(dir.file("collector-data")), "SCOPE_EN"));
  std::vector<std::string> env = snmpd.subAgentEnv();
  env.push_back("VQ_QUV_SENSOR_DIR=" + dir.path());
  subagent.start({QUV_SA_PROGRAM, "-D", "false"}, env, dir.file("quv-sa.out"));
  ASSERT_TRUE(quvtest::waitFor(
      [&] { return collector.get(oidAt(100)).raw.find("No Such Object") == std::string::npos; }, 15000));
  EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(3, sensortest::capability(2, 2, 2))).responseType);

  ASSERT_TRUE(fire("event 0 1 1 2 1 " + cPlogiPayload)) << journal();
  unsigned int number = 10;
  EXPECT_EQ(1u, scopeAnswer(number).initiatorRecords) << sensor.log();
}

// A SetScopeParams whose StartScope exchange is given up (the scope agent
// stalled past the reply limit) is refused; once the agent goes on, the
// worker's retry after the next request programs scope, and it is kept as the
// backup line.
TEST_F(ScopeEndToEnd, ARefusedProgrammingIsRetriedUntilScopeIsProgrammed) {
  EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  ASSERT_TRUE(quvtest::stopChild(scopeAgent.pid()));
  Response refused = ask(sensortest::setScopeParams(2));
  EXPECT_EQ(VQRST_Failure, refused.responseType);
  EXPECT_EQ(0u, quvtest::countLines(quvtest::readFile(dir.file("collector-data")), "SCOPE_EN"));
  scopeAgent.signal(SIGCONT);

  unsigned int number = 2;
  ASSERT_TRUE(quvtest::waitFor(
      [&] {
        ask(sensortest::handshake(++number, sensortest::capability(2, 2, 2)));
        return quvtest::countLines(quvtest::readFile(dir.file("collector-data")), "SCOPE_EN") == 1;
      },
      20000))
      << sensor.log();
  EXPECT_LT(0u, quvtest::countLines(journal(), "register vqapi 0 ")) << journal();
  // Programmed: a second SetScopeParams is refused as a repeat.
  Response again = ask(sensortest::setScopeParams(++number));
  EXPECT_EQ(VQRST_Failure, again.responseType);
  EXPECT_EQ(11u, again.failureCode);
}

// ------------------------------- a stalled or out-of-step quv-sca, end to end

// The sensor at 120 times the speed, its clock started some seconds before a
// collection boundary, with quv-sca stalled (SIGSTOP) or fed bytes out of
// step. Whatever quv-sca does, the sensor answers Handshake and GetData, its
// latency records keep coming, and SIGTERM ends it within 5 s.
class ScopeAgentFaults : public ScopeEndToEnd {
 protected:
  void SetUp() override {
    fastClock = false;
    long long const real = static_cast<long long>(time(nullptr));
    // The sensor's first boundary comes about 4 s (480 of its seconds)
    // after its start, later ones every 7.5 s.
    long long const boundary = (real / 900 + 2) * 900;
    if (!sensor.setClockSpeed(120, boundary - 480 - real))
      GTEST_SKIP() << "no fast clock: libfaketime missing, or ThreadSanitizer";
    // At that speed the sensor's heartbeat period would be 2 s, and a quv-sa
    // slow to start on a loaded machine would count as dead.
    sensorOptions = {"-b", "1000000"};
    ScopeEndToEnd::SetUp();
  }

  // Programs latency (the scope programming is the test's own business).
  void programLatencyBySnmp() {
    EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
    ASSERT_EQ(VQRST_Success, ask(sensortest::setLatencyParams(2)).responseType) << sensor.log();
  }

  // The sensor serves the Collector: a Handshake, and a GetData after a
  // collection later than the given count carries latency records of the
  // paths.
  void expectServing(unsigned int& number, size_t collections) {
    EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(++number, sensortest::capability(2, 2, 2))).responseType)
        << sensor.log();
    ASSERT_TRUE(quvtest::waitFor([&] { return countOf("Data Collection --- END") > collections; }, 40000))
        << sensor.log();
    EXPECT_LT(0u, fetchGetData(++number).pathRecords) << sensor.log();
    EXPECT_TRUE(sensor.process().running());
  }

  size_t countOf(std::string const& text) const {
    std::string const log = sensor.log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  void expectStopWithin5Seconds() {
    subagent.stop();
    sensor.process().signal(SIGTERM);
    double const seconds = secondsToExit();
    ASSERT_GE(seconds, 0) << sensor.log();
    EXPECT_LT(seconds, 5.0) << sensor.log();
    EXPECT_EQ(std::string::npos, sensor.log().find("Exiting Quillon Poller with error")) << sensor.log();
  }
};

// quv-sca stalled across a boundary: that collection's scope exchange is
// given up and logged, the collection goes on without scope records, and
// nothing stops.
TEST_F(ScopeAgentFaults, StalledAcrossACollectionBoundary) {
  programLatencyBySnmp();
  ASSERT_EQ(VQRST_Success, ask(sensortest::setScopeParams(3)).responseType) << sensor.log();
  fetchGetData(4);
  size_t const collections = countOf("Data Collection --- END");
  ASSERT_TRUE(quvtest::stopChild(scopeAgent.pid()));
  ASSERT_TRUE(sensor.waitLog("Scope data collection failed, no scope records at ", 40000)) << sensor.log();
  unsigned int number = 10;
  expectServing(number, collections);
  scopeAgent.signal(SIGCONT);
  expectStopWithin5Seconds();
}

// The sensor starts, with scope in its backup file, while quv-sca is
// stalled: the start goes on, the Collector is served, and once quv-sca goes
// on it gets the targets and the scope programming (the worker's retry).
class ScopeAgentStalledAtStart : public ScopeAgentFaults {
 protected:
  void startPeers() override {
    std::ofstream(dir.file("collector-data")) << "SCOPE_EN\nLATENCY_EN SearchType: 2 Base: 0 Step: 1\n";
    startScopeAgent();
    ASSERT_TRUE(quvtest::stopChild(scopeAgent.pid()));
  }
};

TEST_F(ScopeAgentStalledAtStart, TheStartGoesOnAndScopeComesWhenTheAgentDoes) {
  unsigned int number = 0;
  expectServing(number, 0);
  EXPECT_EQ(0u, quvtest::countLines(journal(), "register vqapi 0 "));
  scopeAgent.signal(SIGCONT);
  ASSERT_TRUE(quvtest::waitFor(
      [&] {
        ask(sensortest::handshake(++number, sensortest::capability(2, 2, 2)));
        return quvtest::countLines(journal(), "register vqapi 0 ") > 0;
      },
      20000))
      << sensor.log();
  EXPECT_TRUE(quvtest::waitFor(
      [&] { return quvtest::readFile(dir.file("quv-sca.log")).find("Registered Target <") != std::string::npos; },
      20000))
      << quvtest::readFile(dir.file("quv-sca.log"));
  expectStopWithin5Seconds();
}

// Bytes out of step on both fifos: 200 frames and a frame cut short on the
// response fifo, a frame cut short and then a byte now and then on the
// command fifo. The sensor takes none of them for an answer and goes on.
TEST_F(ScopeAgentFaults, BytesOutOfStepOnBothFifos) {
  programLatencyBySnmp();
  int const answers = ::open(dir.file("quvscaout.fifo").c_str(), O_WRONLY | O_NONBLOCK);
  int const commands = ::open(dir.file("quvscacmd.fifo").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(answers, 0);
  ASSERT_GE(commands, 0);
  std::string const success = std::string("\0\0\0\7\2\0\5\0\0\0\0", 11);
  std::string garbage;
  for (int i = 0; i < 200; ++i) garbage += success;
  garbage += std::string("\0\0\0\x64", 4) + "cut";
  EXPECT_EQ(ssize_t(garbage.size()), ::write(answers, garbage.data(), garbage.size()));
  std::string const cut = std::string("\0\0\0\x40", 4) + "cut";
  EXPECT_EQ(ssize_t(cut.size()), ::write(commands, cut.data(), cut.size()));
  // The programming is answered, whatever the scope agent made of it.
  Response scope = ask(sensortest::setScopeParams(3));
  EXPECT_TRUE(scope.responseType == VQRST_Success || scope.responseType == VQRST_Failure) << sensor.log();
  unsigned int number = 10;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(1, ::write(commands, "x", 1));
  expectServing(number, countOf("Data Collection --- END"));
  ::close(answers);
  ::close(commands);
  expectStopWithin5Seconds();
}

// quv-sca stalled when the sensor stops: the stop sends ShutDown, waits a
// few seconds for the answer, and goes on. At the real speed: the wait is
// the real one.
class ScopeAgentStalledAtStop : public ScopeEndToEnd {
 protected:
  ScopeAgentStalledAtStop() { fastClock = false; }
};

TEST_F(ScopeAgentStalledAtStop, TheStopWaitsAFewSecondsOnly) {
  EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  ASSERT_EQ(VQRST_Success, ask(sensortest::setScopeParams(2)).responseType) << sensor.log();
  ASSERT_TRUE(quvtest::stopChild(scopeAgent.pid()));
  subagent.stop();
  sensor.process().signal(SIGTERM);
  double const seconds = secondsToExit();
  ASSERT_GE(seconds, 0) << sensor.log();
  EXPECT_LT(seconds, 5.0) << sensor.log();
  EXPECT_NE(std::string::npos, sensor.log().find("Ignoring ScopeAgent closing exception")) << sensor.log();
  scopeAgent.signal(SIGCONT);
}

// ------------------------------------ latency of a real device, end to end

// A loop device on a file of the test's directory, detached again when the
// test ends, also when it fails. path() is empty when none could be attached.
class LoopDevice {
 public:
  explicit LoopDevice(std::string const& backingFile) {
    for (char const* tool : {"/usr/sbin/losetup", "/sbin/losetup"})
      if (exists(tool)) mTool = tool;
    std::ofstream(backingFile).flush();
    if (mTool.empty() || ::truncate(backingFile.c_str(), 8 << 20) != 0) return;
    quvtest::CommandResult const r = quvtest::runCommand({mTool, "-f", "--show", backingFile}, {});
    size_t const at = r.output.rfind("/dev/loop");
    if (r.status == 0 && at != std::string::npos) mPath = r.output.substr(at, r.output.find('\n', at) - at);
  }
  ~LoopDevice() {
    if (!mPath.empty()) quvtest::runCommand({mTool, "-d", mPath}, {});
  }
  LoopDevice(LoopDevice const&) = delete;
  LoopDevice& operator=(LoopDevice const&) = delete;
  std::string const& path() const { return mPath; }
  // The kernel's name of the device, as /proc/diskstats shows it.
  std::string name() const { return mPath.substr(mPath.rfind('/') + 1); }

 private:
  std::string mTool, mPath;
};

// Reads and writes completed on the device so far, from /proc/diskstats; -1
// when the device is not listed.
long long completedIos(std::string const& name) {
  std::ifstream in("/proc/diskstats");
  for (std::string line; std::getline(in, line);) {
    unsigned int major, minor;
    char device[64];
    unsigned long long reads, readsMerged, sectorsRead, readTicks, writes;
    if (std::sscanf(line.c_str(), "%u %u %63s %llu %llu %llu %llu %llu", &major, &minor, device, &reads, &readsMerged,
                    &sectorsRead, &readTicks, &writes) == 8 &&
        name == device)
      return static_cast<long long>(reads + writes);
  }
  return -1;
}

// A burst of direct (O_DIRECT) writes and reads of 4 KiB blocks on the device.
bool directIo(std::string const& device) {
  int const fd = ::open(device.c_str(), O_RDWR | O_DIRECT);
  if (fd < 0) return false;
  void* block = nullptr;
  bool ok = ::posix_memalign(&block, 4096, 4096) == 0;
  for (int i = 0; ok && i < 16; ++i) {
    std::memset(block, i, 4096);
    ok = ::pwrite(fd, block, 4096, i * 4096) == 4096 && ::pread(fd, block, 4096, i * 4096) == 4096;
  }
  std::free(block);
  ::close(fd);
  return ok;
}

std::uint32_t u32At(quvtest::Bytes const& bytes, size_t at) {
  return std::uint32_t(bytes.at(at)) << 24 | std::uint32_t(bytes.at(at + 1)) << 16 |
         std::uint32_t(bytes.at(at + 2)) << 8 | bytes.at(at + 3);
}

// A full latency record's elements: u32 time, count, average size and true
// latency, u8 search type, u32 base and step, then the 20 buckets' vector.
struct LatencyRecord {
  std::uint32_t time = 0, ioCount = 0, bucketSum = 0;
  std::vector<std::uint32_t> buckets;
};

LatencyRecord latencyRecord(quvtest::CdRecord const& record) {
  LatencyRecord r;
  r.time = u32At(record.elements, 1);
  r.ioCount = u32At(record.elements, 6);
  if (record.count == 8) {
    for (size_t at = 39; at + 4 <= record.elements.size(); at += 5) {
      r.buckets.push_back(u32At(record.elements, at));
      r.bucketSum += r.buckets.back();
    }
  }
  return r;
}

// quv-sn maps the simulated SAN's one LUN to a loop device of its own; its
// wall clock (libfaketime) starts some seconds before a collection boundary.
class SensorLatencyEndToEnd : public SensorEndToEnd {
 protected:
  static constexpr long long cLead = 20;  // seconds from the start to the boundary

  SensorLatencyEndToEnd() : loop(dir.file("lun.img")) {}

  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "libfaketime's clock wrappers are not instrumented for ThreadSanitizer";
#endif
    if (std::string(QUV_FAKETIME_LIBRARY).empty()) GTEST_SKIP() << "libfaketime (Debian faketime) is not installed";
    if (loop.path().empty()) GTEST_SKIP() << "no loop device could be attached (losetup needs root and loop support)";
    if (completedIos(loop.name()) < 0) GTEST_SKIP() << loop.path() << " is not listed in /proc/diskstats";
    sensor.san().writeScenario(
        "adapter simfc-0 2000000000000001 1000000000000010\n"
        "map simfc-0 " + loop.path() +
        " 0 0 0 0x010000 5006016000000000 5006016100000000 0x0000000000000000 port=1000000000000010\n" +
        quvtest::naaDeviceLine(loop.path(), "6006016000000000"));
    boundary = (static_cast<long long>(time(nullptr)) / 900 + 2) * 900;
    time_t const startTime = static_cast<time_t>(boundary - cLead);
    char start[64];
    struct tm utc;
    strftime(start, sizeof start, "@%Y-%m-%d %H:%M:%S", gmtime_r(&startTime, &utc));
    sensorEnv = {"LD_PRELOAD=" + quvtest::simulatedScsiLibrary() + " " + QUV_FAKETIME_LIBRARY,
                 std::string("FAKETIME=") + start, "TZ=UTC"};
    started = std::chrono::steady_clock::now();
    SensorEndToEnd::SetUp();
  }

  // A regular GetData as the Collector sends it, and its answer fetched by
  // GETNEXT from index 101 on up to the end of data: the captured-data units.
  std::vector<quvtest::CdUnit> getData(unsigned int number) {
    std::vector<quvtest::CdUnit> units;
    quvtest::SnmpAnswer set = collector.set(oidAt(100), sensortest::hexOf(sensortest::getData(number, VQGDF_Regular)));
    EXPECT_TRUE(set.ok) << set.raw;
    unsigned long long index = 101;
    bool const ended = quvtest::waitFor(
        [&] {
          quvtest::SnmpAnswer const a = collector.getNext(oidAt(index));
          if (!a.ok || a.hex.size() < 22) return false;
          index = std::stoull(a.oid.substr(a.oid.rfind('.') + 1));
          Response const r = sensortest::decodeHex(a.hex);
          if (r.responseType == VQRST_EndOfData) return true;
          if (r.responseType == VQRST_CapturedData) units.push_back(quvtest::parseUnit(quvtest::bytesFromHex(a.hex)));
          return false;
        },
        20000);
    EXPECT_TRUE(ended) << units.size() << " units\n" << sensor.log();
    return units;
  }

  // Seconds since the sensor started: its wall clock is boundary - cLead
  // plus these.
  double secondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }

  LoopDevice loop;
  long long boundary = 0;
  std::chrono::steady_clock::time_point started;
};

// The Collector programs latency through snmpd and quv-sa; direct I/O runs
// on the mapped device while the sensor samples; after the collection at the
// boundary, the path's latency record in the GetData answer counts that I/O
// in its buckets.
TEST_F(SensorLatencyEndToEnd, HistogramsOfDirectIoOnTheMappedDeviceArriveInTheGetDataAnswer) {
  ASSERT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  Response programmed = ask(sensortest::setLatencyParams(2, 2, 0, 2, 0, 1));
  ASSERT_EQ(VQRST_Success, programmed.responseType) << programmed.failureText;
  // The I/O must be sampled before the boundary.
  ASSERT_LT(secondsSinceStart(), cLead - 5.0) << "the start and the programming took too long";
  long long const before = completedIos(loop.name());
  std::string const logPath = dir.file("log/quv-sn.log");
  std::string const begin = "Data Collection --- BEGIN   " + std::to_string(boundary);
  ASSERT_TRUE(quvtest::waitFor(
      [&] {
        EXPECT_TRUE(directIo(loop.path())) << loop.path();
        std::string const log = quvtest::readFile(logPath);
        size_t const at = log.find(begin);
        return at != std::string::npos && log.find("Data Collection --- END", at) != std::string::npos;
      },
      (cLead + 30) * 1000))
      << sensor.log();
  long long const kernelIos = completedIos(loop.name()) - before;

  std::vector<quvtest::CdUnit> const units = getData(3);
  std::vector<LatencyRecord> records;
  size_t paths = 0;
  for (quvtest::CdUnit const& unit : units)
    for (quvtest::CdContextVector const& vector : unit.vectors)
      for (quvtest::CdContext const& context : vector.contexts) {
        if (context.tag != 0x5c) continue;
        ++paths;
        for (quvtest::CdDataVector const& data : context.dataVectors)
          for (quvtest::CdRecord const& record : data.records)
            if (data.tag == 0x1c) records.push_back(latencyRecord(record));
      }
  EXPECT_EQ(1u, paths);
  // The collection's own record, then the window's closing dummy.
  std::vector<LatencyRecord> withIo;
  for (LatencyRecord const& r : records)
    if (r.ioCount > 0) withIo.push_back(r);
  ASSERT_EQ(1u, withIo.size()) << records.size() << " latency records\n" << sensor.log();
  LatencyRecord const& r = withIo.front();
  EXPECT_EQ(static_cast<std::uint32_t>(boundary), r.time);
  ASSERT_EQ(20u, r.buckets.size());
  EXPECT_EQ(r.ioCount, r.bucketSum);
  EXPECT_LE(static_cast<long long>(r.ioCount), kernelIos);
  std::string buckets;
  for (std::uint32_t b : r.buckets) buckets += " " + std::to_string(b);
  std::printf("[ figures  ] %s: %lld I/Os by the kernel, %u in the record; buckets:%s\n", loop.name().c_str(),
              kernelIos, r.ioCount, buckets.c_str());
}

// Each of the four parts of a Collector session (snmpd, quv-sa, quv-sn and
// quv-sca on the simulated vendor event library) killed with SIGKILL in turn,
// then started again, with a heartbeat period of one second. The peers of a
// killed daemon stop within three periods, a peer that lives but is stopped is
// told from a dead one and kept; quv-sa reconnects to a restarted
// snmpd by itself; the latency and scope programming come back from the
// backup file; a GetData answer not yet acknowledged is sent again; after the
// clean stop nothing of the four is left behind.
class SuiteFaults : public ScopeEndToEnd {
 protected:
  SuiteFaults() {
    daemonOptions = {"-b", "1"};
    fastClock = false;
  }

  // The latency programming in force is this one when the same programming
  // sent again fails with code 11.
  void expectProgrammingInForce(unsigned int number) {
    Response r = ask(sensortest::setLatencyParams(number, 2, 0, 2, 10, 5));
    EXPECT_EQ(VQRST_Failure, r.responseType);
    EXPECT_EQ(11u, r.failureCode) << r.failureText;
  }

  // Scope is programmed (a second SetScopeParams is a repeat, code 11) and
  // the scope agent has the SAN's target registered, kept as one backup line.
  void expectScopeInForce(unsigned int number) {
    EXPECT_TRUE(quvtest::waitFor([&] { return quvtest::countLines(journal(), "register vqapi 0 ") > 0; }, 10000))
        << journal();
    Response r = ask(sensortest::setScopeParams(number));
    EXPECT_EQ(VQRST_Failure, r.responseType);
    EXPECT_EQ(11u, r.failureCode) << r.failureText;
    EXPECT_EQ(1u, quvtest::countLines(quvtest::readFile(dir.file("collector-data")), "SCOPE_EN"));
  }

  using Clock = std::chrono::steady_clock;

  // Kills the daemon with SIGKILL; the moment it has ended.
  static Clock::time_point killNow(quvtest::ChildProcess& daemon) {
    daemon.signal(SIGKILL);
    EXPECT_NE(-1, daemon.wait(5000));
    return Clock::now();
  }

  // Waits for the peer of a daemon that ended at the given moment to stop by
  // itself, having logged the line; the seconds it took (-1: it runs on),
  // checked against the limit.
  double expectStopInTime(quvtest::ChildProcess& peer, Clock::time_point since,
                          std::function<std::string()> const& log, char const* line) {
    if (peer.wait(15000) == -1) {
      ADD_FAILURE() << "the peer runs on\n" << log();
      return -1;
    }
    double const seconds = std::chrono::duration<double>(Clock::now() - since).count();
    EXPECT_LT(seconds, cPeerStopLimit) << log();
    EXPECT_NE(std::string::npos, log().find(line)) << line;
    return seconds;
  }

  // Waits until none of the three daemons runs, then starts them again in
  // the order an operator would: quv-sca (whose fifos the sensor opens),
  // the sensor, quv-sa; the latency and scope programming are in force again
  // (the next request numbers taken from number).
  void restartDaemons(unsigned int& number) {
    for (quvtest::ChildProcess* daemon : {&subagent, &sensor.process(), &scopeAgent})
      ASSERT_NE(-1, daemon->wait(15000)) << sensor.log();
    mSegments.reset();
    std::remove(dir.file("journal").c_str());
    startScopeAgent();
    if (HasFatalFailure()) return;
    startSensor(daemonOptions, sensorEnv);
    if (HasFatalFailure()) return;
    startSubagent();
    if (HasFatalFailure()) return;
    expectProgrammingInForce(++number);
    expectScopeInForce(++number);
  }

  std::function<std::string()> const sensorLog = [this] { return sensor.log(); };
  std::function<std::string()> const scopeAgentLog = [this] { return quvtest::readFile(dir.file("quv-sca.log")); };
  std::function<std::string()> const subAgentLog = [this] { return quvtest::readFile(dir.file("log/quv-sa.log")); };

  // A peer stops two to three heartbeat periods of one second after the
  // killed daemon's last renewal, which came at most a period before the
  // kill; 1.5 s more covers the stop itself on a loaded machine and under
  // ThreadSanitizer (3.7 s measured there).
  static constexpr double cPeerStopLimit = 4.5;
};

TEST_F(SuiteFaults, EachDaemonKilledMidSessionThenRestarted) {
  ASSERT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  ASSERT_EQ(VQRST_Success, ask(sensortest::setLatencyParams(2, 1, 3600, 2, 10, 5)).responseType);
  ASSERT_EQ(VQRST_Success, ask(sensortest::setScopeParams(3)).responseType) << sensor.log();
  expectScopeInForce(4);
  unsigned int number = 10;

  // snmpd: quv-sa keeps the answer, reconnects, and a GETNEXT that did not
  // acknowledge it yet gets the same packet again.
  {
    SCOPED_TRACE("snmpd");
    quvtest::SnmpAnswer const first = firstGetDataAnswer(++number);
    ASSERT_FALSE(first.oid.empty()) << first.raw;
    // Acknowledges the first packet; the second is then held for a resend.
    quvtest::SnmpAnswer const second = collector.getNext(first.oid);
    ASSERT_TRUE(second.ok) << second.raw;
    snmpd.process().signal(SIGKILL);
    ASSERT_NE(-1, snmpd.process().wait(5000));
    snmpd.start();
    quvtest::SnmpAnswer again;
    ASSERT_TRUE(quvtest::waitFor(
        [&] {
          again = collector.getNext(first.oid);
          return again.ok && !again.hex.empty();
        },
        15000))
        << again.raw << subAgentLog();
    EXPECT_EQ(second.oid, again.oid);
    EXPECT_EQ(second.hex, again.hex);
    EXPECT_TRUE(sensor.process().running());
    EXPECT_TRUE(subagent.running());
    EXPECT_TRUE(scopeAgent.running());
    expectProgrammingInForce(++number);
  }

  // quv-sca alive but stopped (SIGSTOP): after two checks without a renewal
  // the sensor finds it running, says so and goes on.
  {
    SCOPED_TRACE("quv-sca stopped");
    ASSERT_TRUE(quvtest::stopChild(scopeAgent.pid()));
    std::string const alive = "Scopeagent alive but not modifing the mod time of pid file";
    EXPECT_TRUE(quvtest::waitFor([&] { return sensorLog().find(alive) != std::string::npos; }, 10000)) << sensorLog();
    scopeAgent.signal(SIGCONT);
    EXPECT_TRUE(sensor.process().running());
    EXPECT_TRUE(scopeAgent.running());
    expectProgrammingInForce(++number);
  }

  // quv-sa: its peer the sensor stops by itself, and shuts the scope agent
  // down on its way out; all three started again, the programming is
  // replayed from the backup file.
  {
    SCOPED_TRACE("quv-sa");
    double const seconds = expectStopInTime(sensor.process(), killNow(subagent), sensorLog,
                                            "Failed in getting the status of subagent");
    std::cout << "sensor stopped " << seconds << " s after quv-sa was killed\n";
    restartDaemons(number);
    if (HasFatalFailure()) return;
  }

  // quv-sn: its peers quv-sa and quv-sca stop by themselves; all started
  // again over the files the killed sensor left, the programming is
  // replayed.
  {
    SCOPED_TRACE("quv-sn");
    Clock::time_point const killed = killNow(sensor.process());
    double const seconds =
        expectStopInTime(subagent, killed, subAgentLog, "Failed in getting the status of Sensor process");
    double const scopeSeconds =
        expectStopInTime(scopeAgent, killed, scopeAgentLog, "Failed in getting the status of Sensor");
    std::cout << "quv-sa stopped " << seconds << " s and quv-sca by " << scopeSeconds
              << " s after the sensor was killed\n";
    restartDaemons(number);
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::vector<std::string>{"LATENCY_EN SearchType: 2 Base: 10 Step: 5"}, backupLines(dir, "LATENCY_EN"));
  }

  // quv-sca: its peer the sensor stops by itself, and quv-sa after it; all
  // started again over the fifos and pid file the killed agent left, and
  // the new agent gets its registrations from the replayed programming.
  {
    SCOPED_TRACE("quv-sca");
    double const seconds = expectStopInTime(sensor.process(), killNow(scopeAgent), sensorLog,
                                            "Failed in getting the status of scopeagent");
    double const subAgentSeconds =
        expectStopInTime(subagent, Clock::now(), subAgentLog, "Failed in getting the status of Sensor process");
    std::cout << "sensor stopped " << seconds << " s after quv-sca was killed, quv-sa " << subAgentSeconds
              << " s after the sensor\n";
    restartDaemons(number);
    if (HasFatalFailure()) return;
  }

  // A clean stop leaves no process, pid file, fifo or IPC object of the four.
  std::vector<pid_t> const groups = {subagent.pid(), sensor.process().pid(), scopeAgent.pid(), snmpd.process().pid()};
  EXPECT_EQ(0, subagent.stop());
  // The sensor's stop shuts the scope agent down, and ends once the agent has
  // answered (5 s of waiting before the harness kills it).
  Clock::time_point const stopping = Clock::now();
  EXPECT_EQ(0, sensor.process().stop()) << sensorLog();
  std::cout << "the sensor's clean stop took " << std::chrono::duration<double>(Clock::now() - stopping).count()
            << " s\n";
  EXPECT_EQ(0, scopeAgent.wait(10000)) << scopeAgentLog();
  snmpd.stop();
  for (pid_t group : groups) {
    errno = 0;
    EXPECT_TRUE(::kill(-group, 0) != 0 && errno == ESRCH) << "process group " << group;
  }
  // (snmpd leaves its AgentX socket; the next snmpd replaces it.)
  for (char const* name : {"quv-sn.pid", "quv-sa.pid", "quv-sca.pid", "quv-sn-command.fifo", "quv-sn-status.fifo",
                           "quvscacmd.fifo", "quvscaout.fifo", "snmpd.pid"})
    EXPECT_FALSE(exists(dir.file(name))) << name;
  for (char const* table : {"/proc/sysvipc/shm", "/proc/sysvipc/sem", "/proc/sysvipc/msg"}) {
    std::string const text = quvtest::readFile(table);
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << table << ":\n" << text;
  }
}

// The sensor directory on a small tmpfs (in a mount namespace of the test's
// own) that is then filled up. The daemons' standard output and error lie
// outside it: that is where a daemon can say what it could not write.
class FullDisk : public SensorEndToEnd {
 protected:
  void SetUp() override {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      GTEST_SKIP() << "a private mount namespace needs root (CAP_SYS_ADMIN)";
    ASSERT_EQ(0, mount("quv-full", dir.path().c_str(), "tmpfs", 0, "size=2m,mode=0700")) << strerror(errno);
    mounted = true;
    // What the snmpd harness made in the directory before the mount.
    for (char const* name : {"snmpd-persist", "snmpd-conf", "tools-conf"}) ::mkdir(dir.file(name).c_str(), 0700);
    for (char const* name : {"quv-sn.out", "quv-sa.out"})
      ASSERT_EQ(0, symlink(outside.file(name).c_str(), dir.file(name).c_str()));
    SensorEndToEnd::SetUp();
  }

  void TearDown() override {
    SensorEndToEnd::TearDown();
    snmpd.stop();
    if (mounted) umount2(dir.path().c_str(), MNT_DETACH);
  }

  // Writes a file until the tmpfs has no room left.
  void fill() {
    int fd = ::open(dir.file("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> block(64 * 1024, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    int const error = errno;
    ::close(fd);
    ASSERT_EQ(ENOSPC, error);
  }

  quvtest::TempDir outside;
  bool mounted = false;
};

TEST_F(FullDisk, DaemonsKeepServingAndSayWhatTheyCouldNotWrite) {
  ASSERT_EQ(VQRST_Handshake, ask(sensortest::handshake(1, sensortest::capability(2, 2, 2))).responseType);
  fill();
  // The programming is taken although its backup line cannot be kept.
  Response r = ask(sensortest::setLatencyParams(2, 1, 3600, 2, 10, 5));
  EXPECT_EQ(VQRST_Success, r.responseType) << r.failureText;
  quvtest::SnmpAnswer const data = firstGetDataAnswer(3);
  ASSERT_GT(data.hex.size(), 22u);
  EXPECT_EQ(VQRST_CapturedData, sensortest::decodeHex(data.hex).responseType);
  EXPECT_EQ(VQRST_Handshake, ask(sensortest::handshake(4, sensortest::capability(2, 2, 2))).responseType);
  EXPECT_TRUE(sensor.process().running());
  EXPECT_TRUE(subagent.running());

  // What could not be written is named where it can still be read. The log
  // file's last page may still take a few lines: the error about the backup
  // file can land there, and the notice about the log comes once it is full.
  std::string said;
  std::string const notice = "Cannot write log file " + dir.file("log/quv-sn.log") + ": No space left on device";
  EXPECT_TRUE(quvtest::waitFor(
      [&] {
        said = quvtest::readFile(outside.file("quv-sn.out"));
        return said.find(notice) != std::string::npos;
      },
      15000))
      << said;
  EXPECT_NE(std::string::npos, (said + quvtest::readFile(dir.file("log/quv-sn.log")))
                                   .find("Cannot rewrite the Collector backup file "))
      << said;
}

}  // namespace
