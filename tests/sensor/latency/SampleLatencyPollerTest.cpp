// The sample-latency poller without a thread: programming checks, and
// sampling over a diskstats file the test advances with a clock it drives.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DiskstatsFixture.h"
#include "SensorDiskstatsParser.h"
#include "SensorSampleLatencyPoller.h"
#include "TestSupport.h"

namespace {

using quvtest::DiskCounters;
using quvtest::diskstatsLine;
using quvtest::pathHash;

uint64_t gNow = 0;
uint64_t testClock() { return gNow; }

// The poller with histograms put in use by name and hash, as the tree
// events do.
class Poller : public VQCSensorSampleLatencyPoller {
 public:
  explicit Poller(bool multipath = false) : VQCSensorSampleLatencyPoller(3, multipath, testClock) {}
  VQCPointer<VQCSensorSampleLunLatency> rename(std::string const& name, std::string const& from, std::string const& to) {
    VQCMutexGuard guard(*mMutex);
    return rekeyHistogram(("path-" + name).c_str(), true, pathHash(from), pathHash(to));
  }
  VQCPointer<VQCSensorSampleLunLatency> histogramOf(std::string const& device) {
    VQCMutexGuard guard(*mMutex);
    return mDeviceLatencyMap.get(pathHash(device));
  }
  VQCPointer<VQCSensorSampleLunLatency> track(std::string const& name) {
    VQCMutexGuard guard(*mMutex);
    return activateHistogram(("path-" + name).c_str(), pathHash(name));
  }
  void retire(std::string const& name) {
    VQCMutexGuard guard(*mMutex);
    retireHistogram(("path-" + name).c_str(), pathHash(name));
  }
  // One collection over the named paths, as the tree's walk does it: the
  // payload of each path that had one.
  std::map<std::string, VQCPointer<VQCSensorLatencyData> > collect(std::vector<std::string> const& names) {
    VQCMutexGuard guard(*mMutex);
    std::map<std::string, VQCPointer<VQCSensorLatencyData> > payloads;
    for (std::string const& name : names) {
      VQCString key(("path-" + name).c_str());
      VQCSensorNamedLatencyMap& map = mActivePathLatencyMap.hasKey(key) ? mActivePathLatencyMap : mObsoletePathLatencyMap;
      if (!map.hasKey(key)) continue;
      VQCPointer<VQCSensorLatencyData> data;
      if (collectHistogram(*map.get(key), "Iopath", data)) payloads.emplace(name, data);
    }
    finishCollection();
    return payloads;
  }
  bool samples(std::string const& name) {
    VQCMutexGuard guard(*mMutex);
    return mDeviceLatencyMap.hasKey(pathHash(name));
  }
};

unsigned int invalidCode(Poller& poller, uint8_t type, uint32_t base, uint32_t step) {
  try {
    poller.setBuckets(type, base, step);
  } catch (VQCInvalidEx const& e) {
    return e.getCode();
  }
  return 0;
}

TEST(SampleLatencyPoller, ProgrammingIsCheckedAgainstOverflow) {
  quvtest::LogCapture log;
  Poller poller;
  EXPECT_FALSE(poller.isEnabled());
  struct {
    uint8_t type;
    uint32_t base, step;
    bool accepted;
  } const cases[] = {
      {VQST_Linear, 0, 214748364, true},       // 20 steps just below 2^32
      {VQST_Linear, 0, 214748365, false},
      {VQST_Linear, 15, 214748364, true},
      {VQST_Linear, 16, 214748364, false},
      {VQST_PowerOfTwo, 0, 8191, true},
      {VQST_PowerOfTwo, 0, 8192, false},
      {VQST_PowerOfTwo, 1, 8191, true},
      {VQST_PowerOfTwo, 0xFFFFFFFFu, 0, true},  // step 0 is accepted; the histogram copes
      {VQST_PowerOfTwo, 0xFFFFFFFFu, 1, false},
      {3, 0, 100, false},
      {0, 0, 0, false},
  };
  for (auto const& c : cases) {
    poller.setBuckets(VQST_Linear, 0, 100);
    ASSERT_TRUE(poller.isEnabled());
    EXPECT_EQ(c.accepted ? 0u : 6u, invalidCode(poller, c.type, c.base, c.step))
        << int(c.type) << " " << c.base << " " << c.step;
    // A refusal stops sampling even when it was running.
    EXPECT_EQ(c.accepted, poller.isEnabled());
  }
  EXPECT_EQ(1u, log.count({"-E-", "The base(0) and step(214748365) for linear bucketscause an overflow"}));
  EXPECT_EQ(1u, log.count({"-E-", "The base(0) and step(8192) for `power of 2` bucketscause an overflow"}));
  EXPECT_EQ(1u, log.count({"-E-", "The search type value 3 is invalid"}));
}

TEST(SampleLatencyPoller, FirstProgrammingEnablesEarlierHistogramsLaterOnesWait) {
  Poller poller;
  VQCPointer<VQCSensorSampleLunLatency> early = poller.track("sda");
  EXPECT_FALSE(early->isEnabled());
  poller.setBuckets(VQST_PowerOfTwo, 10, 20);
  EXPECT_TRUE(early->isEnabled());
  EXPECT_EQ(20u, early->getStep());
  VQCPointer<VQCSensorSampleLunLatency> later = poller.track("sdb");
  EXPECT_EQ(VQST_PowerOfTwo, later->getSearchType());
  // A re-programming reaches the histograms when their data is collected.
  poller.setBuckets(VQST_Linear, 0, 5);
  EXPECT_EQ(VQST_PowerOfTwo, early->getSearchType());
}

class PollerSampling : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 5000000000ull;
    parser.addDevice(pathHash("sda"));
    histogram = poller.track("sda");
    poller.setBuckets(VQST_Linear, 0, 1000);
  }
  // The file shows sda's counters; the clock moves on by the read's time.
  void sample(uint64_t elapsedUs) {
    file.write(diskstatsLine("sda", sda));
    gNow += elapsedUs;
    poller.doSampling(parser);
  }
  // One second of sda: 100 I/Os of 3 ms, 8 KiB each.
  void work() { sda.reads += 100, sda.readMs += 300, sda.sectorsRead += 1600; }

  quvtest::DiskstatsFile file;
  VQCSensorDiskstatsParser parser{false, file.path().c_str()};
  Poller poller;
  VQCPointer<VQCSensorSampleLunLatency> histogram;
  DiskCounters sda = {500, 500, 0, 0, 4000, 0};
};

