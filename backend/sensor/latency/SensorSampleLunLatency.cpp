// Sampling into a latency histogram: plausibility rules, bucket choice and the
// averages a collection reports. Every double is clamped into range before it
// is converted to an integer, so no input gives an undefined conversion.
#include "SensorSampleLunLatency.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Log.h"

namespace {
constexpr char const* cFile = "backend/sensor/latency/SensorSampleLunLatency";

// A latency of 0 ms with I/O done is taken as half a millisecond.
constexpr uint64_t cZeroLatencyStandIn = 500;
// No device queues more than 120 seconds of I/O per second of interval.
constexpr uint64_t cMaxLatencyPerIntervalUnit = 120000;
// No device moves more than 1 Gbit per microsecond of interval.
constexpr uint64_t cMaxBitsPerIntervalUnit = 1000000000;
constexpr double cPowerOfTwoOverflow = 262144.0;  // 2^18: the first x of the overflow bucket
constexpr double cMaxU32 = 4294967295.0;

uint32_t clampToU32(double aValue) {
  if (!(aValue > 0.0)) return 0;
  if (aValue >= cMaxU32) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(aValue);
}
}  // namespace

VQCSensorSampleLunLatency::VQCSensorSampleLunLatency(uint8_t aSearchType, uint32_t aBase, uint32_t aStep)
    : mPreviousReading(new (std::nothrow) VQCSensorSampleCounters()),
      mEnabled(0),
      mHasCounters(0),
      mSearchType(0),
      mBase(0),
      mStep(0),
      mBuckets(),
      mSizeSum(0.0),
      mIoCount(0),
      mLatencySum(0.0) {
  setBuckets(aSearchType, aBase, aStep);
  reset();
}

void VQCSensorSampleLunLatency::setBuckets(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) {
  if (aSearchType != VQST_Linear && aSearchType != VQST_PowerOfTwo) {
    mEnabled = 0;
    return;
  }
  mSearchType = aSearchType;
  mBase = aBase;
  mStep = aStep;
  mEnabled = 1;
}

void VQCSensorSampleLunLatency::reset() {
  memset(mBuckets, 0, sizeof mBuckets);
  mIoCount = 0;
  mSizeSum = 0.0;
  mLatencySum = 0.0;
}

void VQCSensorSampleLunLatency::updateCounters(VQCPointer<VQCSensorSampleCounters> const& acrReading,
                                               uint32_t aInterval) {
  if (mEnabled != 1) return;
  VQCSensorSampleCounters const& lcrReading = *acrReading;
  if (mHasCounters == 0) {
    mPreviousReading->setCounters(lcrReading);
    mHasCounters = 1;
    return;
  }
  if (lcrReading == *mPreviousReading) return;
  uint32_t lCount = 0;
  uint64_t lLatency = 0;
  uint64_t lSize = 0;
  lcrReading.getIOsAndlatency(mPreviousReading, lCount, lLatency, lSize);
  updateHistogram(lCount, lLatency, lSize, aInterval);
  mPreviousReading->setCounters(lcrReading);
}

void VQCSensorSampleLunLatency::updateHistogram(uint32_t aCount, uint64_t aLatency, uint64_t aSize,
                                                uint64_t aInterval) {
  if (aLatency == 0 && (aCount != 0 || aSize != 0)) {
    VQ_LOG(VQLL_Trace, "-T-", "updateHistogram", cFile, "condition met is Lat=0, Lat=%llu Size=%llu Count=%u",
           static_cast<unsigned long long>(aLatency), static_cast<unsigned long long>(aSize), aCount);
    aLatency = cZeroLatencyStandIn;
  }
  if (aCount == 0 && (aLatency != 0 || aSize != 0)) {
    VQ_LOG(VQLL_Trace, "-T-", "updateHistogram", cFile, "condition met is Count=0, Lat=%llu Size=%llu Count=%u",
           static_cast<unsigned long long>(aLatency), static_cast<unsigned long long>(aSize), aCount);
    aLatency = aSize = aCount = 0;
  }
  if (aSize == 0 && (aLatency != 0 || aCount != 0)) {
    VQ_LOG(VQLL_Trace, "-T-", "updateHistogram", cFile, "condition met is Size=0, Lat=%llu Size=%llu: Count=%u",
           static_cast<unsigned long long>(aLatency), static_cast<unsigned long long>(aSize), aCount);
    aLatency = aSize = aCount = 0;
  }
  bool lQueueTooDeep = aLatency != 0 && (aInterval * cMaxLatencyPerIntervalUnit) / aLatency == 0;
  bool lTooFast = aInterval != 0 && (aSize * 8) / aInterval > cMaxBitsPerIntervalUnit;
  if (lQueueTooDeep || lTooFast) {
    VQ_LOG(VQLL_Trace, "-T-", "updateHistogram", cFile, "condition met is queuedepth, Lat=%llu Size=%llu Count=%u, Samp=%llu",
           static_cast<unsigned long long>(aLatency), static_cast<unsigned long long>(aSize), aCount,
           static_cast<unsigned long long>(aInterval));
    aLatency = aSize = aCount = 0;
  }
  if (aCount == 0) return;

  double lAverage = static_cast<double>(aLatency) / aCount;
  mBuckets[bucketIndex(lAverage, mSearchType, mBase, mStep)] += aCount;
  mSizeSum += static_cast<double>(aSize) / 512.0;
  mLatencySum += static_cast<double>(aLatency) / 1000.0;
  mIoCount += aCount;
}

unsigned int VQCSensorSampleLunLatency::bucketIndex(double aAverage, uint8_t aSearchType, uint32_t aBase,
                                                    uint32_t aStep) {
  // x is NaN for step 0 at the base and infinite above it: the comparisons
  // below are written so that NaN lands in bucket 0 and infinity in 19.
  double lX = (aAverage - aBase) / aStep;
  if (aSearchType == VQST_Linear) {
    if (!(aAverage >= aBase) || !(lX >= 0.0)) return 0;
    if (lX >= cOverflowBucket) return cOverflowBucket;
    return static_cast<unsigned int>(lX);
  }
  if (aSearchType == VQST_PowerOfTwo) {
    if (!(lX > 1.0)) return 0;
    if (lX >= cPowerOfTwoOverflow) return cOverflowBucket;
    // floor(log2 x) exactly, also just below a power of two.
    return static_cast<unsigned int>(std::ilogb(lX)) + 1;
  }
  return 0;
}

uint32_t VQCSensorSampleLunLatency::getAverageIoSize() const {
  if (mIoCount == 0) return 0;
  double lAverage = mSizeSum / mIoCount;
  VQ_LOG(VQLL_Trace, "-T-", "getAverageIoSize", cFile, "Average IO Size:%lf", lAverage);
  if (lAverage <= 1.0) return 1;
  return clampToU32(lAverage + 0.5);
}

uint32_t VQCSensorSampleLunLatency::getAverageLatency() const {
  if (mIoCount == 0) return 0;
  return clampToU32(mLatencySum / mIoCount * 1000.0);
}
