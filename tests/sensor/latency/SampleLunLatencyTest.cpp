// The latency histogram: bucket edges of both layouts, the plausibility
// rules, counters that go backwards, and the averages a collection reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "SensorSampleLunLatency.h"
#include "TestSupport.h"

namespace {

struct BucketCase {
  uint8_t type;
  uint32_t base, step;
  double average;
  unsigned int bucket;
};

TEST(LatencyBuckets, EdgesOfBothLayouts) {
  double const inf = std::numeric_limits<double>::infinity();
  double const nan = std::numeric_limits<double>::quiet_NaN();
  BucketCase const cases[] = {
      // Linear, base 100, step 100: [100 + 100k, 200 + 100k) is bucket k.
      {VQST_Linear, 100, 100, 0, 0}, {VQST_Linear, 100, 100, 50, 0}, {VQST_Linear, 100, 100, 99.999, 0},
      {VQST_Linear, 100, 100, 100, 0}, {VQST_Linear, 100, 100, 199.999, 0}, {VQST_Linear, 100, 100, 200, 1},
      {VQST_Linear, 100, 100, 1099.99, 9}, {VQST_Linear, 100, 100, 1100, 10}, {VQST_Linear, 100, 100, 1999, 18},
      {VQST_Linear, 100, 100, 2000, 19}, {VQST_Linear, 100, 100, 1e30, 19}, {VQST_Linear, 100, 100, inf, 19},
      {VQST_Linear, 100, 100, nan, 0},
      // Power of two, base 0, step 100: x = avg / 100; x <= 1 is bucket 0,
      // [2^(k-1), 2^k) bucket k, from 2^18 on bucket 19.
      {VQST_PowerOfTwo, 0, 100, 0, 0}, {VQST_PowerOfTwo, 0, 100, 100, 0}, {VQST_PowerOfTwo, 0, 100, 100.001, 1},
      {VQST_PowerOfTwo, 0, 100, 150, 1}, {VQST_PowerOfTwo, 0, 100, 199.999, 1}, {VQST_PowerOfTwo, 0, 100, 200, 2},
      {VQST_PowerOfTwo, 0, 100, 399, 2}, {VQST_PowerOfTwo, 0, 100, 400, 3}, {VQST_PowerOfTwo, 0, 100, 100 * 131072.0, 18},
      {VQST_PowerOfTwo, 0, 100, 100 * 262143.9, 18}, {VQST_PowerOfTwo, 0, 100, 100 * 262144.0, 19},
      {VQST_PowerOfTwo, 0, 100, 1e300, 19}, {VQST_PowerOfTwo, 0, 100, nan, 0},
      // Power of two with a base: below it and up to base + step, bucket 0.
      {VQST_PowerOfTwo, 1000, 10, 5, 0}, {VQST_PowerOfTwo, 1000, 10, 1010, 0}, {VQST_PowerOfTwo, 1000, 10, 1030, 2},
      // Step 0: above the base the overflow bucket, at or below it bucket 0.
      {VQST_Linear, 100, 0, 99, 0}, {VQST_Linear, 100, 0, 100, 0}, {VQST_Linear, 100, 0, 100.5, 19},
      {VQST_PowerOfTwo, 100, 0, 100, 0}, {VQST_PowerOfTwo, 100, 0, 100.5, 19}, {VQST_PowerOfTwo, 0, 0, 0, 0},
      // Any other layout counts in bucket 0.
      {3, 0, 100, 5000, 0},
  };
  for (BucketCase const& c : cases) {
    EXPECT_EQ(c.bucket, VQCSensorSampleLunLatency::bucketIndex(c.average, c.type, c.base, c.step))
        << "type " << int(c.type) << " base " << c.base << " step " << c.step << " avg " << c.average;
  }
}

// A histogram that has seen one sample of count I/Os, latency us and size bytes.
VQCSensorSampleLunLatency sampled(uint32_t count, uint64_t latency, uint64_t size, uint64_t interval = 1000000,
                                  uint8_t type = VQST_Linear, uint32_t base = 0, uint32_t step = 1000) {
  VQCSensorSampleLunLatency h(type, base, step);
  h.updateHistogram(count, latency, size, interval);
  return h;
}

uint32_t total(VQCSensorSampleLunLatency const& h) {
  uint32_t sum = 0;
  for (unsigned int i = 0; i < VQCSensorSampleLunLatency::cNumberOfBuckets; ++i) sum += h.getBuckets()[i];
  return sum;
}

TEST(LatencySample, PlausibilityRules) {
  // Zero milliseconds with I/O done: 500 us in all, 0.5 ms added.
  VQCSensorSampleLunLatency zeroLatency = sampled(10, 0, 40960);
  EXPECT_EQ(10u, zeroLatency.getIoCount());
  EXPECT_EQ(50u, zeroLatency.getAverageLatency());
  EXPECT_EQ(10u, zeroLatency.getBuckets()[0]);
  // Latency without size, size without count: dropped.
  EXPECT_EQ(0u, total(sampled(5, 5000, 0)));
  EXPECT_EQ(0u, total(sampled(0, 5000, 4096)));
  EXPECT_EQ(0u, sampled(0, 0, 4096).getIoCount());
  // More latency than 120 s per second of interval: dropped; just that much is kept.
  EXPECT_EQ(0u, sampled(1, 120000001, 512, 1000).getIoCount());
  EXPECT_EQ(1u, sampled(1, 120000000, 512, 1000).getIoCount());
  // More than 1 Gbit per microsecond: dropped.
  EXPECT_EQ(0u, sampled(1, 1000, 125000001, 1).getIoCount());
  EXPECT_EQ(1u, sampled(1, 1000, 125000000, 1).getIoCount());
  // Huge latency over a huge interval reaches the overflow bucket, not a wild index.
  VQCSensorSampleLunLatency huge = sampled(1, 0xFFFFFFFFFFFFull, 512, 0xFFFFFFFFull);
  EXPECT_EQ(1u, huge.getBuckets()[19]);
  EXPECT_EQ(0xFFFFFFFFu, huge.getAverageLatency());
}

TEST(LatencySample, AveragesRoundAsReported) {
  struct {
    double sectorsPerIo;
    uint32_t expected;
  } const sizes[] = {{0.4, 1}, {1.0, 1}, {2.5, 3}, {2.49, 2}};
  for (auto const& s : sizes) {
    VQCSensorSampleLunLatency h = sampled(100, 100000, static_cast<uint64_t>(std::llround(s.sectorsPerIo * 512 * 100)));
    EXPECT_EQ(s.expected, h.getAverageIoSize()) << s.sectorsPerIo;
  }
  EXPECT_EQ(0u, VQCSensorSampleLunLatency(VQST_Linear, 0, 1).getAverageIoSize());
  EXPECT_EQ(0u, VQCSensorSampleLunLatency(VQST_Linear, 0, 1).getAverageLatency());
  EXPECT_EQ(1000u, sampled(1, 1000, 512).getAverageLatency());
}

TEST(LatencySample, ReadingsSeedThenDifferAndRollBacksGiveNoSample) {
  quvtest::LogCapture log;
  VQCSensorSampleLunLatency h(VQST_Linear, 0, 1000);
  auto reading = [](uint64_t reads, uint64_t ms, uint64_t sectors) {
    return VQCPointer<VQCSensorSampleCounters>(new VQCSensorSampleCounters(reads, ms, 0, 0, sectors, 0));
  };
  h.updateCounters(reading(100, 100, 800), 1000000);
  EXPECT_TRUE(h.hasCounters());
  EXPECT_EQ(0u, total(h));  // the first reading only seeds
  h.updateCounters(reading(110, 130, 880), 1000000);
  EXPECT_EQ(10u, h.getBuckets()[3]);  // 3000 us per I/O
  // A device reset: counters below the previous reading make no sample.
  h.updateCounters(reading(5, 5, 40), 1000000);
  EXPECT_EQ(1u, log.count({"-N-", "Counters rolling back.. return 0s"}));
  EXPECT_EQ(10u, h.getIoCount());
  // The next difference is taken from the lower reading.
  h.updateCounters(reading(7, 6, 56), 1000000);
  EXPECT_EQ(12u, h.getIoCount());
  EXPECT_EQ(2u, h.getBuckets()[0]);
  // invalidateCounters: the next reading seeds again, whatever it is.
  h.invalidateCounters();
  h.updateCounters(reading(1000, 1000000, 9000), 1000000);
  EXPECT_EQ(12u, h.getIoCount());
}

TEST(LatencySample, ProgrammingEnablesDisablesAndKeepsContents) {
  VQCSensorSampleLunLatency h(0, 0, 0);
  EXPECT_FALSE(h.isEnabled());
  VQCPointer<VQCSensorSampleCounters> first(new VQCSensorSampleCounters(1, 1, 1, 1, 1, 1));
  h.updateCounters(first, 1000000);
  EXPECT_FALSE(h.hasCounters());  // disabled: not even seeded
  h.setBuckets(VQST_PowerOfTwo, 10, 5);
  EXPECT_TRUE(h.isEnabled());
  h.updateHistogram(4, 4000, 2048, 1000000);
  h.setBuckets(3, 1, 1);
  EXPECT_FALSE(h.isEnabled());
  EXPECT_EQ(VQST_PowerOfTwo, h.getSearchType());
  EXPECT_EQ(10u, h.getBase());
  EXPECT_EQ(5u, h.getStep());
  EXPECT_EQ(4u, h.getIoCount());
  h.reset();
  EXPECT_EQ(0u, h.getIoCount());
  EXPECT_EQ(0u, total(h));
}

}  // namespace
