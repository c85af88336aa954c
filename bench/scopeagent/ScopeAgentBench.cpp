// The scope agent's event path, from the vendor library's callback to a
// consolidated record, in one run:
//  - BM_CallbackToRecord/counted: PLOGI events about one port (each folded
//    into the pending record by a count), 1 and 4 calling threads;
//  - BM_CallbackToRecord/appended: LS_RJT events (each appends 8 bytes; a
//    new record every 122 events at the sensor's limit of 1000), with a
//    GetScopeData every 20,000 events so that the total limit drops nothing;
//  - BM_MutexCounter: the reference, a counter under one mutex, 1 and 4
//    threads: the least any consolidation shared by the threads costs;
//  - BM_HeapBytesPerRecord: the heap a filed record takes (record, two
//    times, scope data, event data, list entry), for a 20-byte PLOGI image.
// The agent runs in this process on the simulated vendor library, logging
// to a file at its default level as the daemon does.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "EncodableStream.h"
#include "ScopeAgentProtocol.h"
#include "ScopeAgentProtocolHandler.h"
#include "ScopeAgentSystem.h"
#include "SystemMain.h"
#include "TestSupport.h"

namespace {

std::uint8_t const cPort[8] = {0x21, 0, 0, 0, 0xaa, 0, 0, 1};

VQCPointer<VQCBuffer> sCommand(unsigned char aCode, std::uint32_t aValue) {
  VQCEncodableOutStream lOut(1024);
  lOut << aCode << aValue;
  return lOut.getBuffer();
}

struct Agent {
  quvtest::TempDir mDir;
  VQCScopeAgentSystem mSystem{VQCString("quv-sca")};
  std::mutex mCollect;

  Agent() {
    FILE* lpFile = std::fopen(mDir.file("san").c_str(), "w");
    std::fputs("adapter 20000000c9000001 10000000c9000001\n", lpFile);
    std::fclose(lpFile);
    setenv("VQ_LIBZEL_PATH", QUV_ZELSIM_LIBRARY, 1);
    setenv("QUV_ZEL_SCENARIO", mDir.file("san").c_str(), 1);
    setLogFilePath(mDir.file("quv-sca.log").c_str());
    setLogCode(VQCScopeAgentSystem::cDefaultLogCode);
    mSystem.initLibzel();
    mSystem.initScopeAgentHandlers();
    process(sCommand(VQSSCAC_StartScope, 1000));
  }

  void process(VQCPointer<VQCBuffer> const& acrCommand) {
    VQCPointer<VQCBuffer> lResponse;
    mSystem.getProtocolHandler()->process(acrCommand, lResponse);
  }
  void collect() {
    std::lock_guard<std::mutex> lGuard(mCollect);
    VQCEncodableOutStream lOut(16);
    unsigned char const lCode = VQSSCAC_GetScopeData;
    lOut << lCode;
    process(lOut.getBuffer());
  }
};

Agent& agent() {
  static Agent sAgent;
  return sAgent;
}

// One event as the library hands it over: the record and the payload holder.
struct Event {
  std::uint8_t mPayload[24];
  VQ_event_payload mHolder;
  VQ_event mEvent;
  Event(std::uint32_t aSubcategory, std::uint32_t aLength) {
    std::memset(mPayload, 0, sizeof mPayload);
    std::memcpy(mPayload + 4, cPort, 8);
    mPayload[12] = 7;
    mHolder.reserved = 0;
    mHolder.data = mPayload;
    std::memset(&mEvent, 0, sizeof mEvent);
    mEvent.category = 1;
    mEvent.subcategory = aSubcategory;
    mEvent.size = VQ_EVENT_HEADER_SIZE + aLength;
    mEvent.payload = &mHolder;
  }
};

void sFire(benchmark::State& arState, std::uint32_t aSubcategory, std::uint32_t aLength, bool aCollect) {
  Agent& lrAgent = agent();
  if (arState.thread_index() == 0) lrAgent.collect();
  Event lEvent(aSubcategory, aLength);
  HBA_wwn lWwn;
  std::memcpy(lWwn.wwn, cPort, 8);
  std::uint64_t lCount = 0;
  for (auto _ : arState) {
    ScopeCb_Generic(0, lWwn, 1, aSubcategory, 0, &lEvent.mEvent);
    if (aCollect && ++lCount % (20000 / arState.threads()) == 0 && arState.thread_index() == 0) {
      lrAgent.collect();
    }
  }
  arState.SetItemsProcessed(arState.iterations());
}

void BM_CallbackToRecordCounted(benchmark::State& arState) { sFire(arState, 1, 20, false); }
void BM_CallbackToRecordAppended(benchmark::State& arState) { sFire(arState, 8, 24, true); }

std::mutex gReferenceMutex;
std::uint64_t gReferenceCounter = 0;

void BM_MutexCounter(benchmark::State& arState) {
  for (auto _ : arState) {
    std::lock_guard<std::mutex> lGuard(gReferenceMutex);
    benchmark::DoNotOptimize(++gReferenceCounter);
  }
  arState.SetItemsProcessed(arState.iterations());
}

void BM_HeapBytesPerRecord(benchmark::State& arState) {
  std::uint32_t const lRecords = 50000;
  double lPerRecord = 0;
  for (auto _ : arState) {
    VQCScopeAgentConsolidator lConsolidator;
    lConsolidator.setScopeDataLimit(1000);
    lConsolidator.lock();
    lConsolidator.createRecordLists(1);
    lConsolidator.unlock();
    VQCPointer<VQCScopeEvent> lEvent(new VQCScopeEvent(1, 1));
    std::uint8_t lPayload[20];
    std::memset(lPayload, 0, sizeof lPayload);
    malloc_trim(0);
    std::size_t const lBefore = mallinfo2().uordblks;
    for (std::uint32_t i = 0; i < lRecords; ++i) {
      // Another remote port each time: a new record each time.
      std::memcpy(lPayload + 4, &i, sizeof i);
      lConsolidator.consolidateEvents(lEvent, 0, lPayload, sizeof lPayload);
    }
    std::size_t const lAfter = mallinfo2().uordblks;
    lPerRecord = static_cast<double>(lAfter - lBefore) / lRecords;
  }
  arState.counters["bytes_per_record"] = lPerRecord;
}

}  // namespace

BENCHMARK(BM_CallbackToRecordCounted)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_CallbackToRecordAppended)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MutexCounter)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_HeapBytesPerRecord)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
