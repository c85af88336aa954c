// VQCSensorSampleLunLatency: the latency histogram of one I/O path or LUN.
// It keeps the previous reading of its device; each new reading becomes one
// sample (I/O count, total latency, total size), counted into one of 20
// buckets by the average latency per I/O and added to running sums that the
// collection reads and empties once a period.
#ifndef VQ_SENSOR_SAMPLELUNLATENCY_H
#define VQ_SENSOR_SAMPLELUNLATENCY_H

#include <cstdint>

#include "Pointer.h"
#include "SensorSampleCounters.h"

// Layouts of the buckets.
enum VQESearchType : uint8_t { VQST_Linear = 1, VQST_PowerOfTwo = 2 };

class VQCSensorSampleLunLatency {
 public:
  static constexpr unsigned int cNumberOfBuckets = 20;
  static constexpr unsigned int cOverflowBucket = cNumberOfBuckets - 1;

  VQCSensorSampleLunLatency(uint8_t aSearchType, uint32_t aBase, uint32_t aStep);
  virtual ~VQCSensorSampleLunLatency() {}

  // Search type 1 or 2 programs the layout and enables sampling; any other
  // value disables it and keeps the old layout. The contents stay.
  void setBuckets(uint8_t aSearchType, uint32_t aBase, uint32_t aStep);

  // Takes in a new reading; aInterval is the time since the previous one in
  // microseconds. The first reading after creation or invalidateCounters
  // only seeds.
  void updateCounters(VQCPointer<VQCSensorSampleCounters> const& acrReading, uint32_t aInterval);

  // Adds one sample after the plausibility rules.
  void updateHistogram(uint32_t aCount, uint64_t aLatency, uint64_t aSize, uint64_t aInterval);

  // Empties the buckets and sums; the previous reading and the layout stay.
  void reset();
  void invalidateCounters() { mHasCounters = 0; }

  // The bucket an average latency (microseconds) falls in under a layout;
  // every value, NaN and infinities included, gives an index from 0 to 19.
  static unsigned int bucketIndex(double aAverage, uint8_t aSearchType, uint32_t aBase, uint32_t aStep);

  bool hasCounters() const { return mHasCounters == 1; }
  bool isEnabled() const { return mEnabled == 1; }
  uint8_t getSearchType() const { return mSearchType; }
  uint32_t getBase() const { return mBase; }
  uint32_t getStep() const { return mStep; }
  uint32_t const* getBuckets() const { return mBuckets; }
  uint32_t getIoCount() const { return mIoCount; }
  // Average I/O size in 512-byte units, rounded, at least 1 once there was I/O.
  uint32_t getAverageIoSize() const;
  // Average latency per I/O in microseconds, truncated.
  uint32_t getAverageLatency() const;

 private:
  VQCPointer<VQCSensorSampleCounters> mPreviousReading;
  uint8_t mEnabled;
  uint8_t mHasCounters;
  uint8_t mSearchType;
  uint32_t mBase;
  uint32_t mStep;
  uint32_t mBuckets[cNumberOfBuckets];
  double mSizeSum;
  uint32_t mIoCount;
  double mLatencySum;
};

#endif
