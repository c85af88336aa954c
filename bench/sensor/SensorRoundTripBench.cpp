// The Collector's Handshake round trip: an SNMP SET of the request on
// base.100, then GETNEXT on base.100 until the answer to that request number
// is there, through a private snmpd and quv-sa. Answered once by quv-sn in the
// simulated SAN and once by the tests' fake sensor (a canned answer written
// back at once), each world with its own snmpd, quv-sa and IPC namespace
// (the segment keys are fixed). The figure is how much the real sensor adds.
// A third world runs the fake sensor with its request passed through three
// threads, as quv-sn passes it (reader, answerer, writer): what that world
// adds is the cost of the hand-offs alone, without the sensor's work.
// Each row also counts the GETNEXTs per Handshake (a second one is paid when
// the answer was not there yet), the time in the SET and in one GETNEXT, and
// the sensor process's CPU time per Handshake.
// Run as root: bench/sensor/bench_sensor_roundtrip.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSession.h"
#include "CollectorMessages.h"
#include "NapTypes.h"
#include "SimulatedSan.h"
#include "SnmpHarness.h"
#include "TestSupport.h"

namespace {

quvbench::Oid const gcBase = {1, 3, 6, 1, 4, 1, 32473, 7, 1, 1, 100};
char const* const gcBaseText = ".1.3.6.1.4.1.32473.7.1.1";

// CPU time (user and system, all threads) the process has used, in
// microseconds; 0 when it cannot be read.
double cpuMicroseconds(pid_t aPid) {
  std::string const lStat = quvtest::readFile("/proc/" + std::to_string(aPid) + "/stat");
  // The fields after the command name, which ends at the last ')': utime and
  // stime are the 12th and 13th of them.
  std::string::size_type const lEnd = lStat.rfind(')');
  if (lEnd == std::string::npos) return 0;
  std::istringstream lFields(lStat.substr(lEnd + 1));
  std::string lField;
  unsigned long long lUser = 0, lSystem = 0;
  for (int lIndex = 1; lIndex <= 13 && lFields >> lField; ++lIndex) {
    if (lIndex == 12) lUser = std::stoull(lField);
    if (lIndex == 13) lSystem = std::stoull(lField);
  }
  return 1e6 * double(lUser + lSystem) / double(sysconf(_SC_CLK_TCK));
}

void waitOrThrow(std::function<bool()> const& condition, char const* what) {
  if (!quvtest::waitFor(condition, 20000)) throw std::runtime_error(what);
}

// QUV_BENCH_SENSOR_CPUS (a taskset CPU list) starts every world's sensor on
// those CPUs: run the benchmark itself under taskset on the others to see the
// round trip with the sensor kept off the CPUs of snmpd, quv-sa and the
// Collector.
std::vector<std::string> onSensorCpus(std::vector<std::string> aCommand) {
  if (char const* lpCpus = getenv("QUV_BENCH_SENSOR_CPUS"))
    aCommand.insert(aCommand.begin(), {"taskset", "-c", lpCpus});
  return aCommand;
}

// QUV_BENCH_SENSOR_LOG_CODE: quv-sn's log code (-d); its default otherwise.
std::vector<std::string> sensorCommand() {
  std::vector<std::string> lCommand = {QUV_SN_PROGRAM, "-D", "false"};
  if (char const* lpCode = getenv("QUV_BENCH_SENSOR_LOG_CODE")) lCommand.insert(lCommand.end(), {"-d", lpCode});
  return lCommand;
}

enum class ESensor { cQuvSn, cFake, cFakeThreeThreads };

// snmpd, quv-sa and a sensor in one IPC namespace.
struct World {
  explicit World(ESensor aSensor) : snmpd(dir.path(), gcBaseText) {
    bool const real = aSensor == ESensor::cQuvSn;
    snmpd.start();
    std::vector<std::string> env = snmpd.subAgentEnv();
    env.push_back("VQ_QUV_SENSOR_DIR=" + dir.path());
    std::vector<std::string> subagentArgv = {QUV_SA_PROGRAM, "-D", "false"};
    if (real) {
      san.writeScenario(quvtest::generateSan(san.file(""), 1, 4, 2).mScenario);
      std::vector<std::string> sensorEnv = san.environment();
      sensorEnv.push_back("VQ_QUV_SENSOR_DIR=" + dir.path());
      sensor.start(onSensorCpus(san.command(sensorCommand())), sensorEnv, dir.file("sensor.out"));
      waitOrThrow([&] { return quvtest::readFile(dir.file("log/quv-sn.log")).find("quv-sn is running") !=
                               std::string::npos; },
                  "quv-sn did not start");
    } else {
      // The fake sensor in an IPC namespace of its own, quv-sa joining it.
      std::vector<std::string> fakeEnv = env;
      if (aSensor == ESensor::cFakeThreeThreads) fakeEnv.push_back("QUV_FAKE_SENSOR_RELAY=1");
      sensor.start(onSensorCpus({"unshare", "--ipc", QUV_FAKE_SENSOR_PROGRAM}), fakeEnv, dir.file("sensor.out"));
      waitOrThrow([&] { return quvtest::readFile(dir.file("sensor.out")).find("fake sensor ready") !=
                               std::string::npos; },
                  "fake sensor did not start");
      subagentArgv.insert(subagentArgv.begin(),
                          {"nsenter", "--ipc=/proc/" + std::to_string(sensor.pid()) + "/ns/ipc"});
    }
    subagent.start(subagentArgv, env, dir.file("quv-sa.out"));
    quvtest::Collector probe(snmpd);
    waitOrThrow([&] { return probe.get(std::string(gcBaseText) + ".100").raw.find("No Such Object") ==
                             std::string::npos; },
                "quv-sa did not register");
    session.reset(new quvbench::Session(snmpd.target(), snmpd.community()));
  }

