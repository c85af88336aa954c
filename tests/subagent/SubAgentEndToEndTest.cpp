// quv-sa end to end: a private snmpd as AgentX master, the fake sensor on the
// two shared-memory segments, quv-sa between them, and the Net-SNMP tools as
// the Collector. Each test runs in a private System V IPC namespace, so that
// the fixed segment keys never meet another test's (or a real sensor's), and
// every segment goes away with the namespace, also when a test fails.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "NapRequestBytes.h"
#include "SnmpHarness.h"
#include "TestSupport.h"

namespace {

char const* const cBase = ".1.3.6.1.4.1.32473.7.1.1";
std::string oidAt(unsigned long long index) { return std::string(cBase) + "." + std::to_string(index); }

using quvtest::request;

// Byte values of an answer given as hex.
unsigned int byteAt(std::string const& hex, size_t i) { return std::stoul(hex.substr(2 * i, 2), nullptr, 16); }
unsigned int unitNumber(std::string const& hex) {
  return byteAt(hex, 33) << 24 | byteAt(hex, 34) << 16 | byteAt(hex, 35) << 8 | byteAt(hex, 36);
}

time_t mtimeOf(std::string const& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

class SubAgentEndToEnd : public ::testing::Test {
 protected:
  SubAgentEndToEnd() : snmpd(dir.path(), cBase), collector(snmpd) {}

  void SetUp() override {
    if (unshare(CLONE_NEWIPC) != 0) GTEST_SKIP() << "a private IPC namespace needs root (CAP_SYS_ADMIN)";
    snmpd.start();
  }

  // The daemons run built with the test's sanitizer: whatever it reported on
  // their standard error fails the test.
  void TearDown() override {
    subagent.stop();
    sensor.stop();
    for (auto const& file : {dir.file("quv-sa.out"), dir.file("fake-sensor.out")}) {
      std::string const output = quvtest::readFile(file);
      EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
      EXPECT_EQ(std::string::npos, output.find("runtime error:")) << output;
    }
  }

  std::vector<std::string> env() const {
    std::vector<std::string> e = snmpd.subAgentEnv();
    e.push_back("VQ_QUV_SENSOR_DIR=" + dir.path());
    return e;
  }

  void startSensor(std::vector<std::string> extra = {}) {
    std::vector<std::string> e = env();
    e.insert(e.end(), extra.begin(), extra.end());
    sensor.start({QUV_TEST_FAKE_SENSOR}, e, dir.file("fake-sensor.out"));
    ASSERT_TRUE(quvtest::waitFor(
        [&] { return quvtest::readFile(dir.file("fake-sensor.out")).find("fake sensor ready") != std::string::npos; },
        10000))
        << quvtest::readFile(dir.file("fake-sensor.out"));
  }

  void startSubAgent(std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {QUV_SA_PROGRAM, "-D", "false"};
    argv.insert(argv.end(), options.begin(), options.end());
    subagent.start(argv, env(), dir.file("quv-sa.out"));
    // Registered once snmpd hands requests for the object to it.
    ASSERT_TRUE(quvtest::waitFor(
        [&] {
          if (!subagent.running()) return true;
          return collector.get(oidAt(100)).raw.find("No Such Object") == std::string::npos;
        },
        15000));
    ASSERT_TRUE(subagent.running()) << subAgentLog();
  }

  void start(std::vector<std::string> sensorEnv = {}, std::vector<std::string> options = {}) {
    startSensor(sensorEnv);
    startSubAgent(options);
  }

  // Ends the fake sensor with the signal and starts a new one, on segments
  // made anew under the same keys, while quv-sa runs on.
  void restartSensor(int acSignal) {
    sensor.signal(acSignal);
    ASSERT_NE(-1, sensor.wait(5000));
    std::string const output = quvtest::readFile(dir.file("fake-sensor.out"));
    EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
    std::ofstream(dir.file("fake-sensor.out"), std::ios::trunc);
    startSensor();
  }

  std::vector<std::string> requestsSeen() const {
    std::vector<std::string> lines;
    std::ifstream in(dir.file("fake-sensor-requests.log"));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  // Walks from index until the first data unit (23): until the sensor's units
  // are filed, a fetch may see Not-Available (20). index ends as the index the
  // unit was answered under.
  quvtest::SnmpAnswer firstUnit(unsigned long long& index) {
    quvtest::SnmpAnswer a;
    bool found = quvtest::waitFor(
        [&] {
          a = collector.getNext(oidAt(index));
          if (!a.ok) return false;
          index = std::stoull(a.oid.substr(a.oid.rfind('.') + 1));
          return byteAt(a.hex, 10) == 23;
        },
        5000);
    if (!found) a.ok = false;
    return a;
  }

  // What quv-sa logged: its log file in the framework's log directory
  // (VQ_QUV_SENSOR_DIR/log) and its standard output and error.
  std::string subAgentLog() const {
    return quvtest::readFile(dir.file("log/quv-sa.log")) + quvtest::readFile(dir.file("quv-sa.out"));
  }

  // The time quv-sa takes to end after the trigger; -1 when it does not end within 10 s.
  double secondsToExit() {
    auto t0 = std::chrono::steady_clock::now();
    if (subagent.wait(10000) == -1) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  quvtest::TempDir dir;
  quvtest::Snmpd snmpd;
  quvtest::Collector collector;
  quvtest::ChildProcess sensor;
  quvtest::ChildProcess subagent;
};

TEST_F(SubAgentEndToEnd, RequestsReachTheSensorByteForByteAndAnswersComeBack) {
  start();
  struct Row {
    unsigned char type;
    unsigned int responseType;
    char const* version;
  } const rows[] = {{1, 17, "2c"}, {2, 18, "1"}, {3, 18, "2c"}, {5, 18, "1"}};
  for (auto const& r : rows) {
    SCOPED_TRACE(int(r.type));
    collector.setVersion(r.version);
    std::string const req = request(r.type, 40 + r.type);
    quvtest::SnmpAnswer set = collector.set(oidAt(100), quvtest::toHex(req));
    ASSERT_TRUE(set.ok) << set.raw;
    ASSERT_TRUE(quvtest::waitFor([&] { return !requestsSeen().empty() && requestsSeen().back() == quvtest::toHex(req); },
                                 5000));
    quvtest::SnmpAnswer answer;
    ASSERT_TRUE(quvtest::waitFor(
        [&] {
          answer = collector.getNext(oidAt(100));
          return answer.ok && answer.hex.size() > 20 && byteAt(answer.hex, 10) == r.responseType;
        },
        5000))
        << answer.raw;
    EXPECT_EQ(oidAt(101), answer.oid);
    EXPECT_EQ(r.type, byteAt(answer.hex, 8));
    // Asked again: the same answer; other indexes are refused.
    EXPECT_EQ(answer.hex, collector.getNext(oidAt(100)).hex);
    EXPECT_FALSE(collector.getNext(oidAt(101)).ok);
  }
}

TEST_F(SubAgentEndToEnd, GetDataUnitsComeBackInOrderWithResend) {
  start({"QUV_FAKE_SENSOR_UNITS=3"});
  ASSERT_TRUE(collector.set(oidAt(100), quvtest::toHex(request(4))).ok);
  unsigned long long index = 101;
  quvtest::SnmpAnswer a = firstUnit(index);
  ASSERT_TRUE(a.ok) << a.raw;
  EXPECT_EQ(1u, unitNumber(a.hex));
  EXPECT_EQ(2400u, a.hex.size());  // a 1200-byte unit
  unsigned int expected = 2;
  for (int step = 0; step < 3; ++step) {
    quvtest::SnmpAnswer next = collector.getNext(oidAt(index));
    ASSERT_TRUE(next.ok) << next.raw;
    EXPECT_EQ(oidAt(index + 1), next.oid);
    if (step == 0) {
      // The Collector lost this answer and asks again with the same index.
      quvtest::SnmpAnswer again = collector.getNext(oidAt(index));
      EXPECT_EQ(next.oid, again.oid);
      EXPECT_EQ(next.hex, again.hex);
    }
    if (expected <= 3) {
      EXPECT_EQ(23u, byteAt(next.hex, 10));
      EXPECT_EQ(expected, unitNumber(next.hex));
      ++expected;
    } else {
      EXPECT_EQ(24u, byteAt(next.hex, 10));  // end of data
    }
    ++index;
  }
  quvtest::SnmpAnswer empty = collector.getNext(oidAt(index));
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(20u, byteAt(empty.hex, 10));  // Not-Available
  EXPECT_EQ(4u, byteAt(empty.hex, 8));
  // A wrong index is refused (v1 reports noSuchName).
  collector.setVersion("1");
  EXPECT_EQ(2, collector.getNext(oidAt(index + 5)).errorStatus);
}

TEST_F(SubAgentEndToEnd, BadRequestsGetTheirErrorsAndNothingReachesTheSensor) {
  start();
  collector.setVersion("1");
  struct Row {
    std::string oid;
    char type;
    std::string value;
    int status;
  } const rows[] = {
      {oidAt(100), 'i', "5", 3},  // wrongType, reported as badValue over v1
      {oidAt(99), 'x', quvtest::toHex(request(1)), 2},
      {oidAt(101), 'x', quvtest::toHex(request(1)), 2},
      {std::string(cBase) + ".100.0", 'x', quvtest::toHex(request(1)), 2},
      {oidAt(100), 'x', quvtest::toHex(request(6)), 3},  // PauseReporting is not relayed
      {oidAt(100), 'x', quvtest::toHex(request(7)), 3},  // ResumeReporting
      {oidAt(100), 'x', quvtest::toHex(request(9)), 3},
      {oidAt(100), 'x', quvtest::toHex(request(1).substr(0, 20)), 3},  // shorter than a header
      {oidAt(100), 'x', quvtest::toHex(request(1, 2049)), 3},          // larger than the segment
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.oid + " " + r.value.substr(0, 24));
    quvtest::SnmpAnswer a = collector.setTyped(r.oid, r.type, r.value);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(r.status, a.errorStatus) << a.raw;
  }
  // A SET of two varbinds on the object: every varbind is checked, and a
  // second request in one SET is refused, whatever it holds.
  std::string const good = quvtest::toHex(request(1));
  for (auto const& second : std::vector<std::vector<std::string>>{
           {oidAt(100), "i", "5"}, {oidAt(101), "x", good}, {oidAt(100), "x", good}}) {
    SCOPED_TRACE(second[0] + " " + second[1]);
    std::vector<std::string> varbinds = {oidAt(100), "x", good};
    varbinds.insert(varbinds.end(), second.begin(), second.end());
    quvtest::SnmpAnswer a = collector.setVarbinds(varbinds);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(3, a.errorStatus) << a.raw;
  }
  collector.setVersion("2c");
  EXPECT_EQ(7, collector.setTyped(oidAt(100), 'i', "5").errorStatus);
  // A message of another layer version is accepted and dropped.
  EXPECT_TRUE(collector.set(oidAt(100), quvtest::toHex(request(1, 40, 2))).ok);
  // Nothing relayed so far: a GETNEXT has no request type to answer.
  EXPECT_FALSE(collector.getNext(oidAt(100)).ok);
  EXPECT_TRUE(requestsSeen().empty());
  EXPECT_TRUE(subagent.running());
}

// A start that fails ends with a failed exit status, so that no service
// manager takes it for a running sub-agent: bad options, no sensor to talk
// to (init fails), and a second instance while one runs. -h keeps status 0.
TEST_F(SubAgentEndToEnd, AFailedStartExitsNonZero) {
  struct Row {
    std::vector<std::string> options;
    int status;
  } const before[] = {
      {{"-x"}, 1}, {{"-b", "0"}, 1}, {{"-d"}, 1}, {{}, 1} /* no sensor segments: init fails */, {{"-h"}, 0}};
  for (Row const& r : before) {
    std::vector<std::string> argv = {QUV_SA_PROGRAM, "-D", "false"};
    argv.insert(argv.end(), r.options.begin(), r.options.end());
    quvtest::CommandResult result = quvtest::runCommand(argv, env(), 20000);
    EXPECT_EQ(r.status, result.status) << (r.options.empty() ? "" : r.options[0]) << result.output;
  }
  start();
  quvtest::CommandResult second = quvtest::runCommand({QUV_SA_PROGRAM, "-D", "false"}, env(), 20000);
  EXPECT_EQ(1, second.status) << second.output;
  EXPECT_TRUE(subagent.running());

  // A sub-agent of another directory (its own pid file) on the same master
  // and segments: the master refuses its registration of the object, and it
  // stops at once instead of running on and taking the other one's answers.
  std::string const other = dir.path() + "/other";
  ASSERT_EQ(0, ::mkdir(other.c_str(), 0700));
  std::vector<std::string> otherEnv = env();
  for (std::string& e : otherEnv)
    if (e.rfind("VQ_QUV_SENSOR_DIR=", 0) == 0) e = "VQ_QUV_SENSOR_DIR=" + other;
  quvtest::CommandResult refused = quvtest::runCommand({QUV_SA_PROGRAM, "-D", "false"}, otherEnv, 20000);
  EXPECT_EQ(1, refused.status) << refused.output;
  EXPECT_NE(std::string::npos, quvtest::readFile(other + "/log/quv-sa.log").find("refused the registration"));
  EXPECT_TRUE(subagent.running());
}

// A sensor stopped with SIGSTOP takes nothing out of the request segment. The
// first SET fills the slot and is delivered once the sensor runs again; the
// SETs after it get genErr well within the master's AgentX time-out and
// never reach the sensor, not even later; GETNEXTs are served meanwhile.
TEST_F(SubAgentEndToEnd, ASensorThatTakesNothingGetsEachSetAtMostOnceAndFailedSetsSayso) {
  start();
  collector.setVersion("1");
  sensor.signal(SIGSTOP);
  std::string const delivered = quvtest::toHex(request(1, 40));
  ASSERT_TRUE(collector.set(oidAt(100), delivered).ok);
  for (unsigned int length : {41u, 42u}) {
    auto t0 = std::chrono::steady_clock::now();
    quvtest::SnmpAnswer a = collector.set(oidAt(100), quvtest::toHex(request(1, length)));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(5, a.errorStatus) << a.raw;
    EXPECT_LT(seconds, 0.9);
    EXPECT_TRUE(collector.getNext(oidAt(100)).ok);
  }
  sensor.signal(SIGCONT);
  std::string const after = quvtest::toHex(request(1, 43));
  ASSERT_TRUE(quvtest::waitFor([&] { return collector.set(oidAt(100), after).ok; }, 5000));
  ASSERT_TRUE(quvtest::waitFor([&] { return requestsSeen().size() >= 2; }, 5000));
  EXPECT_EQ((std::vector<std::string>{delivered, after}), requestsSeen()) << subAgentLog();
}

// With the documented snmpd access configuration only the Collector's
// community reaches the object: another community can neither write a request
// nor, by walking the whole tree, take a GetData answer off the queue.
TEST_F(SubAgentEndToEnd, OnlyTheCollectorsCommunityReachesTheObject) {
  start({"QUV_FAKE_SENSOR_UNITS=1"});
  quvtest::Collector other(snmpd);
  other.setCommunity("public");
  EXPECT_FALSE(other.set(oidAt(100), quvtest::toHex(request(1))).ok);
  ASSERT_TRUE(collector.set(oidAt(100), quvtest::toHex(request(4))).ok);
  ASSERT_TRUE(quvtest::waitFor([&] { return requestsSeen().size() == 1; }, 5000));
  EXPECT_FALSE(other.getNext(oidAt(101)).ok);
  quvtest::CommandResult walk =
      quvtest::runCommand({"snmpwalk", "-v2c", "-c", "public", "-On", "-t", "5", "-r", "0", snmpd.target(), ".1"},
                          snmpd.toolEnv());
  EXPECT_EQ(std::string::npos, walk.output.find("32473")) << walk.output;
  EXPECT_EQ(1u, requestsSeen().size());
  // The unit is still there for the Collector.
  unsigned long long index = 101;
  quvtest::SnmpAnswer a = firstUnit(index);
  ASSERT_TRUE(a.ok) << a.raw;
  EXPECT_EQ(1u, unitNumber(a.hex));
}

TEST_F(SubAgentEndToEnd, LargestMessagesPass) {
  start({"QUV_FAKE_SENSOR_REPLY_SIZE=2048", "QUV_FAKE_SENSOR_UNITS=1", "QUV_FAKE_SENSOR_UNIT_SIZE=2048"});
  std::string const big = request(1, 2048);
  ASSERT_TRUE(collector.set(oidAt(100), quvtest::toHex(big)).ok);
  ASSERT_TRUE(quvtest::waitFor([&] { return !requestsSeen().empty(); }, 5000));
  EXPECT_EQ(quvtest::toHex(big), requestsSeen().back());
  quvtest::SnmpAnswer a;
  ASSERT_TRUE(quvtest::waitFor(
      [&] {
        a = collector.getNext(oidAt(100));
        return a.ok && byteAt(a.hex, 10) == 17;
      },
      5000));
  EXPECT_EQ(4096u, a.hex.size());
}

TEST_F(SubAgentEndToEnd, HeartbeatTouchesOwnPidFileAndADeadSensorStopsTheSubAgent) {
  start({}, {"-b", "1"});
  std::string const ownPid = dir.file("quv-sa.pid");
  time_t const first = mtimeOf(ownPid);
  ASSERT_NE(0, first);
  EXPECT_TRUE(quvtest::waitFor([&] { return mtimeOf(ownPid) > first; }, 5000));
  EXPECT_TRUE(subagent.running());
  // The sensor dies without cleaning up: its pid file stays, unchanged. The
  // first check that finds it unchanged counts a miss, the next one finds no
  // sensor process: quv-sa stops two to three periods of 1 s after the
  // sensor's last renewal, never sooner (room is left for the stop itself).
  sensor.signal(SIGKILL);
  sensor.wait(5000);
  struct stat sensorPid;
  ASSERT_EQ(0, ::stat(dir.file("quv-sn.pid").c_str(), &sensorPid));
  ASSERT_GE(secondsToExit(), 0) << "quv-sa still runs without its sensor";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  double const sinceRenewal =
      double(now.tv_sec - sensorPid.st_mtim.tv_sec) + double(now.tv_nsec - sensorPid.st_mtim.tv_nsec) / 1e9;
  EXPECT_GE(sinceRenewal, 1.9) << subAgentLog();
  EXPECT_LT(sinceRenewal, 4.5) << subAgentLog();
  std::string const log = subAgentLog();
  size_t const gone = log.find("Failed in getting the status of Sensor process");
  ASSERT_NE(std::string::npos, gone) << log;
  std::string const line = log.substr(log.rfind('\n', gone) + 1, gone - log.rfind('\n', gone) - 1);
  EXPECT_NE(std::string::npos, line.find("-H- SubAgentHeartbeatThread backend/subagent/SubAgentHeartbeatHandler:"))
      << line;
}

TEST_F(SubAgentEndToEnd, SigtermWithoutTrafficEndsPromptly) {
  start();
  subagent.signal(SIGTERM);
  double const seconds = secondsToExit();
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 5);
}

// A live process that holds the response segment's lock and is stopped
// (SIGSTOP) there: GETNEXTs are still answered, and SIGTERM still ends
// quv-sa within seconds, because no wait on the segment is without a limit.
TEST_F(SubAgentEndToEnd, SigtermEndsPromptlyWhileAStoppedPeerHoldsTheSegmentLock) {
  start();
  struct Header {  // the segment header's start, as docs/ipc.md lays it out
    uint32_t fields[6];
    pthread_mutex_t mutex;
  };
  pid_t holder = fork();
  if (holder == 0) {
    void* p = shmat(shmget(0xbeef, 0, 0), nullptr, 0);
    if (p == reinterpret_cast<void*>(-1) || pthread_mutex_lock(&static_cast<Header*>(p)->mutex) != 0) _exit(1);
    raise(SIGSTOP);
    pthread_mutex_unlock(&static_cast<Header*>(p)->mutex);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(holder, waitpid(holder, &status, WUNTRACED));
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_TRUE(collector.set(oidAt(100), quvtest::toHex(request(1))).ok);
  EXPECT_TRUE(collector.getNext(oidAt(100)).ok);
  subagent.signal(SIGTERM);
  double const seconds = secondsToExit();
  kill(holder, SIGCONT);  // it lets go of the lock and ends
  waitpid(holder, nullptr, 0);
  EXPECT_GE(seconds, 0) << subAgentLog();
  EXPECT_LT(seconds, 5);
}

TEST_F(SubAgentEndToEnd, DashSStopsTheRunningSubAgent) {
  start();
  quvtest::CommandResult r = quvtest::runCommand({QUV_SA_PROGRAM, "-s"}, env(), 15000);
  double const seconds = secondsToExit();
  EXPECT_GE(seconds, 0) << r.output;
  EXPECT_LT(seconds, 5);
}

TEST_F(SubAgentEndToEnd, SigtermWithTheMasterGoneEndsPromptly) {
  start();
  snmpd.stop();
  subagent.signal(SIGTERM);
  double const seconds = secondsToExit();
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 5);
}

// The sensor stops (removing its segments) or dies (the next one removes
// them as stale) and a new one starts while quv-sa runs on: quv-sa moves to
// the new segments, and the next SET reaches the new sensor and is answered.
TEST_F(SubAgentEndToEnd, FollowsASensorStartedAgain) {
  start();
  ASSERT_TRUE(collector.set(oidAt(100), quvtest::toHex(request(1, 40))).ok);
  ASSERT_TRUE(quvtest::waitFor([&] { return requestsSeen().size() == 1; }, 5000));
  struct Row {
    int signal;
    unsigned char type;
    unsigned int length;
  } const rows[] = {{SIGTERM, 2, 41}, {SIGKILL, 5, 42}};
  for (auto const& r : rows) {
    SCOPED_TRACE(r.signal);
    restartSensor(r.signal);
    std::string const req = request(r.type, r.length);
    ASSERT_TRUE(collector.set(oidAt(100), quvtest::toHex(req)).ok);
    ASSERT_TRUE(quvtest::waitFor([&] { return !requestsSeen().empty() && requestsSeen().back() == quvtest::toHex(req); },
                                 5000))
        << subAgentLog();
    quvtest::SnmpAnswer a;
    EXPECT_TRUE(quvtest::waitFor(
        [&] {
          a = collector.getNext(oidAt(100));
          return a.ok && a.hex.size() > 20 && byteAt(a.hex, 8) == r.type && byteAt(a.hex, 10) == 18;
        },
        10000))
        << a.raw;
    EXPECT_TRUE(subagent.running());
  }
  EXPECT_NE(std::string::npos, subAgentLog().find("was removed and made anew by the server")) << subAgentLog();
}

TEST_F(SubAgentEndToEnd, ServesAgainAfterSnmpdRestarts) {
  start();
  ASSERT_TRUE(collector.set(oidAt(100), quvtest::toHex(request(1))).ok);
  snmpd.stop();
  snmpd.start();
  std::string const req = request(5, 44);
  ASSERT_TRUE(quvtest::waitFor([&] { return collector.set(oidAt(100), quvtest::toHex(req)).ok; }, 20000));
  ASSERT_TRUE(quvtest::waitFor([&] { return !requestsSeen().empty() && requestsSeen().back() == quvtest::toHex(req); },
                               5000));
  quvtest::SnmpAnswer a;
  EXPECT_TRUE(quvtest::waitFor(
      [&] {
        a = collector.getNext(oidAt(100));
        return a.ok && byteAt(a.hex, 8) == 5;
      },
      5000));
}

}  // namespace

namespace {

TEST(SubAgentCommandLine, HelpShowsTheOptionsWithTheDefaultsInForce) {
  quvtest::TempDir dir;
  quvtest::CommandResult r = quvtest::runCommand({QUV_SA_PROGRAM, "-h"}, {"VQ_QUV_SENSOR_DIR=" + dir.path()});
  EXPECT_EQ(0, r.status);
  std::vector<std::string> const expected = {
      "quv-sa -[hvsDldc] VALUE",
      "  -h             : Shows this help",
      "  -v             : Prints version",
      "  -s             : Shut down running Sensor",
      "  -D true|false  : Run as daemon (default: true)",
      "  -d {number}    : Debug level - OR of numbers from 0-7 (default: 63)",
      "  -c {filename}  : Specify config file (default: " + dir.path() + "/quv-sa.conf)",
      "  -b {number}    : Heartbeat Timeout (default: 240)"};
  for (auto const& line : expected) EXPECT_NE(std::string::npos, r.output.find(line + "\n")) << line << "\n" << r.output;
}

TEST(SubAgentCommandLine, VersionIsPrinted) {
  quvtest::TempDir dir;
  quvtest::CommandResult r = quvtest::runCommand({QUV_SA_PROGRAM, "-v"}, {"VQ_QUV_SENSOR_DIR=" + dir.path()});
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.output.find("quv-sa v2.3.0.5")) << r.output;
}

TEST(SubAgentCommandLine, WithoutTheSensorDirectoryItStopsAtOnce) {
  quvtest::TempDir dir;
  quvtest::CommandResult r =
      quvtest::runCommand({QUV_SA_PROGRAM, "-D", "false"}, {"-VQ_QUV_SENSOR_DIR", "VQ_QUV_LOG_DIR=" + dir.path()});
  EXPECT_EQ(1, r.status);
  std::string const log = quvtest::readFile(dir.file("quv-sa.log")) + r.output;
  EXPECT_NE(std::string::npos, log.find("Assertion [ lInstallDir!=NULL ] failed")) << log;
}

}  // namespace