TEST_F(PollerSampling, SamplesGiveKnownAverages) {
  sample(1000000);  // seeds
  for (int i = 0; i < 5; ++i) {
    work();
    sample(1000000);
  }
  EXPECT_EQ(500u, histogram->getIoCount());
  EXPECT_EQ(500u, histogram->getBuckets()[3]);
  EXPECT_EQ(3000u, histogram->getAverageLatency());
  EXPECT_EQ(16u, histogram->getAverageIoSize());
}

TEST_F(PollerSampling, IntervalsComeFromTheClockAndALongOneIsNotWrapped) {
  sample(1000000);
  // 30 s of latency in 200 us of interval: more than the queue can hold, dropped.
  work();
  sda.readMs += 29700;
  sample(200);
  EXPECT_EQ(0u, histogram->getIoCount());
  // After more than 2^32 us (a long stop), the interval is the largest one
  // rather than its low 32 bits (here 1 us, in which 300 ms of latency would
  // be dropped as too deep a queue).
  poller.stop();
  work();
  sample(0);  // stopped: nothing read
  poller.setBuckets(VQST_Linear, 0, 1000);
  sample(0x100000000ull + 1);
  EXPECT_EQ(100u, histogram->getIoCount());
  EXPECT_EQ(3000u, histogram->getAverageLatency());
}

TEST_F(PollerSampling, ACollectionHandsOutThePeriodAndEmptiesTheHistogram) {
  quvtest::LogCapture log;
  poller.track("sdb");  // no line in the file: never read
  sample(1000000);
  work();
  sample(1000000);
  auto payloads = poller.collect({"sda", "sdb"});
  ASSERT_EQ(1u, payloads.size());
  VQCSensorLatencyData const& data = *payloads.at("sda");
  EXPECT_EQ(100u, data.getIoCount());
  EXPECT_EQ(16u, data.getAverageIoSize());
  EXPECT_TRUE(data.isFull());
  EXPECT_EQ(100u, data.getBuckets()[3]);
  EXPECT_EQ(1u, log.count({"-N-", "Iopath - Iocount=100,Avg_Io_Size=16,True_latency=3000"}));
  EXPECT_EQ(0u, histogram->getIoCount());
  // An idle period is reported with zero counts.
  payloads = poller.collect({"sda", "sdb"});
  ASSERT_EQ(1u, payloads.size());
  EXPECT_EQ(0u, payloads.at("sda")->getIoCount());
}

