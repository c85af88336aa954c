// VQCSensorLatencyRecord: a latency payload with the time stamp it was
// measured at: u32 time, then the payload (138 bytes in 8 elements when full).
// The records the sensor keeps are made with makeInBlock: record, payload and
// count in one allocation of 184 bytes.
#ifndef VQ_SENSOR_SENSORLATENCYRECORD_H
#define VQ_SENSOR_SENSORLATENCYRECORD_H

#include <cstddef>
#include <cstdint>

#include "SensorDataRecord.h"

class VQCSensorLatencyData;

class VQCSensorLatencyRecord final : public VQCSensorDataRecord {
 public:
  // Shares the payload; the stamp is acTime, 0 meaning now.
  VQCSensorLatencyRecord(std::uint32_t acTime, VQCPointer<VQCSensorQuillonData> const& acrData);
  // Builds a full payload from the values, stamped now.
  VQCSensorLatencyRecord(std::uint32_t acIoCount, std::uint32_t acAverageIoSize, std::uint8_t acFull,
                         std::uint32_t acTrueLatency, std::uint32_t acSearchType, std::uint32_t acBase,
                         std::uint32_t acStep, std::uint32_t const* acpBuckets, std::uint32_t acNumBuckets);
  ~VQCSensorLatencyRecord() override {}

  // A record stamped acTime of a copy of the payload, in one allocation with
  // the payload and one count that both share: a pointer to the record and a
  // pointer to its payload (getData) each keep the whole block. The record's
  // own hold on its payload is not counted, so the block goes when the last
  // holder of either lets go.
  static VQCPointer<VQCSensorDataRecord> makeInBlock(std::uint32_t acTime, VQCSensorLatencyData const& acrData);

  // A record made by makeInBlock lies at the end of its block, after the
  // count and the payload.
  static constexpr std::size_t sgcBlockBytes = 184;
  static constexpr std::size_t sgcBlockBytesBeforeRecord = 136;

  // Asks the processor for the block of a record made by makeInBlock without
  // waiting for it: a walk over many records asks for those a few steps
  // ahead by their address alone, rather than reading each one to learn
  // where its payload is. Harmless for any other record: a prefetch never
  // faults, and the addresses, outside such a record's allocation, are
  // worked out as integers.
  static void prefetchBlock(VQCSensorDataRecord const* apRecord) {
    std::uintptr_t const lFirst = reinterpret_cast<std::uintptr_t>(apRecord) - sgcBlockBytesBeforeRecord;
    for (std::uintptr_t lAt = lFirst; lAt < lFirst + sgcBlockBytes; lAt += 64)
      __builtin_prefetch(reinterpret_cast<void const*>(lAt));
    __builtin_prefetch(reinterpret_cast<void const*>(lFirst + sgcBlockBytes - 1));
  }

 private:
  struct Block;
  VQCSensorLatencyRecord(std::uint32_t acTime, Block& arBlock);
  static void releaseBlock(VQCBlockReferenceCount* apCount);
};

#endif
