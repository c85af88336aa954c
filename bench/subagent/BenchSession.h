// One Net-SNMP client session of the benchmark: GETNEXT and SET with numeric
// OIDs, synchronous, over v2c; and the run of the SNMP benchmarks.
#ifndef QUV_BENCH_BENCHSESSION_H
#define QUV_BENCH_BENCHSESSION_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

struct snmp_session;

namespace quvbench {

typedef std::vector<unsigned long> Oid;

struct Reply {
  bool ok = false;
  Oid oid;
  std::string value;  // octet-string bytes
};

class Session {
 public:
  Session(std::string const& peer, std::string const& community);
  ~Session();
  Session(Session const&) = delete;
  Session& operator=(Session const&) = delete;
  Reply getNext(Oid const& name);
  bool set(Oid const& name, std::string const& bytes);

 private:
  void* mSession;
};

// Runs the registered benchmarks with the reporter, their repetitions
// interleaved, so that a change of load on a shared machine falls on all of
// them alike.
void runInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& arReporter);

// Nine repetitions of at least two seconds each, interleaved with the other
// benchmarks' (runInterleaved), shown as their median, mean, spread and
// range (the aggregates "min" and "max"). The JSON output keeps every
// repetition as well, so that a ratio of two benchmarks can be taken per
// repetition, from runs of the same round.
void repeatedWithRange(benchmark::internal::Benchmark* apBenchmark);

}  // namespace quvbench

#endif
