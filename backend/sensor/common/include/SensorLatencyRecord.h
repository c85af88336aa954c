// VQCSensorLatencyRecord: a latency payload with the time stamp it was
// measured at: u32 time, then the payload (138 bytes in 8 elements when full).
#ifndef VQ_SENSOR_SENSORLATENCYRECORD_H
#define VQ_SENSOR_SENSORLATENCYRECORD_H

#include "SensorDataRecord.h"

class VQCSensorLatencyRecord final : public VQCSensorDataRecord {
 public:
  // Shares the payload; the stamp is acTime, 0 meaning now.
  VQCSensorLatencyRecord(std::uint32_t acTime, VQCPointer<VQCSensorQuillonData> const& acrData);
  // Builds a full payload from the values, stamped now.
  VQCSensorLatencyRecord(std::uint32_t acIoCount, std::uint32_t acAverageIoSize, std::uint8_t acFull,
                         std::uint32_t acTrueLatency, std::uint32_t acSearchType, std::uint32_t acBase,
                         std::uint32_t acStep, std::uint32_t const* acpBuckets, std::uint32_t acNumBuckets);
  ~VQCSensorLatencyRecord() override {}
};

#endif
