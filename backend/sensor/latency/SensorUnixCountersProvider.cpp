// Counters entries per device and their hand-over to the histograms.
#include "SensorUnixCountersProvider.h"

#include "Log.h"

namespace {
constexpr char const* cFile = "backend/sensor/latency/SensorUnixCountersProvider";
}

VQCSensorUnixCountersProvider::VQCSensorUnixCountersProvider(bool aMultipathing)
    : mCountersVersion(0), mMultipath(aMultipathing ? 1 : 0), mChangedDevices() {}

void VQCSensorUnixCountersProvider::getData(VQCSensorDeviceLatencyMap& arDeviceMap, uint32_t aInterval) {
  VQCMutexGuard lGuard(*mMutex);
  // Both maps are ordered by the hash, so one walk along both finds every
  // pair without a lookup per entry.
  VQCSensorDeviceLatencyMap::iterator lHistogram = arDeviceMap.begin();
  VQCSensorDeviceLatencyMap::iterator lEnd = arDeviceMap.end();
  for (VQCSensorCountersMap::iterator lIt = mCounters.begin(); lIt != mCounters.end() && lHistogram != lEnd; ++lIt) {
    while (lHistogram != lEnd && lHistogram->first < lIt->first) ++lHistogram;
    if (lHistogram != lEnd && lHistogram->first == lIt->first) lHistogram->second->updateCounters(lIt->second, aInterval);
  }
  lGuard.unlock();
}

bool VQCSensorUnixCountersProvider::addDeviceLocked(uint64_t aHash) {
  VQCPointer<VQCSensorSampleCounters> lCounters(new (std::nothrow) VQCSensorSampleCounters());
  ++mCountersVersion;
  try {
    mCounters.insert(aHash, lCounters);
  } catch (VQCExistsEx const&) {
    mCounters.set(aHash, lCounters);
    return false;
  }
  return true;
}

bool VQCSensorUnixCountersProvider::addDevice(uint64_t aHash) {
  VQCMutexGuard lGuard(*mMutex);
  bool lAdded = addDeviceLocked(aHash);
  lGuard.unlock();
  return lAdded;
}

bool VQCSensorUnixCountersProvider::removeDeviceLocked(uint64_t aHash) {
  bool lHad = mCounters.hasKey(aHash);
  mCounters.erase(aHash);
  ++mCountersVersion;
  return lHad;
}

bool VQCSensorUnixCountersProvider::removeDevice(uint64_t aHash) {
  VQCMutexGuard lGuard(*mMutex);
  bool lHad = removeDeviceLocked(aHash);
  lGuard.unlock();
  return lHad;
}

void VQCSensorUnixCountersProvider::changeDeviceLocked(VQCString const& acrOldName, bool aHadOld, uint64_t aOldHash,
                                                       VQCString const& acrNewName, bool aHasNew, uint64_t aNewHash,
                                                       char const* acpNotice) {
  if (aHadOld && !mChangedDevices.hasKey(acrOldName) && mCounters.hasKey(aOldHash)) removeDeviceLocked(aOldHash);
  if (!aHasNew || mCounters.hasKey(aNewHash)) return;
  VQ_LOG(VQLL_Notice, "-N-", "changeDeviceLocked", cFile, acpNotice, acrNewName.get(),
         static_cast<unsigned long long>(aNewHash));
  addDeviceLocked(aNewHash);
}

void VQCSensorUnixCountersProvider::newDeviceLocked(bool aLun, VQCString const& acrName, uint64_t aHash) {
  unsigned long long lHash = aHash;
  VQ_LOG(VQLL_Notice, "-N-", "newDeviceLocked", cFile,
         aLun ? "Register new latency counter for LUN '%s'. Hash is %llu"
              : "Register new latency counter for IoPath '%s'. Hash is %llu",
         acrName.get(), lHash);
  if (!addDeviceLocked(aHash)) {
    VQ_LOG(VQLL_Error, "-E-", "newDeviceLocked", cFile,
           aLun ? "Hash %llu for LUN '%s' is already exist in the map!"
                : "Hash %llu for IOPath '%s' is already exist in the map!",
           lHash, acrName.get());
  }
}

void VQCSensorUnixCountersProvider::deletedDeviceLocked(bool aLun, VQCString const& acrName, uint64_t aHash) {
  unsigned long long lHash = aHash;
  VQ_LOG(VQLL_Notice, "-N-", "deletedDeviceLocked", cFile,
         aLun ? "Delete latency counter for LUN '%s'. Hash is %llu" : "Delete latency counter for IoPath '%s'. Hash is %llu",
         acrName.get(), lHash);
  if (!removeDeviceLocked(aHash)) {
    VQ_LOG(VQLL_Error, "-E-", "deletedDeviceLocked", cFile,
           aLun ? "Hash %llu for LUN '%s' is not exist in the map!" : "Hash %llu for IOPath '%s' is not exist in the map!",
           lHash, acrName.get());
  }
}
