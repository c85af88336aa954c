// The counters provider's side of the tree events, at the level of names and
// hashes: entries made, dropped and kept across renames, with their notices.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "DiskstatsFixture.h"
#include "SensorDiskstatsParser.h"
#include "TestSupport.h"

namespace {

using quvtest::pathHash;

// A parser whose entries the test changes as the tree events will.
class Provider : public VQCSensorDiskstatsParser {
 public:
  Provider() : VQCSensorDiskstatsParser(false, "/nonexistent") {}
  void rename(std::vector<std::pair<std::string, std::string> > const& renames) {
    VQCMutexGuard guard(*mMutex);
    for (auto const& r : renames) mChangedDevices.insert(r.second.c_str(), true);
    for (auto const& r : renames) {
      changeDeviceLocked(r.first.c_str(), true, pathHash(r.first), r.second.c_str(), true, pathHash(r.second),
                         "Change latency counter for IoPath '%s'. Hash is %llu");
    }
    mChangedDevices.clear();
  }
  VQCSensorSampleCounters* entry(std::string const& name) {
    return mCounters.hasKey(pathHash(name)) ? mCounters.get(pathHash(name)).get() : nullptr;
  }
  unsigned int entries() const { return mCounters.size(); }
  void added(bool lun, std::string const& name, uint64_t hash) {
    VQCMutexGuard guard(*mMutex);
    newDeviceLocked(lun, name.c_str(), hash);
  }
  void deleted(bool lun, std::string const& name, uint64_t hash) {
    VQCMutexGuard guard(*mMutex);
    deletedDeviceLocked(lun, name.c_str(), hash);
  }
};

std::string hashText(char const* format, char const* name, uint64_t hash) {
  char text[160];
  snprintf(text, sizeof text, format, name, static_cast<unsigned long long>(hash));
  return text;
}

TEST(UnixCountersProviderTree, DevicesComeAndGoWithTheirNotices) {
  quvtest::LogCapture log;
  Provider provider;
  uint64_t const hash = pathHash("sda");
  provider.added(false, "path-1", hash);
  provider.added(false, "path-2", hash);  // the same hash: zeroed again, with an error
  EXPECT_EQ(1u, provider.entries());
  EXPECT_EQ(1u, log.count({"-N-", hashText("Register new latency counter for IoPath '%s'. Hash is %llu", "path-2", hash)}));
  char error[160];
  snprintf(error, sizeof error, "Hash %llu for IOPath 'path-2' is already exist in the map!",
           static_cast<unsigned long long>(hash));
  EXPECT_EQ(1u, log.count({"-E-", error}));
  provider.deleted(true, "lun-1", hash);
  provider.deleted(true, "lun-1", hash);
  EXPECT_EQ(0u, provider.entries());
  EXPECT_EQ(2u, log.count({"-N-", hashText("Delete latency counter for LUN '%s'. Hash is %llu", "lun-1", hash)}));
  snprintf(error, sizeof error, "Hash %llu for LUN 'lun-1' is not exist in the map!", static_cast<unsigned long long>(hash));
  EXPECT_EQ(1u, log.count({"-E-", error}));
}

TEST(UnixCountersProviderTree, RenamedDevicesKeepOrMakeTheirEntries) {
  quvtest::LogCapture log;
  Provider provider;
  provider.addDevice(pathHash("sda"));
  provider.addDevice(pathHash("sdb"));
  VQCSensorSampleCounters* a = provider.entry("sda");
  VQCSensorSampleCounters* b = provider.entry("sdb");
  // Two paths swap device names: both entries stay, none is made.
  provider.rename({{"sda", "sdb"}, {"sdb", "sda"}});
  EXPECT_EQ(2u, provider.entries());
  EXPECT_EQ(a, provider.entry("sda"));
  EXPECT_EQ(b, provider.entry("sdb"));
  EXPECT_EQ(0u, log.count({"Change latency counter"}));
  // A name no device had: the old entry goes, a zeroed one is made.
  provider.rename({{"sda", "sdq"}});
  EXPECT_EQ(nullptr, provider.entry("sda"));
  EXPECT_NE(nullptr, provider.entry("sdq"));
  EXPECT_EQ(1u, log.count({"-N-", hashText("Change latency counter for IoPath '%s'. Hash is %llu", "sdq", pathHash("sdq"))}));
}

}  // namespace
