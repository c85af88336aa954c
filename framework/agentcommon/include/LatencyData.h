// VQCLatencyData: the latency figures of one LUN or path for one period: I/O
// count, average I/O size and, in the full form, the true latency and a
// histogram of 20 latency buckets described by search type, base and step.
// A new payload holds zeros wherever its constructor is given no value.
#ifndef VQ_AGENTCOMMON_LATENCYDATA_H
#define VQ_AGENTCOMMON_LATENCYDATA_H

#include <cstdint>

class VQCLatencyData {
 public:
  enum { cNumBuckets = 20 };

  // The fields in order. At most 20 of the given buckets are taken; buckets not
  // given are 0.
  VQCLatencyData(std::uint32_t acIoCount, std::uint32_t acAverageIoSize, std::uint8_t acFull,
                 std::uint32_t acTrueLatency, std::uint32_t acSearchType, std::uint32_t acBase, std::uint32_t acStep,
                 std::uint32_t const* acpBuckets, std::uint32_t acNumBuckets);
  // Only the full flag; everything else 0.
  explicit VQCLatencyData(bool acFull);
  // The full flag and the histogram's description; counts and buckets 0.
  VQCLatencyData(bool acFull, std::uint32_t acSearchType, std::uint32_t acBase, std::uint32_t acStep);
  std::uint32_t getIoCount() const { return mIoCount; }
  std::uint32_t getAverageIoSize() const { return mAverageIoSize; }
  bool isFull() const { return mFull; }
  std::uint32_t getTrueLatency() const { return mTrueLatency; }
  std::uint32_t getSearchType() const { return mSearchType; }
  std::uint32_t getBase() const { return mBase; }
  std::uint32_t getStep() const { return mStep; }
  std::uint32_t const (&getBuckets() const)[cNumBuckets] { return mBuckets; }

 protected:
  // Not virtual: a latency payload is only ever held and released as the
  // sensor's payload class, which derives from this one; a protected
  // destructor keeps anyone from deleting it as a VQCLatencyData. Without a
  // table pointer of its own the payload is 8 bytes smaller, and the sensor
  // keeps one per LUN or path every second.
  ~VQCLatencyData() = default;

  std::uint32_t mIoCount;
  std::uint32_t mAverageIoSize;
  bool mFull;
  std::uint32_t mTrueLatency;
  std::uint32_t mSearchType;
  std::uint32_t mBase;
  std::uint32_t mStep;
  std::uint32_t mBuckets[cNumBuckets];
};

#endif
