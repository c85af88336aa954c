// The data manager over the simulated SAN, in one run:
//  - BM_Refresh: a refresh (gather, build into the delta, apply, clear) of a
//    SAN of 256 targets x 64 LUNs x 2 paths that did not change, in thread
//    CPU time. The counters split it: "gather" is the HBA API side (with the
//    simulated vendor library reading its scenario), "identify" the SCSI
//    I/O of the build (one INQUIRY per path through the SG_IO path, measured
//    alone over the same devices), "build_no_scsi" the build without it.
//    Argument: 1 with notice lines logged (to /dev/null), 0 without.
//  - BM_GetData: a GetData answer for 1,000 and 10,000 paths, each with one
//    latency record, in units per second; BM_MemcpySameBytes copies as many
//    bytes as that answer's units hold, for the ratio of the two.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DataTestUtil.h"
#include "Log.h"
#include "SanTopologyTestUtil.h"
#include "SensorDataManager.h"

namespace {

double sThreadCpuSeconds() {
  timespec lNow;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &lNow);
  return lNow.tv_sec + lNow.tv_nsec * 1e-9;
}

// A data manager whose first build is done over a generated SAN.
struct Site {
  quvtest::SimulatedSan mSan;
  VQCSensorTopologyFlags mFlags;
  quvtest::DiscoveryParts mParts;
  quvtest::GeneratedSan mLayout;
  std::unique_ptr<VQCSensorDataManager> mManager;

  Site(unsigned int acTargets, unsigned int acLuns, unsigned int acPaths) {
    mLayout = quvtest::generateSan(mSan.file(""), acTargets, acLuns, acPaths);
    mSan.writeScenario(mLayout.mScenario);
    mSan.enter();
    mManager.reset(new VQCSensorDataManager(&mFlags, quvtest::napManager(), mParts.get()));
    refresh();
  }
  void refresh() {
    mManager->gatherSanInfo();
    mManager->getIoTree()->lockForRefresh();
    mManager->build();
    if (!mManager->isDeltaEmpty()) mManager->handleDelta();
    mManager->getIoTree()->unlockAfterRefresh();
    mManager->clearSanInfo();
  }
};

// The site of a size, made on first use. One at a time: the HBA API library
// is loaded once per process, and a new site enters a SAN of its own.
Site& sSite(unsigned int acTargets, unsigned int acLuns, unsigned int acPaths) {
  static std::unique_ptr<Site> sCurrent;
  static unsigned int sSize = 0;
  unsigned int const lSize = acTargets * 100000 + acLuns * 10 + acPaths;
  if (!sCurrent || sSize != lSize) {
    unsigned int const lSavedCode = LogGetCode();
    LogSetCode(0x1F);
    sCurrent.reset();
    sCurrent.reset(new Site(acTargets, acLuns, acPaths));
    sSize = lSize;
    LogSetCode(lSavedCode);
  }
  return *sCurrent;
}

// The CPU time of identifying every device of the site once, as a build does.
double sIdentifyCpuSeconds(Site& arSite) {
  VQCSensorScsiLunIdentifier lIdentifier(arSite.mParts.get().mScsiIoHandler, arSite.mParts.get().mScsiInquiry);
  VQCMap<VQCString, VQCString> lLunIdMap;
  double const lStart = sThreadCpuSeconds();
  for (std::string const& lrDevice : arSite.mLayout.mDevices) {
    VQCString lUnique, lOld;
    lIdentifier.getScsiUniqueLunId(VQCString(lrDevice.c_str()), lUnique, lOld, false, lLunIdMap);
  }
  return sThreadCpuSeconds() - lStart;
}

