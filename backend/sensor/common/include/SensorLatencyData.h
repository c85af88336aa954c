// VQCSensorLatencyData: the payload of a latency record. Written for the
// Collector as u32 I/O count and u32 average size (in 512-byte units), and
// when full also u32 true latency, u8 search type (its low byte), u32 base,
// u32 step and the 20 buckets as one vector of u32: 133 bytes in 7 elements,
// else 10 bytes in 2.
#ifndef VQ_SENSOR_SENSORLATENCYDATA_H
#define VQ_SENSOR_SENSORLATENCYDATA_H

#include "LatencyData.h"
#include "Pointer.h"
#include "SensorQuillonData.h"

class VQCEncodableInStream;

class VQCSensorLatencyData final : public VQCSensorQuillonData, public VQCLatencyData {
 public:
  VQCSensorLatencyData(std::uint32_t acIoCount, std::uint32_t acAverageIoSize, std::uint8_t acFull,
                       std::uint32_t acTrueLatency, std::uint32_t acSearchType, std::uint32_t acBase,
                       std::uint32_t acStep, std::uint32_t const* acpBuckets, std::uint32_t acNumBuckets)
      : VQCLatencyData(acIoCount, acAverageIoSize, acFull, acTrueLatency, acSearchType, acBase, acStep, acpBuckets,
                       acNumBuckets) {}
  explicit VQCSensorLatencyData(bool acFull) : VQCLatencyData(acFull) {}
  VQCSensorLatencyData(bool acFull, std::uint32_t acSearchType, std::uint32_t acBase, std::uint32_t acStep)
      : VQCLatencyData(acFull, acSearchType, acBase, acStep) {}
  ~VQCSensorLatencyData() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override { return mFull ? 133 : 10; }
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override { return mFull ? 7 : 2; }

  std::uint32_t getFeatureType() const override { return VQSFT_Latency; }
  void addStringForm(char* apBuffer) override;
  std::uint32_t size() const override { return 105; }

  // Reads 26 u32 values (count, average size, true latency, search type, base,
  // step, 20 buckets); the payload is full afterwards.
  void decode(VQCEncodableInStream& arIn);

  // Merges another latency payload into this one: counts add up, latency and
  // average size become the count-weighted means, the other's full flag and
  // histogram description are taken, buckets add up index by index. Counts and
  // bucket sums stop at the largest u32 instead of wrapping.
  void addLatencyRecord(VQCPointer<VQCSensorQuillonData> const& acrOther);
};

#endif
