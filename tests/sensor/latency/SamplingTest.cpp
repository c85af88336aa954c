// The sampling pass over a diskstats file that the test advances second by
// second: read, parse, and every known device's histogram updated, giving
// known counts, averages and buckets.
#include <gtest/gtest.h>

#include <string>

#include "DiskstatsFixture.h"
#include "SensorDiskstatsParser.h"
#include "SensorSampleLunLatency.h"

namespace {

using quvtest::DiskCounters;
using quvtest::diskstatsLine;
using quvtest::pathHash;

TEST(Sampling, AdvancingCountersGiveKnownHistograms) {
  quvtest::DiskstatsFile file;
  VQCSensorDiskstatsParser parser(false, file.path().c_str());
  VQCSensorDeviceLatencyMap histograms;
  char const* const names[] = {"sda", "sdb", "sdc"};
  for (char const* name : names) {
    parser.addDevice(pathHash(name));
    // Power of two from 500 us in steps of 500 us.
    histograms.insert(pathHash(name),
                      VQCPointer<VQCSensorSampleLunLatency>(new VQCSensorSampleLunLatency(VQST_PowerOfTwo, 500, 500)));
  }
  // sdc is not in the file (a path whose device has no entry); sdz has no histogram.
  DiskCounters sda = {1000, 5000, 2000, 9000, 80000, 160000};
  DiskCounters sdb = {50, 50, 0, 0, 400, 0};
  DiskCounters sdz = {1, 1, 1, 1, 1, 1};
  for (int second = 0; second < 4; ++second) {
    file.write(diskstatsLine("sdz", sdz, 14) + diskstatsLine("sda", sda, 18) + diskstatsLine("sdb", sdb, 20));
    parser.readData();
    parser.getData(histograms, 1000000);
    // Each second sda does 100 reads of 3 ms and 100 writes of 1 ms, 4 KiB
    // each (an average of 2 ms: x = 3, bucket 2); sdb stays idle.
    sda.reads += 100, sda.readMs += 300, sda.writes += 100, sda.writeMs += 100;
    sda.sectorsRead += 800, sda.sectorsWritten += 800;
    sdz.reads += 7;
  }
  VQCSensorSampleLunLatency const& a = *histograms.get(pathHash("sda"));
  EXPECT_EQ(600u, a.getIoCount());  // three differences after the seeding read
  EXPECT_EQ(600u, a.getBuckets()[2]);
  EXPECT_EQ(2000u, a.getAverageLatency());
  EXPECT_EQ(8u, a.getAverageIoSize());
  VQCSensorSampleLunLatency const& b = *histograms.get(pathHash("sdb"));
  EXPECT_TRUE(b.hasCounters());  // reported with all counts 0
  EXPECT_EQ(0u, b.getIoCount());
  // A device without a line keeps its zeroed entry, which seeds its
  // histogram like an idle device's.
  EXPECT_EQ(0u, histograms.get(pathHash("sdc"))->getIoCount());
}

}  // namespace
