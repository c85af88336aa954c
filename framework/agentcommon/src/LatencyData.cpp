/*
 * Builds latency records, either from measured values and a bucket array or as empty records that
 * carry only the full flag and, if given, the search settings.
 */
#include "LatencyData.h"

#include <cstring>

VQCLatencyData::VQCLatencyData(std::uint32_t acIoCount, std::uint32_t acAverageIoSize, std::uint8_t acFull,
                               std::uint32_t acTrueLatency, std::uint32_t acSearchType, std::uint32_t acBase,
                               std::uint32_t acStep, std::uint32_t const* acpBuckets, std::uint32_t acNumBuckets)
    : mIoCount(acIoCount),
      mAverageIoSize(acAverageIoSize),
      mFull(acFull != 0),
      mTrueLatency(acTrueLatency),
      mSearchType(acSearchType),
      mBase(acBase),
      mStep(acStep) {
  // Zeroed first, so buckets the caller does not supply read as 0.
  std::memset(mBuckets, 0, sizeof(mBuckets));
  if (acpBuckets != 0) {
    // Buckets beyond cNumBuckets are dropped, so a longer source array cannot overrun mBuckets; a
    // shorter one fills only the front.
    std::uint32_t lCount = acNumBuckets < cNumBuckets ? acNumBuckets : static_cast<std::uint32_t>(cNumBuckets);
    for (std::uint32_t i = 0; i < lCount; ++i) mBuckets[i] = acpBuckets[i];
  }
}

VQCLatencyData::VQCLatencyData(bool acFull)
    : mIoCount(0), mAverageIoSize(0), mFull(acFull), mTrueLatency(0), mSearchType(0), mBase(0), mStep(0) {
  std::memset(mBuckets, 0, sizeof(mBuckets));
}

VQCLatencyData::VQCLatencyData(bool acFull, std::uint32_t acSearchType, std::uint32_t acBase, std::uint32_t acStep)
    : mIoCount(0),
      mAverageIoSize(0),
      mFull(acFull),
      mTrueLatency(0),
      mSearchType(acSearchType),
      mBase(acBase),
      mStep(acStep) {
  // With no counts yet, each bucket starts at 0.
  std::memset(mBuckets, 0, sizeof(mBuckets));
}
