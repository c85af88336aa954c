// The sub-agent's object through a real snmpd: this process joins a private
// master agent over AgentX and the Net-SNMP tools play the Collector. The
// sensor side is the test host (requests recorded, responses filed directly),
// so that the SNMP path can be checked alone: OIDs, types, error statuses over
// v1 and v2c, value sizes, and a master agent that restarts.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SnmpHarness.h"
#include "SubAgentAgentX.h"
#include "SubAgentTestHost.h"
#include "TestSupport.h"

// Net-SNMP's unix-socket transport loses the peer address it allocates for
// each read when the read fails, as it does with ECONNRESET when the master
// is stopped while our data is still unread (ZMasterRestart). The leak is the
// library's: LeakSanitizer ignores what was allocated under its receive call,
// and unwinds allocations fully so that it sees that call through the
// library's frames.
extern "C" char const* __lsan_default_suppressions();
extern "C" char const* __lsan_default_suppressions() { return "leak:netsnmp_transport_recv\n"; }
extern "C" char const* __asan_default_options();
extern "C" char const* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

char const* const cBase = ".1.3.6.1.4.1.32473.7.1.1";
std::string oidAt(unsigned long long index) { return std::string(cBase) + "." + std::to_string(index); }

// The test host, with the record of written requests under a lock: the
// listener thread writes it while the test thread reads.
class LockedHost : public quvtest::TestHost {
 public:
  void writeRequest(VQCPointer<VQCBuffer> const& request) override {
    std::lock_guard<std::mutex> lock(mutex);
    quvtest::TestHost::writeRequest(request);
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return written;
  }
  std::mutex mutex;
};

std::string hexOf(VQCPointer<VQCBuffer> const& m) {
  unsigned char const* p = *m;
  return quvtest::toHex(std::string(reinterpret_cast<char const*>(p), m->getLength()));
}

// One sub-agent for the whole suite: Net-SNMP is initialised once a process.
class SubAgentAgentXTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As in quv-sa: a write to a master that has just gone away fails
    // instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    dir = new quvtest::TempDir;
    snmpd = new quvtest::Snmpd(dir->path(), cBase);
    snmpd->start();
    for (auto const& e : snmpd->subAgentEnv()) putenv(strdup(e.c_str()));
    host = new LockedHost;
    agent = new VQCSubAgentAgentX("QuvSubAgent", host);
    {
      quvtest::LogCapture log;
      agent->init();
      initLog = new std::vector<std::string>(log.lines());
    }
    setSubAgentObject(agent);
    stop = false;
    listener = new std::thread([] {
      while (!stop) agent->snmpListen();
    });
    // Registered once the object answers (Not-Available for a fresh GETNEXT
    // would need a request first: a GET is ignored but reaches the agent).
    quvtest::Collector c(*snmpd);
    ASSERT_TRUE(quvtest::waitFor([&] { return c.get(oidAt(100)).raw.find("No Such Object") == std::string::npos; }, 15000));
  }
  static void TearDownTestSuite() {
    stop = true;
    agent->requestExit();
    listener->join();
    delete listener;
    setSubAgentObject(0);
    delete agent;
    delete host;
    delete snmpd;
    delete dir;
    delete initLog;
  }

  static quvtest::TempDir* dir;
  static quvtest::Snmpd* snmpd;
  static LockedHost* host;
  static VQCSubAgentAgentX* agent;
  static std::thread* listener;
  static std::atomic<bool> stop;
  static std::vector<std::string>* initLog;
};

quvtest::TempDir* SubAgentAgentXTest::dir;
quvtest::Snmpd* SubAgentAgentXTest::snmpd;
LockedHost* SubAgentAgentXTest::host;
VQCSubAgentAgentX* SubAgentAgentXTest::agent;
std::thread* SubAgentAgentXTest::listener;
std::atomic<bool> SubAgentAgentXTest::stop;
std::vector<std::string>* SubAgentAgentXTest::initLog;

// The trace lines of the start-up and of each request phase, in order.
TEST_F(SubAgentAgentXTest, EachStepIsTraced) {
  auto inOrder = [](std::vector<std::string> const& lines, std::vector<std::string> const& texts) {
    size_t next = 0;
    for (auto const& line : lines)
      if (next < texts.size() && line.find(texts[next]) != std::string::npos) ++next;
    return next == texts.size();
  };
  EXPECT_TRUE(inOrder(*initLog, {"Enabling to direct log to stderr for net-snmp",
                                 "Marking ourselves as an agent, and not master", "Going to start agent daemon",
                                 "Going to initialize snmp agent",
                                 "Going to register mib handlers (registered by subagent)",
                                 "Going to initialize snmp", "QuvSnmpAgent is up and running"}));

  quvtest::Collector c(*snmpd);
  quvtest::LogCapture log;
  ASSERT_TRUE(c.set(oidAt(100), hexOf(quvtest::message(1, 0, "traced"))).ok);
  ASSERT_TRUE(c.getNext(oidAt(100)).ok);
  EXPECT_TRUE(inOrder(log.lines(), {"Got a Snmp SetReserve1 request",
                                    "Going to check whether received data is OCTET_STR",
                                    "Serviced SetReserve1 request", "Got a Snmp SetReserve2 request",
                                    "Converting library specific oid to Subagent Specific oid",
                                    "Calling AgentX to handle received data", "Serviced SetReserve2 request",
                                    "Got a Snmp GetNext request",
                                    "Converting the oid to Subagent format .ie. SnmpOid", "Calling handleGetNext",
                                    "Set the new oid, data in the response packet", "Serviced a GetNext request"}));
}

