// GetData drain rate of quv-sa through a real snmpd and AgentX, against the
// limit of that path: the same client session walking a minimal AgentX
// sub-agent that answers every GETNEXT with a fixed 1200-byte value, and
// snmpd's own objects for scale. Run: bench/subagent/bench_subagent.
//
// quv-sa is fed by the fake sensor of the tests, which answers each GetData
// request with a batch of 1200-byte units and an end-of-data response.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSession.h"
#ifdef QUV_SA_PROGRAM
#include "NapRequestBytes.h"
#endif
#include "SnmpHarness.h"
#include "TestSupport.h"

namespace {

quvbench::Oid const gcQuvBase = {1, 3, 6, 1, 4, 1, 32473, 7, 1, 1};
quvbench::Oid const gcMinimalBase = {1, 3, 6, 1, 4, 1, 32473, 7, 2, 1};
quvbench::Oid const gcSysDescr = {1, 3, 6, 1, 2, 1, 1, 1};

// The fake sensor answers each GetData with units numbered 1 to
// cUnitsPerAnswer (big-endian after the 33-byte header) and an end of data.
constexpr unsigned int cUnitsPerAnswer = 2000;
constexpr std::size_t cUnitSize = 1200;

quvbench::Oid at(quvbench::Oid base, unsigned long index) {
  base.push_back(index);
  return base;
}

// The processes of the benchmark, started once.
struct World {
  World() : snmpd(dir.path(), ".1.3.6.1.4.1.32473.7") {
#ifdef QUV_SA_PROGRAM
    // The segments' keys are fixed: a private IPC namespace keeps them apart
    // from anything else on the machine.
    if (unshare(CLONE_NEWIPC) != 0) throw std::runtime_error("unshare(CLONE_NEWIPC) failed: run as root");
#endif
    snmpd.start();
    std::vector<std::string> env = snmpd.subAgentEnv();
    env[0] = "SNMPCONFPATH=" + snmpd.subAgentConfDir({"QuvSubAgent", "QuvBenchAgent"});
    minimal.start({QUV_BENCH_MINIMAL_AGENT}, env, dir.file("minimal.log"));
#ifdef QUV_SA_PROGRAM
    std::vector<std::string> saEnv = env;
    saEnv.push_back("VQ_QUV_SENSOR_DIR=" + dir.path());
    saEnv.push_back("QUV_FAKE_SENSOR_UNITS=" + std::to_string(cUnitsPerAnswer));
    saEnv.push_back("QUV_FAKE_SENSOR_UNIT_SIZE=" + std::to_string(cUnitSize));
    sensor.start({QUV_FAKE_SENSOR_PROGRAM}, saEnv, dir.file("sensor.log"));
    if (!quvtest::waitFor(
            [&] { return quvtest::readFile(dir.file("sensor.log")).find("fake sensor ready") != std::string::npos; },
            10000))
      throw std::runtime_error("fake sensor did not start");
    subagent.start({QUV_SA_PROGRAM, "-D", "false", "-d", "15"}, saEnv, dir.file("quv-sa.out"));
    quvtest::Collector probe(snmpd);
    if (!quvtest::waitFor([&] { return probe.get(".1.3.6.1.4.1.32473.7.1.1.100").raw.find("No Such Object") == std::string::npos; },
                          15000))
      throw std::runtime_error("quv-sa did not register");
#endif
    collector.reset(new quvbench::Session(snmpd.target(), snmpd.community()));
    publicSession.reset(new quvbench::Session(snmpd.target(), "public"));
    if (!quvtest::waitFor([&] { return collector->getNext(at(gcMinimalBase, 100)).ok; }, 15000))
      throw std::runtime_error("minimal sub-agent did not register");
  }
  quvtest::TempDir dir;
  quvtest::Snmpd snmpd;
  quvtest::ChildProcess minimal;
  quvtest::ChildProcess sensor;
  quvtest::ChildProcess subagent;
  std::unique_ptr<quvbench::Session> collector;
  std::unique_ptr<quvbench::Session> publicSession;
};

World& world() {
  static World w;
  return w;
}

std::map<std::string, double> gRates;

void BM_MinimalSubAgent(benchmark::State& state) {
  World& w = world();
  unsigned long index = 101;
  size_t bytes = 0;
  for (auto _ : state) {
    quvbench::Reply r = w.collector->getNext(at(gcMinimalBase, index));
    if (!r.ok || r.value.size() != 1200) {
      state.SkipWithError("minimal sub-agent did not answer");
      break;
    }
    index = r.oid.back();
    bytes += r.value.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}

void BM_SnmpdOwnObject(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    quvbench::Reply r = w.publicSession->getNext(gcSysDescr);
    if (!r.ok) {
      state.SkipWithError("snmpd did not answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

#ifdef QUV_SA_PROGRAM
// The number of the last unit taken from quv-sa, 0 before the first. Both
// drains take from the same quv-sa queue, one run after another, and every
// run ends with its last answer taken, so the numbers run on from run to run.
unsigned int gLastUnit = 0;

unsigned int unitNumber(std::string const& acrValue) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned int>(static_cast<unsigned char>(acrValue[i])); };
  return byte(33) << 24 | byte(34) << 16 | byte(35) << 8 | byte(36);
}

// Takes one unit. Returns what was wrong when it is not the one after the
// last taken (the first of the next answer after the last of one): a unit
// was lost or came twice; else the empty text.
std::string takeUnit(std::string const& acrValue) {
  unsigned int const lNumber = unitNumber(acrValue);
  bool const lNext = gLastUnit == 0 || lNumber == gLastUnit % cUnitsPerAnswer + 1;
  std::string lWrong;
  if (!lNext)
    lWrong = "unit " + std::to_string(lNumber) + " came after unit " + std::to_string(gLastUnit) +
             ": a unit was lost or came twice";
  gLastUnit = lNumber;
  return lWrong;
}

// Walks on from index to the next unit and returns it, taken: index is then
// the one it was answered under. When the queue has run dry (end of data or
// Not-Available) it sends a GetData request and asks again until the units
// are back (what comes back meanwhile is Not-Available, acknowledged by the
// next question). Only a dry queue is refilled: a request while units are
// still queued would pile them up past quv-sa's bound of 8192 messages, which
// then drops the oldest. A Not-Available can also mean that the sensor is
// still writing its answer; a request then may find the sensor's request slot
// full and fail (genErr, not delivered), and the walk waits for the units
// already on their way. An empty reply when no unit came within 10 s.
quvbench::Reply walkToUnit(World& w, unsigned long& index) {
  quvbench::Reply unit;
  auto ask = [&] {
    quvbench::Reply r = w.collector->getNext(at(gcQuvBase, index));
    if (!r.ok) return false;
    index = r.oid.back();
    if (r.value.size() != cUnitSize) return false;
    unit = r;
    return true;
  };
  if (ask()) return unit;
  std::string const getData = quvtest::request(4, 33);  // the message header alone
  w.collector->set(at(gcQuvBase, 100), getData);
  quvtest::waitFor(ask, 10000);
  return unit;
}

// The first question of a run, outside the timing: walkToUnit. False, with
// the run skipped, when quv-sa gave no data.
bool primeRun(benchmark::State& state, World& w, unsigned long& index, quvbench::Reply& r) {
  state.PauseTiming();
  r = walkToUnit(w, index);
  state.ResumeTiming();
  if (!r.ok) state.SkipWithError("quv-sa gave no data");
  return r.ok;
}

// One GETNEXT per GetData unit, acknowledging the previous one. When the
// queue runs dry (end of data or Not-Available), a new GetData request is
// sent outside the timing and the walk goes on once the units are back; so
// does the first question of a run, which may still find the units an
// earlier run left queued.
void BM_QuvSaGetDataDrain(benchmark::State& state) {
  World& w = world();
  unsigned long index = 101;
  size_t bytes = 0;
  bool primed = false;
  for (auto _ : state) {
    quvbench::Reply r;
    if (!primed) {
      primed = primeRun(state, w, index, r);
      if (!primed) break;
    } else {
      r = w.collector->getNext(at(gcQuvBase, index));
      if (!r.ok) {
        state.SkipWithError("quv-sa did not answer");
        break;
      }
      index = r.oid.back();
    }
    if (r.value.size() != cUnitSize) {
      // End of data or Not-Available: ask the sensor for more, untimed.
      primed = false;
      continue;
    }
    std::string const wrong = takeUnit(r.value);
    if (!wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      break;
    }
    bytes += r.value.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(bytes / cUnitSize));  // data units only
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The drain of a Collector that loses one answer in ten: the answer is
// dropped and the same index asked again, which does not acknowledge the
// unit, so quv-sa must give the same unit (the same OID and bytes) once
// more. Every unit is taken exactly once: a repeated question that got
// another unit, or a unit out of its sequence, ends the run with an error.
//
// Only answers to a sequence index are dropped. The first unit of a walk,
// the answer to 101, is taken: asking with 101 again starts a new fetch and
// gets the next unit, never a resend (docs/snmp.md), so a Collector that
// lost that answer has lost its unit.
void BM_QuvSaGetDataDrainLossy(benchmark::State& state) {
  World& w = world();
  unsigned long index = 101;
  unsigned long answers = 0;
  size_t units = 0;
  quvbench::Reply dropped;
  bool primed = false;
  // Asks again with the index of the dropped answer; true when the same
  // unit came back and was taken.
  auto askAgain = [&] {
    quvbench::Reply r = w.collector->getNext(at(gcQuvBase, index));
    bool const same = r.ok && r.oid == dropped.oid && r.value == dropped.value;
    dropped = quvbench::Reply();
    if (!same) return false;
    index = r.oid.back();
    return true;
  };
  for (auto _ : state) {
    quvbench::Reply r;
    if (!primed) {
      primed = primeRun(state, w, index, r);
      if (!primed) break;
    } else if (!dropped.oid.empty()) {
      r = dropped;
      if (!askAgain()) {
        state.SkipWithError("a question asked again got another unit");
        break;
      }
    } else {
      r = w.collector->getNext(at(gcQuvBase, index));
      if (!r.ok) {
        state.SkipWithError("quv-sa did not answer");
        break;
      }
      if (r.value.size() == cUnitSize && ++answers % 10 == 0) {
        dropped = r;  // lost on its way: not taken, asked again with the same index
        continue;
      }
      index = r.oid.back();
    }
    if (r.value.size() != cUnitSize) {
      primed = false;  // end of data or Not-Available: ask for more, untimed
      continue;
    }
    std::string const wrong = takeUnit(r.value);
    if (!wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      break;
    }
    ++units;
  }
  // An answer dropped in the last iteration is asked for again, untimed, so
  // that the next run's walk (from 101) does not pass over it.
  if (!dropped.oid.empty()) {
    std::string const value = dropped.value;
    if (!askAgain()) {
      state.SkipWithError("a question asked again got another unit");
    } else {
      std::string const wrong = takeUnit(value);
      if (!wrong.empty()) state.SkipWithError(wrong.c_str());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(units));
  state.SetBytesProcessed(static_cast<int64_t>(units * cUnitSize));
}
#endif

#ifdef QUV_SA_PROGRAM
BENCHMARK(BM_QuvSaGetDataDrain)->Apply(quvbench::repeatedWithRange);
BENCHMARK(BM_QuvSaGetDataDrainLossy)->Apply(quvbench::repeatedWithRange);
#endif
BENCHMARK(BM_MinimalSubAgent)->Apply(quvbench::repeatedWithRange);
BENCHMARK(BM_SnmpdOwnObject)->Apply(quvbench::repeatedWithRange);

// Prints the ratio of quv-sa's drain rate to the minimal sub-agent's, from
// the medians of nine runs each (the machine may be shared).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (auto const& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end() && run.aggregate_name == "median") gRates[run.benchmark_name()] = it->second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  quvbench::runInterleaved(argc, argv, reporter);
  // The families by their full names: the drain's is the start of the lossy drain's.
  double quv = 0, lossy = 0, minimal = 0;
  for (auto const& r : gRates) {
    std::string const family = r.first.substr(0, r.first.find('/'));
    if (family == "BM_QuvSaGetDataDrain") quv = r.second;
    if (family == "BM_QuvSaGetDataDrainLossy") lossy = r.second;
    if (family == "BM_MinimalSubAgent") minimal = r.second;
  }
  if (quv > 0 && minimal > 0)
    std::printf("quv-sa GetData drain: %.0f units/s; minimal sub-agent: %.0f/s; ratio %.1f%%\n", quv, minimal,
                100.0 * quv / minimal);
  if (lossy > 0 && quv > 0)
    std::printf("quv-sa lossy GetData drain: %.0f units/s; %.1f%% of the lossless drain\n", lossy, 100.0 * lossy / quv);
  benchmark::Shutdown();
  return 0;
}
