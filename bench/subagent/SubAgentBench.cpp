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
    saEnv.push_back("QUV_FAKE_SENSOR_UNITS=2000");
    saEnv.push_back("QUV_FAKE_SENSOR_UNIT_SIZE=1200");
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
// One GETNEXT per GetData unit, acknowledging the previous one. When the
// queue runs dry (end of data or Not-Available), a new GetData request is
// sent outside the timing and the walk goes on once the units are back.
void BM_QuvSaGetDataDrain(benchmark::State& state) {
  World& w = world();
  std::string const getData = quvtest::request(4, 33);  // the message header alone
  unsigned long index = 101;
  size_t bytes = 0;
  auto refill = [&] {
    if (!w.collector->set(at(gcQuvBase, 100), getData)) return false;
    // Wait until the first unit is there; what comes back meanwhile is Not-Available.
    return quvtest::waitFor(
        [&] {
          quvbench::Reply r = w.collector->getNext(at(gcQuvBase, index));
          if (!r.ok) return false;
          index = r.oid.back();
          return r.value.size() == 1200;
        },
        10000);
  };
  bool primed = false;
  for (auto _ : state) {
    if (!primed) {
      state.PauseTiming();
      primed = refill();
      state.ResumeTiming();
      if (!primed) {
        state.SkipWithError("quv-sa gave no data");
        break;
      }
      bytes += 1200;
      continue;
    }
    quvbench::Reply r = w.collector->getNext(at(gcQuvBase, index));
    if (!r.ok) {
      state.SkipWithError("quv-sa did not answer");
      break;
    }
    index = r.oid.back();
    if (r.value.size() == 1200) {
      bytes += r.value.size();
    } else {
      // End of data or Not-Available: ask the sensor for more, untimed.
      primed = false;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(bytes / 1200));  // data units only
  state.SetBytesProcessed(bytes);
}

// The drain of a Collector that loses one answer in ten: the answer is
// dropped and the same index asked again, which does not acknowledge the
// unit, so quv-sa must give the same unit (the same index and bytes) once
// more. Every unit is taken exactly once: a repeated question that got
// another unit ends the run with an error.
void BM_QuvSaGetDataDrainLossy(benchmark::State& state) {
  World& w = world();
  std::string const getData = quvtest::request(4, 33);
  unsigned long index = 101;
  unsigned long answers = 0;
  size_t units = 0;
  quvbench::Reply dropped;
  bool primed = false;
  for (auto _ : state) {
    if (!primed) {
      state.PauseTiming();
      primed = w.collector->set(at(gcQuvBase, 100), getData) && quvtest::waitFor(
                                                                    [&] {
                                                                      quvbench::Reply r =
                                                                          w.collector->getNext(at(gcQuvBase, index));
                                                                      if (!r.ok) return false;
                                                                      if (r.value.size() != 1200) {
                                                                        index = r.oid.back();
                                                                        return false;
                                                                      }
                                                                      dropped = r;  // asked again below
                                                                      return true;
                                                                    },
                                                                    10000);
      state.ResumeTiming();
      if (!primed) {
        state.SkipWithError("quv-sa gave no data");
        break;
      }
      continue;
    }
    quvbench::Reply r = w.collector->getNext(at(gcQuvBase, index));
    if (!r.ok) {
      state.SkipWithError("quv-sa did not answer");
      break;
    }
    if (!dropped.oid.empty()) {
      // The question asked again: the unit it lost.
      if (r.oid != dropped.oid || r.value != dropped.value) {
        state.SkipWithError("a question asked again got another unit");
        break;
      }
      dropped = quvbench::Reply();
    } else if (r.value.size() == 1200 && ++answers % 10 == 0) {
      dropped = r;  // lost on its way: not taken, asked again
      continue;
    }
    if (r.value.size() != 1200) {
      primed = false;
      index = r.oid.back();
      continue;
    }
    index = r.oid.back();
    ++units;
  }
  state.SetItemsProcessed(static_cast<int64_t>(units));
  state.SetBytesProcessed(static_cast<int64_t>(units * 1200));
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
  double quv = 0, minimal = 0;
  for (auto const& r : gRates) {
    if (r.first.find("BM_QuvSaGetDataDrain") == 0) quv = r.second;
    if (r.first.find("BM_MinimalSubAgent") == 0) minimal = r.second;
  }
  if (quv > 0 && minimal > 0)
    std::printf("quv-sa GetData drain: %.0f units/s; minimal sub-agent: %.0f/s; ratio %.1f%%\n", quv, minimal,
                100.0 * quv / minimal);
  benchmark::Shutdown();
  return 0;
}