TEST_F(PollerSampling, AReprogrammingReachesEveryHistogram) {
  VQCPointer<VQCSensorSampleLunLatency> unread = poller.track("sdb");
  sample(1000000);
  work();
  sample(1000000);
  // sda is taken back from deletion: its data stays, its next reading seeds.
  poller.retire("sda");
  EXPECT_TRUE(histogram == poller.track("sda"));
  poller.setBuckets(VQST_PowerOfTwo, 0, 1000);
  auto payloads = poller.collect({"sda", "sdb"});
  EXPECT_TRUE(payloads.empty());
  // sdb held nothing and has the new layout; sda keeps the old one for the
  // data it still holds, and takes the new one when that is reported.
  EXPECT_EQ(VQST_PowerOfTwo, unread->getSearchType());
  EXPECT_EQ(VQST_Linear, histogram->getSearchType());
  sample(1000000);
  payloads = poller.collect({"sda", "sdb"});
  ASSERT_EQ(1u, payloads.size());
  EXPECT_EQ(100u, payloads.at("sda")->getBuckets()[3]);  // old layout: 3000 us in bucket 3
  EXPECT_EQ(VQST_PowerOfTwo, histogram->getSearchType());
  work();
  sample(1000000);
  payloads = poller.collect({"sda"});
  EXPECT_EQ(100u, payloads.at("sda")->getBuckets()[2]);  // new layout: x = 3
}

TEST_F(PollerSampling, ADeletedPathIsReportedOnceMoreThenDropped) {
  sample(1000000);
  work();
  sample(1000000);
  poller.retire("sda");
  EXPECT_FALSE(poller.samples("sda"));
  work();
  sample(1000000);  // no longer sampled
  auto payloads = poller.collect({"sda"});
  ASSERT_EQ(1u, payloads.size());
  EXPECT_EQ(100u, payloads.at("sda")->getIoCount());
  poller.commitDelta();
  EXPECT_TRUE(poller.collect({"sda"}).empty());
  // Coming back after the commit: a new histogram.
  EXPECT_FALSE(histogram == poller.track("sda"));
  EXPECT_TRUE(poller.samples("sda"));
}

TEST(SampleLatencyPollerTree, PathsThatSwapDeviceNamesSwapKeysAndReseed) {
  Poller poller;
  poller.setBuckets(VQST_Linear, 0, 1000);
  VQCPointer<VQCSensorSampleLunLatency> first = poller.track("sda");
  VQCPointer<VQCSensorSampleLunLatency> second = poller.track("sdb");
  poller.rename("sda", "sda", "sdb");
  poller.rename("sdb", "sdb", "sda");
  EXPECT_TRUE(poller.histogramOf("sdb") == first);
  EXPECT_TRUE(poller.histogramOf("sda") == second);
  EXPECT_FALSE(first->hasCounters());
  // A name that another path still uses is taken from it.
  poller.rename("sda", "sdb", "sda");
  EXPECT_TRUE(poller.histogramOf("sda") == first);
  EXPECT_FALSE(poller.samples("sdb"));
}

// A poller in LUN mode, with the LUN events that need no tree.
class LunPoller : public Poller {
 public:
  LunPoller() : Poller(true) {}
  void gain(uint64_t hash) {
    VQCMutexGuard guard(*mMutex);
    rekeyHistogram("lun-1", false, 0, hash);
  }
  void lose(uint64_t hash) {
    VQCMutexGuard guard(*mMutex);
    dropPseudoDeviceHistogram("lun-1", true, hash);
  }
  bool samplesHash(uint64_t hash) {
    VQCMutexGuard guard(*mMutex);
    return mDeviceLatencyMap.hasKey(hash);
  }
  VQCPointer<VQCSensorSampleLunLatency> obsolete() {
    VQCMutexGuard guard(*mMutex);
    return mObsoleteLunLatencyMap.hasKey("lun-1") ? mObsoleteLunLatencyMap.get("lun-1")
                                                  : VQCPointer<VQCSensorSampleLunLatency>();
  }
};

TEST(SampleLatencyPollerTree, ALunThatLosesItsPseudoDeviceIsReportedOnceMore) {
  quvtest::DiskstatsFile file;
  VQCSensorDiskstatsParser parser(true, file.path().c_str());
  uint64_t const pseudo = _PseudoDevNameToHash_("emcpowera");
  parser.addDevice(pseudo);
  gNow = 1000000;
  LunPoller lun;
  lun.setBuckets(VQST_Linear, 0, 1000);
  lun.gain(pseudo);  // a LUN that gains a pseudo device gets a histogram
  EXPECT_TRUE(lun.samplesHash(pseudo));
  for (unsigned long long reads : {10ull, 20ull}) {
    file.write(diskstatsLine("emcpowera", {reads, reads, 0, 0, reads, 0}));
    gNow += 1000000;
    lun.doSampling(parser);
  }
  lun.lose(pseudo);
  EXPECT_FALSE(lun.samplesHash(pseudo));
  VQCPointer<VQCSensorSampleLunLatency> kept = lun.obsolete();
  ASSERT_TRUE(kept != nullptr);
  EXPECT_EQ(10u, kept->getIoCount());  // still there to be reported
  lun.commitDelta();
  EXPECT_FALSE(lun.obsolete() != nullptr);
}

}  // namespace
