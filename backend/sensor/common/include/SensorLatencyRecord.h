// VQCSensorLatencyRecord: a latency payload with the time stamp it was
// measured at: u32 time, then the payload (138 bytes in 8 elements when full).
// The records the sensor keeps are made with makeInBlock: record, payload and
// count in one allocation of 184 bytes.
#ifndef VQ_SENSOR_SENSORLATENCYRECORD_H
#define VQ_SENSOR_SENSORLATENCYRECORD_H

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

 private:
  struct Block;
  VQCSensorLatencyRecord(std::uint32_t acTime, Block& arBlock);
  static void releaseBlock(VQCBlockReferenceCount* apCount);
};

#endif