void BM_Refresh(benchmark::State& arState) {
  Site& lrSite = sSite(256, 64, 2);
  LogSetFile("/dev/null");
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(arState.range(0) ? 0x3F : 0x1F);
  double lGather = 0, lBuild = 0, lIdentify = 0;
  for (auto lRound : arState) {
    VQCSensorDataManager& lrManager = *lrSite.mManager;
    double const lT0 = sThreadCpuSeconds();
    lrManager.gatherSanInfo();
    double const lT1 = sThreadCpuSeconds();
    lrManager.getIoTree()->lockForRefresh();
    lrManager.build();
    if (!lrManager.isDeltaEmpty()) lrManager.handleDelta();
    lrManager.getIoTree()->unlockAfterRefresh();
    lrManager.clearSanInfo();
    double const lT2 = sThreadCpuSeconds();
    arState.SetIterationTime(lT2 - lT0);
    lGather += lT1 - lT0;
    lBuild += lT2 - lT1;
    lIdentify += sIdentifyCpuSeconds(lrSite);
  }
  LogSetCode(lSavedCode);
  LogSetFile(0);
  double const lRounds = static_cast<double>(arState.iterations());
  arState.counters["paths"] = lrSite.mManager->getIoTree()->numberOfIoPaths();
  arState.counters["gather_s"] = lGather / lRounds;
  arState.counters["build_s"] = lBuild / lRounds;
  arState.counters["identify_s"] = lIdentify / lRounds;
  arState.counters["build_no_scsi_s"] = (lBuild - lIdentify) / lRounds;
  arState.counters["refresh_no_scsi_s"] = (lGather + lBuild - lIdentify) / lRounds;
}
BENCHMARK(BM_Refresh)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 1,000 paths: 25 targets x 20 LUNs x 2; 10,000: 100 x 50 x 2.
Site& sGetDataSite(std::int64_t acPaths) { return acPaths == 1000 ? sSite(25, 20, 2) : sSite(100, 50, 2); }

std::size_t gAnswerBytes[2] = {0, 0};

void BM_GetData(benchmark::State& arState) {
  Site& lrSite = sGetDataSite(arState.range(0));
  VQCSensorDataManager& lrManager = *lrSite.mManager;
  VQCPointer<VQCIpAddress> lAddress = quvtest::testAddress();
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(0x1F);
  std::size_t lUnits = 0, lBytes = 0;
  std::uint32_t lTime = 1000;
  for (auto lRound : arState) {
    ++lTime;
    VQCSensorIoTree& lrTree = *lrManager.getIoTree();
    for (auto lIt = lrTree.beginIoPaths(); lIt != lrTree.endIoPaths(); ++lIt)
      lIt->second->record(quvtest::latencyData(lTime), lTime);
    VQCList<VQCPointer<VQCBuffer> > lResponses;
    auto const lStart = std::chrono::steady_clock::now();
    lrManager.getCapturedData(0, 0, lTime - 1, lTime, 0, 1, 1, lTime, lAddress, lResponses);
    auto const lEnd = std::chrono::steady_clock::now();
    arState.SetIterationTime(std::chrono::duration<double>(lEnd - lStart).count());
    lUnits += lResponses.size();
    lBytes = 0;
    for (VQCPointer<VQCBuffer> const& lrUnit : lResponses) lBytes += lrUnit->getLength();
  }
  LogSetCode(lSavedCode);
  gAnswerBytes[arState.range(0) == 1000 ? 0 : 1] = lBytes;
  arState.counters["units_per_s"] = benchmark::Counter(static_cast<double>(lUnits), benchmark::Counter::kIsRate);
  arState.counters["paths"] = lrManager.getIoTree()->numberOfIoPaths();
  arState.counters["answer_bytes"] = static_cast<double>(lBytes);
  arState.SetBytesProcessed(static_cast<std::int64_t>(lBytes) * arState.iterations());
}
BENCHMARK(BM_GetData)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A copy of as many bytes as the answer's units held, unit by unit.
void BM_MemcpySameBytes(benchmark::State& arState) {
  std::size_t const lBytes = gAnswerBytes[arState.range(0) == 1000 ? 0 : 1];
  std::size_t const lUnits = lBytes / 1200 + 1;
  std::vector<unsigned char> lSource(lUnits * 1200, 0x5c);
  std::vector<std::vector<unsigned char> > lTargets(lUnits);
  for (auto lRound : arState) {
    auto const lStart = std::chrono::steady_clock::now();
    std::size_t lLeft = lBytes;
    for (std::size_t lUnit = 0; lLeft > 0; ++lUnit) {
      std::size_t const lChunk = lLeft < 1200 ? lLeft : 1200;
      lTargets[lUnit].resize(1200);
      std::memcpy(lTargets[lUnit].data(), lSource.data() + lUnit * 1200, lChunk);
      lLeft -= lChunk;
    }
    benchmark::DoNotOptimize(lTargets.data());
    benchmark::ClobberMemory();
    auto const lEnd = std::chrono::steady_clock::now();
    arState.SetIterationTime(std::chrono::duration<double>(lEnd - lStart).count());
  }
  arState.SetBytesProcessed(static_cast<std::int64_t>(lBytes) * arState.iterations());
}
BENCHMARK(BM_MemcpySameBytes)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  quvtest::preloadSimulatedScsi(argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
