/*
 * Carries the latency counters of a measuring interval, writes them to a stream or as text, reads
 * them back and merges them. addLatencyRecord folds another payload into this one, which is how a
 * dataset turns many records into one. Averages are weighted by I/O count, and counts stop at the
 * largest 32-bit value instead of wrapping.
 */
#include "SensorLatencyData.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "EncodableStream.h"
#include "Log.h"
#include "SensorCapturedDataStream.h"

namespace {
char const* const cFile = "backend/sensor/SensorLatencyData";

std::uint32_t saturatingAdd(std::uint32_t aLeft, std::uint32_t aRight) {
  std::uint32_t lSum = aLeft + aRight;
  // An unsigned sum is smaller than its operand exactly when it wrapped: 4294967295 + 2 gives 1,
  // so the maximum is returned.
  return lSum < aLeft ? std::numeric_limits<std::uint32_t>::max() : lSum;
}
}  // namespace

void VQCSensorLatencyData::encode(VQCSensorCapturedDataStream& arStream) {
  arStream << mIoCount << mAverageIoSize;
  // A payload that is not full sends its count and average size alone.
  if (mFull) {
    std::uint8_t lSearchType = static_cast<std::uint8_t>(mSearchType);
    arStream << mTrueLatency << lSearchType << mBase << mStep << mBuckets;
  }
}

void VQCSensorLatencyData::addStringForm(char* apBuffer) {
  std::sprintf(apBuffer, "IOC=%u AVGSZ=%u LAT=%u SRCH=%u BASE=%u STEP=%u BUCKETS ", mIoCount, mAverageIoSize,
               mTrueLatency, mSearchType, mBase, mStep);
  char* lpEnd = apBuffer + std::strlen(apBuffer);
  // sprintf returns the length without the null, so lpEnd stays on the terminator and the next
  // bucket overwrites it.
  for (int i = 0; i < cNumBuckets; ++i) lpEnd += std::sprintf(lpEnd, "%u ", mBuckets[i]);
  std::strcpy(lpEnd, "\n");
}

// Not the mirror of encode: the input has every field, with the search type as 32 bits where
// encode sends 8. That is why mFull is set at the end.
void VQCSensorLatencyData::decode(VQCEncodableInStream& arIn) {
  // Read whole before anything changes, so a short input leaves the payload as it was.
  std::uint32_t lValues[6 + cNumBuckets];
  for (unsigned int i = 0; i < sizeof(lValues) / sizeof(lValues[0]); ++i) arIn >> lValues[i];
  mIoCount = lValues[0];
  mAverageIoSize = lValues[1];
  mTrueLatency = lValues[2];
  mSearchType = lValues[3];
  mBase = lValues[4];
  mStep = lValues[5];
  std::memcpy(mBuckets, lValues + 6, sizeof(mBuckets));
  mFull = true;
}

void VQCSensorLatencyData::addLatencyRecord(VQCPointer<VQCSensorQuillonData> const& acrOther) {
  VQCPointer<VQCSensorLatencyData> lOther(acrOther);
  VQ_LOG(VQLL_Trace, "-T-", "addLatencyRecord", cFile, "IOC=%u AVGSZ=%u LAT=%u SRCH=%u BASE=%u STEP=%u BUCKETS ",
         lOther->mIoCount, lOther->mAverageIoSize, lOther->mTrueLatency, lOther->mSearchType, lOther->mBase,
         lOther->mStep);
  // The means are taken over the exact total, which may exceed what a u32
  // count can hold; the stored count stops at the largest u32.
  double lTotal = static_cast<double>(mIoCount) + static_cast<double>(lOther->mIoCount);
  // With 10 I/Os at latency 200 here and 30 at 100 in the other, the result is (100 * 30 + 200 *
  // 10) / 40 = 125. Doubles hold products that would overflow 32 bits, and fractions are cut off.
  if (lTotal != 0) {
    double lLatency = (static_cast<double>(lOther->mTrueLatency) * lOther->mIoCount +
                       static_cast<double>(mTrueLatency) * mIoCount) / lTotal;
    double lSize = (static_cast<double>(lOther->mAverageIoSize) * lOther->mIoCount +
                    static_cast<double>(mAverageIoSize) * mIoCount) / lTotal;
    mTrueLatency = static_cast<std::uint32_t>(lLatency);
    mAverageIoSize = static_cast<std::uint32_t>(lSize);
    // Changed after both means are worked out, since they use the old count as weight.
    mIoCount = saturatingAdd(mIoCount, lOther->mIoCount);
  } else {
    // With both counts 0 the mean would be 0 / 0, so the other's values are taken over.
    mIoCount = lOther->mIoCount;
    mTrueLatency = lOther->mTrueLatency;
    mAverageIoSize = lOther->mAverageIoSize;
  }
  // The layout comes from the payload added last, while the buckets are summed index by index. The
  // sums therefore mean something when the merged records share base and step.
  mFull = lOther->mFull;
  mSearchType = lOther->mSearchType;
  mBase = lOther->mBase;
  mStep = lOther->mStep;
  for (int i = 0; i < cNumBuckets; ++i) mBuckets[i] = saturatingAdd(mBuckets[i], lOther->mBuckets[i]);
}
