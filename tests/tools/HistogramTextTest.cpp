// The ranges the demo's Collector prints for each bucket are the ones the
// sensor files average latencies into, for both layouts and at the edges.
#include <gtest/gtest.h>

#include "HistogramText.h"
#include "SensorSampleLunLatency.h"

namespace {

// Checks the text tool's bucket ranges against the sensor's own filing function, so the two can't
// drift apart unnoticed. The first test takes bounds from bucketBounds and probes 0.001 us either
// side of them through sensorBucket; the second pins the exact wording, rounding and column widths
// of the printed text.
struct Layout {
  std::uint8_t searchType;
  std::uint32_t base;
  std::uint32_t step;
};

unsigned int sensorBucket(double aMicroseconds, Layout const& l) {
  return VQCSensorSampleLunLatency::bucketIndex(aMicroseconds, l.searchType, l.base, l.step);
}

TEST(HistogramText, EveryBucketsBoundsAreWhereTheSensorFiles) {
  // A base of 0 with step 1 would hide a mistake in offset or scaling, so each search type also
  // gets a layout with both changed.
  Layout const layouts[] = {{VQST_Linear, 0, 1}, {VQST_Linear, 10, 5}, {VQST_PowerOfTwo, 0, 1},
                            {VQST_PowerOfTwo, 100, 3}};
  for (Layout const& l : layouts) {
    for (unsigned int k = 0; k < quvtest::cHistogramBuckets; ++k) {
      quvtest::BucketBounds const b = quvtest::bucketBounds(k, l.searchType, l.base, l.step);
      SCOPED_TRACE("search type " + std::to_string(l.searchType) + " base " + std::to_string(l.base) + " step " +
                   std::to_string(l.step) + ", bucket " + std::to_string(k));
      EXPECT_EQ(k == 0, !b.hasLower);
      EXPECT_EQ(k == quvtest::cHistogramBuckets - 1, !b.hasUpper);
      // Bucket 0 has no lower bound, which also keeps the unsigned k - 1 below from wrapping.
      if (b.hasLower) {
        // Bucket 1 of a power-of-2 layout starts just above its bound.
        double const first = (l.searchType == VQST_PowerOfTwo && k == 1) ? b.lower + 0.001 : b.lower;
        EXPECT_EQ(k, sensorBucket(first, l));
        EXPECT_EQ(k - 1, sensorBucket(b.lower - 0.001, l));
      }
      // The exact upper bound isn't probed because its owner varies: with base 100 and step 3
      // under power of 2, 103 stays in bucket 0, while 106 opens bucket 2.
      if (b.hasUpper) {
        EXPECT_EQ(k, sensorBucket(b.upper - 0.001, l));
        EXPECT_EQ(k + 1, sensorBucket(b.upper + 0.001, l));
      }
    }
  }
}

TEST(HistogramText, RangesAndLinesReadAsTheOperationGuideShows) {
  EXPECT_EQ("up to 1 us", quvtest::bucketRange(0, VQST_PowerOfTwo, 0, 1));
  EXPECT_EQ("over 1 to 2 us", quvtest::bucketRange(1, VQST_PowerOfTwo, 0, 1));
  EXPECT_EQ("8 to 16 us", quvtest::bucketRange(4, VQST_PowerOfTwo, 0, 1));
  EXPECT_EQ("262144 us and more", quvtest::bucketRange(19, VQST_PowerOfTwo, 0, 1));
  EXPECT_EQ("under 15 us", quvtest::bucketRange(0, VQST_Linear, 10, 5));
  EXPECT_EQ("25 to 30 us", quvtest::bucketRange(3, VQST_Linear, 10, 5));
  // The top bucket starts at 10 + 5 * 19 = 105.
  EXPECT_EQ("105 us and more", quvtest::bucketRange(19, VQST_Linear, 10, 5));
  EXPECT_EQ("?", quvtest::bucketRange(3, 7, 10, 5));

  std::vector<unsigned long long> counts(quvtest::cHistogramBuckets, 0);
  counts[4] = 548;
  counts[5] = 952;
  counts[19] = 1;
  std::vector<std::string> const lines = quvtest::histogramLines(counts, VQST_PowerOfTwo, 0, 1);
  ASSERT_EQ(3u, lines.size());
  // 548 of 1501 is 36.5%: 7.3 marks round to 7, and the percentage to 37.
  EXPECT_EQ("bucket  4 (8 to 16 us):                 548  #######               37%", lines[0]);
  EXPECT_EQ("bucket  5 (16 to 32 us):                952  #############         63%", lines[1]);
  // A bucket with any count shows at least one mark.
  EXPECT_EQ("bucket 19 (262144 us and more):           1  #                      0%", lines[2]);
  // Zero counts are skipped before the share is computed, so a total of 0 never divides.
  EXPECT_TRUE(quvtest::histogramLines(std::vector<unsigned long long>(20, 0), VQST_PowerOfTwo, 0, 1).empty());
}

}  // namespace