TEST_F(SubAgentAgentXTest, SetReachesTheRequestChannelAndGetNextFetches) {
  for (std::string version : {"2c", "1"}) {
    SCOPED_TRACE(version);
    quvtest::Collector c(*snmpd, version);
    VQCPointer<VQCBuffer> request = quvtest::message(1, 0, "handshake-" + version);
    size_t before = host->requests().size();
    quvtest::SnmpAnswer set = c.set(oidAt(100), hexOf(request));
    ASSERT_TRUE(set.ok) << set.raw;
    auto written = host->requests();
    ASSERT_EQ(before + 1, written.size());
    EXPECT_EQ(hexOf(request), quvtest::toHex(written.back()));

    VQCPointer<VQCBuffer> response = quvtest::message(1, 17, "hs-response", 300);
    host->lists.file(response, 1);
    for (int i = 0; i < 2; ++i) {
      quvtest::SnmpAnswer a = c.getNext(oidAt(100));
      ASSERT_TRUE(a.ok) << a.raw;
      EXPECT_EQ(oidAt(101), a.oid);
      EXPECT_EQ(hexOf(response), a.hex);
    }
  }
}

TEST_F(SubAgentAgentXTest, GetDataWalkWithResendAndLargeValues) {
  quvtest::Collector c(*snmpd);
  ASSERT_TRUE(c.set(oidAt(100), hexOf(quvtest::message(4, 0, "getdata"))).ok);
  VQCPointer<VQCBuffer> unit1 = quvtest::message(4, 23, "unit1", 1200);
  VQCPointer<VQCBuffer> unit2 = quvtest::message(4, 23, "unit2", 2048);
  VQCPointer<VQCBuffer> eod = quvtest::message(4, 24, "eod");
  for (auto& m : {unit1, unit2, eod}) host->lists.file(m, 4);

  struct Row {
    unsigned long long asked;
    unsigned long long answered;
    VQCPointer<VQCBuffer> value;
  } const rows[] = {{101, 102, unit1}, {102, 103, unit2}, {102, 103, unit2}, {103, 104, eod},
                    {104, 105, host->notAvailable}};
  for (auto const& r : rows) {
    SCOPED_TRACE(r.asked);
    quvtest::SnmpAnswer a = c.getNext(oidAt(r.asked));
    ASSERT_TRUE(a.ok) << a.raw;
    EXPECT_EQ(oidAt(r.answered), a.oid);
    EXPECT_EQ(hexOf(r.value), a.hex);
  }
  // Out of sequence: noSuchName over v1.
  quvtest::Collector v1(*snmpd, "1");
  quvtest::SnmpAnswer wrong = v1.getNext(oidAt(300));
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(2, wrong.errorStatus) << wrong.raw;
}

TEST_F(SubAgentAgentXTest, BadRequestsGetTheirErrors) {
  quvtest::Collector v1(*snmpd, "1");
  size_t const before = host->requests().size();
  struct Row {
    std::string oid;
    char type;
    std::string value;
    int status;
  } const rows[] = {
      {oidAt(100), 'i', "5", 3},  // not an octet string: wrongType, which v1 reports as badValue
      {oidAt(99), 'x', hexOf(quvtest::message(1, 0, "a")), 2},         // wrong index
      {oidAt(101), 'x', hexOf(quvtest::message(1, 0, "a")), 2},
      {std::string(cBase) + ".100.1", 'x', hexOf(quvtest::message(1, 0, "a")), 2},
      {oidAt(100), 'x', hexOf(quvtest::message(6, 0, "pause")), 3},   // not relayed
      {oidAt(100), 'x', hexOf(quvtest::message(7, 0, "resume")), 3},
      {oidAt(100), 'x', hexOf(quvtest::message(0, 0, "zero")), 3},
      {oidAt(100), 'x', "0c0000", 3},                                  // shorter than a header
      {oidAt(100), 'x', hexOf(quvtest::message(1, 0, "big", 2049)), 3},  // larger than the segment
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.oid + " " + r.value.substr(0, 40));
    quvtest::SnmpAnswer a = v1.setTyped(r.oid, r.type, r.value);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(r.status, a.errorStatus) << a.raw;
  }
  EXPECT_EQ(before, host->requests().size());
  // Over v2c the same refusals are errors too.
  quvtest::Collector v2(*snmpd);
  EXPECT_EQ(7, v2.setTyped(oidAt(100), 'i', "5").errorStatus);
  EXPECT_FALSE(v2.set(oidAt(100), hexOf(quvtest::message(1, 0, "big", 2049))).ok);
  EXPECT_EQ(before, host->requests().size());
  // A value of exactly 2048 bytes passes.
  EXPECT_TRUE(v2.set(oidAt(100), hexOf(quvtest::message(1, 0, "max", 2048))).ok);
  EXPECT_EQ(before + 1, host->requests().size());
}

// Runs last: the master goes away and comes back on the same socket; the
// sub-agent connects again and serves again.
TEST_F(SubAgentAgentXTest, ZMasterRestart) {
  quvtest::Collector c(*snmpd);
  ASSERT_TRUE(c.set(oidAt(100), hexOf(quvtest::message(1, 0, "before"))).ok);
  snmpd->stop();
  snmpd->start();
  VQCPointer<VQCBuffer> request = quvtest::message(1, 0, "after-restart");
  ASSERT_TRUE(quvtest::waitFor([&] { return c.set(oidAt(100), hexOf(request)).ok; }, 20000));
  EXPECT_EQ(hexOf(request), quvtest::toHex(host->requests().back()));
}

}  // namespace
