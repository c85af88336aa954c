// Measurement data under load, in one run:
//  - BM_EncodeCapturedData: a GetData answer's encoding for 10,000 LUN
//    contexts with 24 full latency records each, in 1200-byte units; the
//    argument is the log code: 0x3F filters the "Encoded time" line, 0x7F is
//    the framework's default code, 0xFF (255) the sensor's own default, which
//    also writes the stream's trace lines (the lines go to /dev/null);
//  - BM_MemcpySameBytes: a memcpy of as many bytes as those units hold;
//  - BM_RecordWithPurge: VQCSensorDataController::record through the data
//    contexts with the limit exceeded, so every record purges the oldest;
//  - BM_HeapBytesPerLatencyRecord: the heap a recorded latency record really
//    takes (the block of record, payload and count, the
//    entries of the dataset's and the controller's queues), beside the 109
//    bytes the controller counts;
//  - BM_LogLine: one log line of a usual length written to a log file;
//  - BM_LogLineManyConversions: the Handshake notice line, eleven conversions.
//
// QUV_BENCH_ENCODE_CONTEXTS and QUV_BENCH_ENCODE_UNIT change the answer's
// number of contexts and its unit size, to split the encoding's time between
// the records, the units and the memory the walk waits on; the table's rows
// use neither.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DataTestUtil.h"
#include "Log.h"

using namespace quvtest;

namespace {

std::uint32_t sFromEnvironment(char const* acpName, std::uint32_t acDefault) {
  char const* lpValue = std::getenv(acpName);
  if (lpValue == 0) return acDefault;
  unsigned long const lValue = std::strtoul(lpValue, 0, 10);
  return lValue == 0 ? acDefault : static_cast<std::uint32_t>(lValue);
}

std::uint32_t const cContexts = sFromEnvironment("QUV_BENCH_ENCODE_CONTEXTS", 10000);
std::uint32_t const cUnitSize = sFromEnvironment("QUV_BENCH_ENCODE_UNIT", 1200);
std::uint32_t const cRecordsPerContext = 24;

struct Answer {
  VQCPointer<VQCSensorDataController> controller;
  std::vector<VQCPointer<VQCSensorIoDataContext> > contexts;
  std::size_t unitBytes = 0;
  std::size_t units = 0;

  Answer() : controller(make<VQCSensorDataController>(0xFFFFFFFFu)) {
    for (std::uint32_t c = 0; c < cContexts; ++c) {
      // A descriptor of about the size of a LUN's: a 48-character id and a u32.
      VQCPointer<TestContext> lContext = make<TestContext>(controller, std::uint8_t(0x6c), c, 48u);
      lContext->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>()));
      for (std::uint32_t r = 0; r < cRecordsPerContext; ++r) lContext->record(latencyData(r + c), 1000 + r);
      lContext->createSnapshots(0, 0, 0, 0, 1);
      contexts.push_back(VQCPointer<VQCSensorIoDataContext>(lContext));
    }
  }

  // One answer's units, handed over from the stream as the data manager
  // takes them.
  VQCList<VQCPointer<VQCBuffer> > encode() {
    VQCSensorCapturedDataStream lStream(static_cast<VQCSensorSystem*>(0), 1, 2, 42, testAddress(), cUnitSize);
    for (VQCPointer<VQCSensorIoDataContext> const& lrContext : contexts) lStream << lrContext;
    lStream << gcEndContextVector;
    VQCList<VQCPointer<VQCBuffer> > lUnits;
    lUnits.swap(lStream.get());
    return lUnits;
  }
};

Answer& answer() {
  static Answer sAnswer;
  if (sAnswer.unitBytes == 0) {
    VQCList<VQCPointer<VQCBuffer> > lUnits = sAnswer.encode();
    for (VQCList<VQCPointer<VQCBuffer> >::iterator lIt = lUnits.begin(); lIt != lUnits.end(); ++lIt) {
      sAnswer.unitBytes += (*lIt)->getLength();
    }
    sAnswer.units = lUnits.size();
  }
  return sAnswer;
}

void BM_EncodeCapturedData(benchmark::State& arState) {
  Answer& lrAnswer = answer();
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(static_cast<unsigned int>(arState.range(0)));
  for (auto _ : arState) {
    VQCList<VQCPointer<VQCBuffer> > lUnits = lrAnswer.encode();
    benchmark::DoNotOptimize(lUnits.size());
  }
  arState.SetBytesProcessed(static_cast<std::int64_t>(arState.iterations() * lrAnswer.unitBytes));
  arState.counters["units"] = static_cast<double>(lrAnswer.units);
  arState.counters["bytes"] = static_cast<double>(lrAnswer.unitBytes);
  arState.counters["records"] = static_cast<double>(cContexts * cRecordsPerContext);
  LogSetCode(lSavedCode);
}

void BM_MemcpySameBytes(benchmark::State& arState) {
  std::size_t const lBytes = answer().unitBytes;
  std::vector<unsigned char> lFrom(lBytes, 0x5a);
  std::vector<unsigned char> lTo(lBytes);
  for (auto _ : arState) {
    std::memcpy(lTo.data(), lFrom.data(), lBytes);
    benchmark::DoNotOptimize(lTo.data());
    benchmark::ClobberMemory();
  }
  arState.SetBytesProcessed(static_cast<std::int64_t>(arState.iterations() * lBytes));
}

