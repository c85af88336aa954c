// The I/O tree of a SAN of 256 targets x 64 LUNs x 2 paths (32,768 paths,
// 16,384 LUNs), in one run:
//  - BM_RefreshOnePercent: one whole refresh through the delta (mark, the
//    builder's walk, sweep, apply) in which 1% of the paths change their
//    device name, alternating with the refresh that changes them back;
//  - BM_ApplyOnePercentDelta: applying such a delta alone (the walk that
//    fills it is not timed);
//  - BM_LookupEveryPath: every path looked up by its identity text under the
//    tree lock, against BM_LookupReference, the same texts in a plain
//    std::map<std::string, int>;
//  - BM_HeapBytesPerPath: heap bytes of the whole tree per path, and the heap
//    a second path to each LUN adds.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <map>
#include <string>
#include <vector>

#include "Log.h"
#include "TopologyTestUtil.h"

using namespace quvtest;

namespace {

int const cTargets = 256;
int const cLunsPerTarget = 64;
std::vector<std::uint64_t> const cInitiators = {0x2100000000000001ull, 0x2100000000000002ull};

// aPathsPerLun paths to every LUN; every hundredth path of aRenamed's SAN has
// another device name.
SanLayout san(int aPathsPerLun, bool aRenamed) {
  SanLayout lSan{std::vector<std::uint64_t>(cInitiators.begin(), cInitiators.begin() + aPathsPerLun), {}, {}};
  lSan.paths.reserve(cTargets * cLunsPerTarget * aPathsPerLun);
  for (int t = 0; t < cTargets; ++t) {
    for (int l = 0; l < cLunsPerTarget; ++l) {
      std::string const lLun = "60060e80" + std::to_string(1000000 + t * cLunsPerTarget + l) + "000000000000000";
      for (int p = 0; p < aPathsPerLun; ++p) {
        std::size_t const lIndex = lSan.paths.size();
        std::string lDevice = "sd" + std::to_string(lIndex);
        if (aRenamed && lIndex % 100 == 0) lDevice += "r";
        lSan.paths.push_back(PathLayout{cInitiators[p], 0x5000000000010000ull + t, lLun, lDevice,
                                      std::to_string(l) + " : " + lDevice});
      }
    }
  }
  return lSan;
}

struct Fixture {
  Fixture() : full(san(2, false)), renamed(san(2, true)) {
    topo.build(full);
    for (PathLayout const& lrPath : full.paths) keys.push_back(VQCString(pathKey(lrPath).c_str()));
  }
  SanLayout full, renamed;
  Topology topo;
  std::vector<VQCString> keys;
};

Fixture& fixture() {
  static Fixture sFixture;
  return sFixture;
}

void BM_RefreshOnePercent(benchmark::State& arState) {
  Fixture& f = fixture();
  bool lRenamed = false;
  for (auto _ : arState) {
    lRenamed = !lRenamed;
    f.topo.build(lRenamed ? f.renamed : f.full);
  }
  if (lRenamed) f.topo.build(f.full);
  arState.counters["paths"] = static_cast<double>(f.keys.size());
  arState.counters["changed"] = static_cast<double>(f.keys.size() / 100 + 1);
}

void BM_ApplyOnePercentDelta(benchmark::State& arState) {
  Fixture& f = fixture();
  bool lRenamed = false;
  for (auto _ : arState) {
    arState.PauseTiming();
    lRenamed = !lRenamed;
    f.topo.tree->lockForRefresh();
    f.topo.walk(lRenamed ? f.renamed : f.full);
    arState.ResumeTiming();
    f.topo.tree->applyDelta(*f.topo.delta);
    arState.PauseTiming();
    f.topo.tree->unlockAfterRefresh();
    arState.ResumeTiming();
  }
  if (lRenamed) f.topo.build(f.full);
}

void BM_LookupEveryPath(benchmark::State& arState) {
  Fixture& f = fixture();
  VQCSensorIoTree& lrTree = *f.topo.tree;
  std::size_t lFound = 0;
  for (auto _ : arState) {
    lrTree.tryLock();
    for (VQCString const& lrKey : f.keys) {
      if (lrTree.hasIoPath(lrKey)) {
        VQCPointer<VQCSensorIoPath> const& lrPath = lrTree.getIoPath(lrKey);
        benchmark::DoNotOptimize(lrPath.get());
        ++lFound;
      }
    }
    lrTree.unlock();
  }
  arState.SetItemsProcessed(static_cast<std::int64_t>(arState.iterations() * f.keys.size()));
  arState.counters["found"] = static_cast<double>(lFound / arState.iterations());
}

void BM_LookupReference(benchmark::State& arState) {
  Fixture& f = fixture();
  std::map<std::string, int> lMap;
  std::vector<std::string> lKeys;
  for (VQCString const& lrKey : f.keys) {
    lMap[lrKey.get()] = 1;
    lKeys.push_back(lrKey.get());
  }
  for (auto _ : arState) {
    for (std::string const& lrKey : lKeys) {
      std::map<std::string, int>::const_iterator lIt = lMap.find(lrKey);
      benchmark::DoNotOptimize(lIt);
    }
  }
  arState.SetItemsProcessed(static_cast<std::int64_t>(arState.iterations() * lKeys.size()));
}

std::size_t heapOfTree(int aPathsPerLun) {
  SanLayout lSan = san(aPathsPerLun, false);
  malloc_trim(0);
  std::size_t const lBefore = mallinfo2().uordblks;
  std::size_t lAfter = 0;
  {
    Topology lTopo;
    lTopo.build(lSan);
    lAfter = mallinfo2().uordblks;
  }
  return lAfter - lBefore;
}

void BM_HeapBytesPerPath(benchmark::State& arState) {
  double lWhole = 0, lSecond = 0;
  for (auto _ : arState) {
    std::size_t const lOne = heapOfTree(1);
    std::size_t const lTwo = heapOfTree(2);
    std::size_t const lPaths = std::size_t(cTargets) * cLunsPerTarget * 2;
    lWhole = static_cast<double>(lTwo) / lPaths;
    lSecond = static_cast<double>(lTwo - lOne) / (lPaths / 2);
  }
  arState.counters["tree_heap_per_path"] = lWhole;
  arState.counters["heap_of_a_path"] = lSecond;
}

}  // namespace

BENCHMARK(BM_RefreshOnePercent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOnePercentDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupEveryPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapBytesPerPath)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The delta logs every path that goes or comes at level 32; the benchmark
  // measures the tree, not the log.
  LogSetCode(0x1F);
  LogSetFile("/dev/null");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
