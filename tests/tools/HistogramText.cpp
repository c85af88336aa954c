// Bucket ranges and the readable histogram lines of the demo's Collector.
#include "HistogramText.h"

#include <cstdio>

namespace quvtest {
namespace {
constexpr std::uint8_t cLinear = 1;
constexpr std::uint8_t cPowerOfTwo = 2;
constexpr unsigned int cTopBucket = cHistogramBuckets - 1;

std::string microseconds(unsigned long long aValue) { return std::to_string(aValue); }
}  // namespace

BucketBounds bucketBounds(unsigned int aBucket, std::uint8_t aSearchType, std::uint32_t aBase, std::uint32_t aStep) {
  // The bound of bucket k: base + step * k (linear) or base + step * 2^(k-1)
  // (power of 2); 64 bits hold both for every u32 base and step.
  auto bound = [&](unsigned int k) -> unsigned long long {
    unsigned long long const units = aSearchType == cLinear ? k : 1ULL << (k - 1);
    return aBase + static_cast<unsigned long long>(aStep) * units;
  };
  if (aBucket >= cTopBucket) return {bound(cTopBucket), 0, true, false};
  if (aBucket == 0) return {0, bound(1), false, true};
  return {bound(aBucket), bound(aBucket + 1), true, true};
}

std::string bucketRange(unsigned int aBucket, std::uint8_t aSearchType, std::uint32_t aBase, std::uint32_t aStep) {
  if (aSearchType != cLinear && aSearchType != cPowerOfTwo) return "?";
  BucketBounds const b = bucketBounds(aBucket, aSearchType, aBase, aStep);
  if (!b.hasUpper) return microseconds(b.lower) + " us and more";
  // Bucket 0 of a linear layout takes what lies below its upper bound, of a
  // power-of-2 layout also the bound itself, which bucket 1 then leaves out.
  if (!b.hasLower) return (aSearchType == cLinear ? "under " : "up to ") + microseconds(b.upper) + " us";
  if (aSearchType == cPowerOfTwo && aBucket == 1)
    return "over " + microseconds(b.lower) + " to " + microseconds(b.upper) + " us";
  return microseconds(b.lower) + " to " + microseconds(b.upper) + " us";
}

std::vector<std::string> histogramLines(std::vector<unsigned long long> const& aCounts, std::uint8_t aSearchType,
                                        std::uint32_t aBase, std::uint32_t aStep) {
  constexpr unsigned int cBarWidth = 20;
  unsigned long long total = 0;
  for (unsigned long long count : aCounts) total += count;
  std::vector<std::string> lines;
  for (unsigned int k = 0; k < aCounts.size(); ++k) {
    if (aCounts[k] == 0) continue;
    double const share = static_cast<double>(aCounts[k]) / static_cast<double>(total);
    // A bucket with any count shows at least one mark.
    unsigned int marks = static_cast<unsigned int>(share * cBarWidth + 0.5);
    if (marks == 0) marks = 1;
    char line[160];
    std::snprintf(line, sizeof line, "bucket %2u %-22s %10llu  %-*s %3.0f%%", k,
                  ("(" + bucketRange(k, aSearchType, aBase, aStep) + "):").c_str(), aCounts[k], cBarWidth,
                  std::string(marks, '#').c_str(), share * 100.0);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace quvtest
