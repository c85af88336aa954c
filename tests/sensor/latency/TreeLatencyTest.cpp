// The counters provider (the diskstats parser) and the sample-latency poller
// as tree users of a real I/O tree: their entries and histograms follow the
// initial tree and each refresh's delta, and a collection files each path's
// histogram of a fixture diskstats file into the path's data context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiskstatsFixture.h"
#include "SensorLatencyData.h"
#include "SensorSampleLatencyPoller.h"
#include "TestSupport.h"
#include "TopologyTestUtil.h"

namespace {

using quvtest::DiskCounters;
using quvtest::diskstatsLine;
using quvtest::pathHash;
using quvtest::PathLayout;
using quvtest::SanLayout;

uint64_t gNow = 0;
uint64_t testClock() { return gNow; }

// The parser with its entries visible by device name.
class Parser : public VQCSensorDiskstatsParser {
 public:
  explicit Parser(std::string const& path) : VQCSensorDiskstatsParser(false, path.c_str()) {}
  std::vector<std::string> devices(std::vector<std::string> const& names) {
    VQCMutexGuard guard(*mMutex);
    std::vector<std::string> found;
    for (std::string const& name : names)
      if (mCounters.hasKey(pathHash(name))) found.push_back(name);
    return found;
  }
};

// The poller with the devices it samples visible by device name.
class Poller : public VQCSensorSampleLatencyPoller {
 public:
  Poller() : VQCSensorSampleLatencyPoller(3, false, testClock) {}
  std::vector<std::string> devices(std::vector<std::string> const& names) {
    VQCMutexGuard guard(*mMutex);
    std::vector<std::string> found;
    for (std::string const& name : names)
      if (mDeviceLatencyMap.hasKey(pathHash(name))) found.push_back(name);
    return found;
  }
};

std::vector<std::string> const cAll = {"sda", "sdb", "sdc", "sdd", "sde"};

SanLayout san(std::vector<std::pair<std::string, std::string> > const& lunDevices) {
  SanLayout spec;
  spec.initiators = {0x2100000000000001ull};
  for (auto const& lunDevice : lunDevices)
    spec.paths.push_back(PathLayout{0x2100000000000001ull, 0x5000000000000001ull, lunDevice.first, lunDevice.second,
                                  "disk-" + lunDevice.first});
  return spec;
}

struct Users {
  quvtest::DiskstatsFile file;
  quvtest::Topology topology;
  VQCPointer<Parser> parser{new Parser(file.path())};
  VQCPointer<Poller> poller{new Poller()};
  Users() {
    topology.users.add(VQCPointer<VQCSensorIoTreeUser>(parser));
    topology.users.add(VQCPointer<VQCSensorIoTreeUser>(poller));
  }
  // The latency payloads a path's data context holds, oldest first.
  std::vector<VQCPointer<VQCSensorLatencyData> > payloads(std::string const& lun) {
    std::vector<VQCPointer<VQCSensorLatencyData> > found;
    VQCString key(quvtest::pathKey(san({{lun, ""}}).paths[0]).c_str());
    VQCSensorIoTree& tree = *topology.tree;
    VQCPointer<VQCSensorIoPath> path = tree.hasIoPath(key) ? tree.getIoPath(key) : tree.getObsoleteIoPath(key);
    for (VQCPointer<VQCSensorDataRecord> const& record : path->getDataset(VQSFT_Latency)->getRecords())
      found.push_back(VQCPointer<VQCSensorLatencyData>(record->getData()));
    return found;
  }
};

TEST(TreeLatency, EntriesAndHistogramsFollowTheTreeDeltas) {
  quvtest::LogCapture log;
  Users u;
  typedef std::vector<std::string> Names;
  // An unnamed path is in the tree but has no device to sample.
  u.topology.build(san({{"L1", "/dev/sda"}, {"L2", "/dev/sdb"}, {"L3", ""}}));
  EXPECT_EQ((Names{"sda", "sdb"}), u.parser->devices(cAll));
  EXPECT_EQ((Names{"sda", "sdb"}), u.poller->devices(cAll));
  EXPECT_EQ(1u, log.count({"Adding path to the hash"}));

  struct Step {
    char const* what;
    SanLayout san;
    Names devices;
  } const steps[] = {
      {"L2 goes, L1 is renamed to a name no path had, L4 comes",
       san({{"L1", "/dev/sdc"}, {"L3", ""}, {"L4", "/dev/sdd"}}), {"sdc", "sdd"}},
      {"L1 and L4 swap their names", san({{"L1", "/dev/sdd"}, {"L3", ""}, {"L4", "/dev/sdc"}}), {"sdc", "sdd"}},
      {"the unnamed path gets a name", san({{"L1", "/dev/sdd"}, {"L3", "/dev/sde"}, {"L4", "/dev/sdc"}}),
       {"sdc", "sdd", "sde"}},
      {"a path loses its name", san({{"L1", "/dev/sdd"}, {"L3", ""}, {"L4", "/dev/sdc"}}), {"sdc", "sdd"}},
      {"nothing changes", san({{"L1", "/dev/sdd"}, {"L3", ""}, {"L4", "/dev/sdc"}}), {"sdc", "sdd"}},
  };
  for (Step const& step : steps) {
    u.topology.build(step.san);
    EXPECT_EQ(step.devices, u.parser->devices(cAll)) << step.what;
    EXPECT_EQ(step.devices, u.poller->devices(cAll)) << step.what;
  }
  EXPECT_EQ(0u, log.count({"is already exist in the map"}));
}

TEST(TreeLatency, ACollectionFilesKnownAveragesIntoThePathsAndReportsADeletedPathOnceMore) {
  Users u;
  u.topology.build(san({{"L1", "/dev/sda"}, {"L2", "/dev/sdb"}}));
  // Linear buckets of 1 ms from 0.
  u.poller->setBuckets(VQST_Linear, 0, 1000);
  DiskCounters sda = {1000, 5000, 0, 0, 8000, 0};
  DiskCounters sdb = {10, 10, 10, 10, 80, 80};
  auto sample = [&] {
    u.file.write(diskstatsLine("sda", sda) + diskstatsLine("sdb", sdb, 14));
    u.poller->doSampling(*u.parser);
    gNow += 1000000;
  };
  sample();  // seeds
  // One second: sda does 100 reads of 4 KiB taking 3 ms each; sdb is idle.
  sda.reads += 100, sda.readMs += 300, sda.sectorsRead += 800;
  sample();
  u.poller->getLatencyData(u.topology.tree, 1800);
  ASSERT_EQ(1u, u.payloads("L1").size());
  VQCSensorLatencyData const& a = *u.payloads("L1")[0];
  EXPECT_EQ(100u, a.getIoCount());
  EXPECT_EQ(8u, a.getAverageIoSize());
  EXPECT_EQ(3000u, a.getTrueLatency());
  EXPECT_EQ(100u, a.getBuckets()[3]);
  ASSERT_EQ(1u, u.payloads("L2").size());
  EXPECT_EQ(0u, u.payloads("L2")[0]->getIoCount());

  // sdb's path goes: sampled no more, reported once more, then dropped.
  u.topology.build(san({{"L1", "/dev/sda"}}));
  sdb.reads += 50, sdb.readMs += 50;
  sample();
  u.poller->getLatencyData(u.topology.tree, 2700);
  EXPECT_EQ(2u, u.payloads("L2").size());
  EXPECT_EQ(0u, u.payloads("L2")[1]->getIoCount());
  ASSERT_TRUE(u.topology.users.commitDelta(*u.topology.tree));
  u.poller->getLatencyData(u.topology.tree, 3600);
  EXPECT_EQ(2u, u.payloads("L2").size());
  EXPECT_EQ(3u, u.payloads("L1").size());
}

}  // namespace