// Argument 1: the purge notice (level 32, on by default) is logged for every
// record, into /dev/null; 0: level 32 is off.
void BM_RecordWithPurge(benchmark::State& arState) {
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(arState.range(0) ? 0x3F : 0x1F);
  // 1 MiB holds about 9,600 records; past it every record purges the oldest.
  VQCPointer<VQCSensorDataController> lController(make<VQCSensorDataController>(1u << 20));
  std::vector<VQCPointer<VQCSensorIoDataContext> > lContexts;
  for (std::uint32_t c = 0; c < 1000; ++c) {
    VQCPointer<TestContext> lContext = make<TestContext>(lController, std::uint8_t(0x5c), c, 16u);
    lContext->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>()));
    lContexts.push_back(VQCPointer<VQCSensorIoDataContext>(lContext));
  }
  std::vector<VQCPointer<VQCSensorQuillonData> > lPayloads;
  for (std::uint32_t i = 0; i < 64; ++i) lPayloads.push_back(latencyData(i));
  std::uint32_t lTime = 1;
  // Fill to the limit first, so that every measured record purges.
  for (std::uint32_t i = 0; i < 20000; ++i, ++lTime) lContexts[i % 1000]->record(lPayloads[i % 64], lTime);
  std::uint64_t lCount = 0;
  for (auto _ : arState) {
    lContexts[lCount % 1000]->record(lPayloads[lCount % 64], lTime++);
    ++lCount;
  }
  arState.SetItemsProcessed(static_cast<std::int64_t>(lCount));
  arState.counters["total_bytes"] = static_cast<double>(lController->getTotalSize());
  LogSetCode(lSavedCode);
}

// Argument: the number of LUNs recorded per collection; 1 is one LUN over
// 100,000 collections.
void BM_HeapBytesPerLatencyRecord(benchmark::State& arState) {
  std::uint32_t const lRecords = 100000;
  std::uint32_t const lLuns = static_cast<std::uint32_t>(arState.range(0));
  double lPerRecord = 0;
  for (auto _ : arState) {
    VQCPointer<VQCSensorDataController> lController(make<VQCSensorDataController>(0xFFFFFFFFu));
    std::vector<VQCPointer<TestContext> > lContexts;
    for (std::uint32_t c = 0; c < lLuns; ++c) {
      lContexts.push_back(make<TestContext>(lController, std::uint8_t(0x5c), c, 16u));
      lContexts.back()->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>()));
    }
    malloc_trim(0);
    std::size_t const lBefore = mallinfo2().uordblks;
    // Each record with its own payload, as the poller makes them.
    for (std::uint32_t i = 0; i < lRecords; ++i) lContexts[i % lLuns]->record(latencyData(i), i / lLuns + 1);
    std::size_t const lAfter = mallinfo2().uordblks;
    lPerRecord = static_cast<double>(lAfter - lBefore) / lRecords;
  }
  arState.counters["heap_bytes_per_record"] = lPerRecord;
  arState.counters["nominal_bytes"] = 109;
}

// Runs the line written by aLogOne once per iteration into a log file of its
// own, in a temporary directory.
template <class F>
void sLogLines(benchmark::State& arState, F aLogOne) {
  char lDir[] = "/tmp/quv-bench-log-XXXXXX";
  if (mkdtemp(lDir) == 0) {
    arState.SkipWithError("mkdtemp failed");
    return;
  }
  std::string const lPath = std::string(lDir) + "/bench.log";
  LogSetFile(lPath.c_str());
  std::uint32_t lCount = 0;
  for (auto _ : arState) aLogOne(lCount++);
  LogSetFile("/dev/null");
  std::remove(lPath.c_str());
  std::remove((lPath + ".1").c_str());
  rmdir(lDir);
  arState.SetItemsProcessed(static_cast<std::int64_t>(arState.iterations()));
}

void BM_LogLine(benchmark::State& arState) {
  sLogLines(arState, [](std::uint32_t aCount) {
    VQ_LOG(VQLL_Notice, "-N-", "getCapturedData", "backend/sensor/SensorDataManager", "Encoded time: %ds", aCount);
  });
}

// The sensor's longest usual line: the Handshake notice, eleven conversions.
void BM_LogLineManyConversions(benchmark::State& arState) {
  sLogLines(arState, [](std::uint32_t aCount) {
    VQ_LOG(VQLL_Notice, "-N-", "handleHandshakeRequest", "backend/sensor/features/SensorGenericFeatureModule",
           "Received Handshake: from Collector @%s { RequestNo - %u, RequestType - %s }, Version - %s, HostName - %s, "
           "IpAddress - %s, Os - %u, Variant - %s, Fragment Version - %u, Request Message Version - %u, Response "
           "Message Version - %u",
           "127.0.0.1", aCount, "Handshake", "7.2.0", "collector-host", "127.0.0.1", 1u, "", 2u, 3u, 3u);
  });
}

}  // namespace

BENCHMARK(BM_EncodeCapturedData)->Arg(0x3F)->Arg(gcDefaultLogCode)->Arg(0xFF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordWithPurge)->Arg(0)->Arg(1);
BENCHMARK(BM_HeapBytesPerLatencyRecord)->Arg(1)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogLine);
BENCHMARK(BM_LogLineManyConversions);

int main(int argc, char** argv) {
  // The time stamps log every encoding at level 64; the benchmark measures the
  // writer, not the log.
  LogSetCode(0x3F);
  LogSetFile("/dev/null");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
