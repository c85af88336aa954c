// The Collector's reading of a latency record's histogram: what range of
// average latency each of the 20 buckets stands for under the layout the
// record carries (search type, base, step), and one readable line per
// non-empty bucket. The sensor files a sample's average latency x (in
// microseconds) by u = (x - base) / step:
//   linear (1):      bucket k for k <= u < k + 1, bucket 0 also below base,
//                    bucket 19 from u = 19 on;
//   power of 2 (2):  bucket 0 for u <= 1, bucket k (1 to 18) for
//                    2^(k-1) <= u < 2^k (bucket 1: 1 < u < 2), bucket 19
//                    from u = 2^18 on.
#ifndef QUV_TESTS_TOOLS_HISTOGRAMTEXT_H
#define QUV_TESTS_TOOLS_HISTOGRAMTEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace quvtest {

constexpr unsigned int cHistogramBuckets = 20;

// The bucket's range in microseconds: from lower (bucket 0: from nothing)
// to upper (the top bucket: no upper bound).
struct BucketBounds {
  unsigned long long lower;
  unsigned long long upper;
  bool hasLower;
  bool hasUpper;
};
BucketBounds bucketBounds(unsigned int aBucket, std::uint8_t aSearchType, std::uint32_t aBase, std::uint32_t aStep);

// The same as text: "8 to 16 us", "up to 1 us",
// "262144 us and more"; "?" under a search type the sensor does not know.
std::string bucketRange(unsigned int aBucket, std::uint8_t aSearchType, std::uint32_t aBase, std::uint32_t aStep);

// One line per non-empty bucket: its index, its range, its count, a bar of
// up to 20 '#' for its share of all the counts and the share in percent.
std::vector<std::string> histogramLines(std::vector<unsigned long long> const& aCounts, std::uint8_t aSearchType,
                                        std::uint32_t aBase, std::uint32_t aStep);

}  // namespace quvtest

#endif