  // One Handshake round trip; false when no answer came.
  bool handshake() {
    ++number;
    VQCPointer<VQCBuffer> request = sensortest::handshake(number, sensortest::capability(2, 2, 2), "0.0.0.0");
    unsigned char const* p = *request;
    auto const lStart = std::chrono::steady_clock::now();
    if (!session->set(gcBase, std::string(reinterpret_cast<char const*>(p), request->getLength()))) return false;
    auto lSet = std::chrono::steady_clock::now();
    setTime += lSet - lStart;
    for (int tries = 0; tries < 100000; ++tries) {
      ++getNexts;
      quvbench::Reply r = session->getNext(gcBase);
      auto const lNow = std::chrono::steady_clock::now();
      getNextTime += lNow - lSet;
      lSet = lNow;
      if (!r.ok || r.value.size() < 16) continue;
      unsigned char const* v = reinterpret_cast<unsigned char const*>(r.value.data());
      unsigned int const answered = unsigned(v[12]) << 24 | unsigned(v[13]) << 16 | unsigned(v[14]) << 8 | v[15];
      if (answered == number && v[gcNapResponseTypeOffset] != VQRST_NotAvailable) return true;
    }
    return false;
  }

  quvtest::TempDir dir;
  quvtest::SimulatedSan san;
  quvtest::Snmpd snmpd;
  quvtest::ChildProcess sensor;
  quvtest::ChildProcess subagent;
  std::unique_ptr<quvbench::Session> session;
  unsigned int number = 0;
  // GETNEXTs sent, counted to show how often the answer was not there yet.
  unsigned long getNexts = 0;
  // Time spent in the SETs and in the GETNEXTs.
  std::chrono::steady_clock::duration setTime{}, getNextTime{};
};

World& world(ESensor aSensor) {
  static std::map<ESensor, std::unique_ptr<World> > worlds;
  std::unique_ptr<World>& w = worlds[aSensor];
  if (!w) w.reset(new World(aSensor));
  return *w;
}

void roundTrips(benchmark::State& state, ESensor aSensor) {
  World& w = world(aSensor);
  unsigned long const lGetNextsBefore = w.getNexts;
  auto const lSetTimeBefore = w.setTime;
  auto const lGetNextTimeBefore = w.getNextTime;
  double const lSensorCpuBefore = cpuMicroseconds(w.sensor.pid());
  for (auto _ : state) {
    if (!w.handshake()) {
      state.SkipWithError("no answer to the Handshake");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (state.iterations() == 0) return;
  double const lIterations = double(state.iterations());
  auto const lMicroseconds = [](std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  state.counters["sensor_cpu_us"] = (cpuMicroseconds(w.sensor.pid()) - lSensorCpuBefore) / lIterations;
  double const lGetNexts = double(w.getNexts - lGetNextsBefore);
  state.counters["getnexts"] = lGetNexts / lIterations;
  state.counters["set_us"] = lMicroseconds(w.setTime - lSetTimeBefore) / lIterations;
  if (lGetNexts > 0) state.counters["getnext_us"] = lMicroseconds(w.getNextTime - lGetNextTimeBefore) / lGetNexts;
}

void BM_HandshakeRoundTripQuvSn(benchmark::State& state) { roundTrips(state, ESensor::cQuvSn); }
void BM_HandshakeRoundTripFakeSensor(benchmark::State& state) { roundTrips(state, ESensor::cFake); }
void BM_HandshakeRoundTripFakeThreeThreads(benchmark::State& state) {
  roundTrips(state, ESensor::cFakeThreeThreads);
}

BENCHMARK(BM_HandshakeRoundTripQuvSn)->Apply(quvbench::repeatedWithRange);
BENCHMARK(BM_HandshakeRoundTripFakeSensor)->Apply(quvbench::repeatedWithRange);
BENCHMARK(BM_HandshakeRoundTripFakeThreeThreads)->Apply(quvbench::repeatedWithRange);

std::map<std::string, double> gMedians;

// Keeps the median time per round trip of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (auto const& run : runs)
      if (run.aggregate_name == "median") gMedians[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The quv-sn world runs in this process's IPC namespace.
  if (unshare(CLONE_NEWIPC) != 0) {
    std::fprintf(stderr, "unshare(CLONE_NEWIPC) failed: run as root\n");
    return 1;
  }
  RatioReporter reporter;
  quvbench::runInterleaved(argc, argv, reporter);
  double real = 0, fake = 0, threeThreads = 0;
  for (auto const& m : gMedians) {
    if (m.first.find("BM_HandshakeRoundTripQuvSn") == 0) real = m.second;
    if (m.first.find("BM_HandshakeRoundTripFakeSensor") == 0) fake = m.second;
    if (m.first.find("BM_HandshakeRoundTripFakeThreeThreads") == 0) threeThreads = m.second;
  }
  if (real > 0 && fake > 0)
    std::printf("Handshake round trip: quv-sn %.1f us, fake sensor %.1f us; quv-sn adds %.1f%%\n", real / 1000.0,
                fake / 1000.0, 100.0 * (real - fake) / fake);
  if (threeThreads > 0 && fake > 0)
    std::printf("Fake sensor on three threads %.1f us: the hand-offs alone add %.1f%%\n", threeThreads / 1000.0,
                100.0 * (threeThreads - fake) / fake);
  benchmark::Shutdown();
  return 0;
}
