// Counters entries per device and their hand-over to the histograms.
#include "SensorUnixCountersProvider.h"

#include "Log.h"
#include "SensorDeviceHash.h"
#include "SensorIoTree.h"
#include "SensorIoTreeDelta.h"
#include "SensorLogicalIoPath.h"
#include "SensorScsiLun.h"

namespace {
// Keeps one counters object per device hash and feeds the readings into latency histograms.
// handleInitial registers the devices of a whole tree, handleDelta applies later changes, and
// getData pairs the entries with the caller's histograms by hash. These three take mMutex
// themselves; the Locked methods and the per-device handlers rely on it being held already.
// mMultipath decides whether LUNs or I/O paths are the counted devices.
constexpr char const* cFile = "backend/sensor/latency/SensorUnixCountersProvider";

// The current device name of a path, empty for an unnamed one.
VQCString sDeviceName(VQCPointer<VQCSensorIoPath> const& acrPath) {
  // A null pointer or a path of another class makes the cast yield null, which is treated like an
  // unnamed path.
  VQCSensorLogicalIoPath const* lpPath = dynamic_cast<VQCSensorLogicalIoPath const*>(acrPath.get());
  if (lpPath == 0 || lpPath->isUnnamed()) return VQCString("");
  return lpPath->getDeviceName();
}

// The current pseudo device name of a LUN, empty when it has none.
VQCString sPseudoName(VQCPointer<VQCSensorIoNode> const& acrLun) {
  VQCSensorScsiLun const* lpLun = dynamic_cast<VQCSensorScsiLun const*>(acrLun.get());
  return lpLun == 0 ? VQCString("") : lpLun->getPseudoDevName();
}

// Empties the changed-device names when the pass over a delta ends, also by
// an exception, so that the set is empty between deltas.
class ChangedDevicesClearer {
 public:
  explicit ChangedDevicesClearer(VQCMap<VQCString, bool>& arMap) : mrMap(arMap) {}
  // Runs at the end of the block in the delta handlers, so the map is cleared while handleDelta
  // still holds the mutex.
  ~ChangedDevicesClearer() { mrMap.clear(); }

 private:
  VQCMap<VQCString, bool>& mrMap;
};
}  // namespace

// The flag is stored as exactly 0 or 1 because the handlers compare it with 1.
VQCSensorUnixCountersProvider::VQCSensorUnixCountersProvider(bool aMultipathing)
    : mCountersVersion(0), mMultipath(aMultipathing ? 1 : 0), mChangedDevices() {}

// Entries without a histogram and histograms without an entry are passed over. With histograms 3,
// 7, 9 and counters 7, 8, the walk skips 3, pairs 7, then moves to 9 for counter 8 and finds no
// match. The lock is held for the whole walk, so no entry is added or replaced under it. The first
// reading a histogram gets only becomes its baseline.
void VQCSensorUnixCountersProvider::getData(VQCSensorDeviceLatencyMap& arDeviceMap, uint32_t aInterval) {
  VQCMutexGuard lGuard(*mMutex);
  // Both maps are ordered by the hash, so one walk along both finds every
  // pair without a lookup per entry.
  VQCSensorDeviceLatencyMap::iterator lHistogram = arDeviceMap.begin();
  VQCSensorDeviceLatencyMap::iterator lEnd = arDeviceMap.end();
  for (VQCSensorCountersMap::iterator lIt = mCounters.begin(); lIt != mCounters.end() && lHistogram != lEnd; ++lIt) {
    while (lHistogram != lEnd && lHistogram->first < lIt->first) ++lHistogram;
    // The end test is repeated because the loop above may have run off the map.
    if (lHistogram != lEnd && lHistogram->first == lIt->first) lHistogram->second->updateCounters(lIt->second, aInterval);
  }
  lGuard.unlock();
}

// Returns true for a new hash and false when an entry was already there. In both cases the hash
// ends up with a fresh counters object, so a duplicate add discards the old readings.
bool VQCSensorUnixCountersProvider::addDeviceLocked(uint64_t aHash) {
  VQCPointer<VQCSensorSampleCounters> lCounters(new (std::nothrow) VQCSensorSampleCounters());
  // Counted before the insert because both outcomes, insert and replace, change the stored object.
  ++mCountersVersion;
  try {
    mCounters.insert(aHash, lCounters);
  } catch (VQCExistsEx const&) {
    mCounters.set(aHash, lCounters);
    return false;
  }
  return true;
}

// False does not mean that the add failed: the hash was known and its counters have been replaced.
bool VQCSensorUnixCountersProvider::addDevice(uint64_t aHash) {
  VQCMutexGuard lGuard(*mMutex);
  bool lAdded = addDeviceLocked(aHash);
  lGuard.unlock();
  return lAdded;
}

bool VQCSensorUnixCountersProvider::removeDeviceLocked(uint64_t aHash) {
  // Read before the erase, since afterwards a removed hash and one that was never there look the
  // same.
  bool lHad = mCounters.hasKey(aHash);
  mCounters.erase(aHash);
  ++mCountersVersion;
  return lHad;
}

// Returns whether the hash had an entry before the call.
bool VQCSensorUnixCountersProvider::removeDevice(uint64_t aHash) {
  VQCMutexGuard lGuard(*mMutex);
  bool lHad = removeDeviceLocked(aHash);
  lGuard.unlock();
  return lHad;
}

// Moves a device's entry from its old name to its new one, allowing for names that pass from one
// device to another within a delta. Example: one path changes from sda to sdb and another from sdb
// to sdc, so mChangedDevices holds sdb and sdc. The first change removes sda and finds sdb
// present; the second leaves sdb alone, as it has a new owner, and adds sdc. Entries sdb and sdc
// remain.
void VQCSensorUnixCountersProvider::changeDeviceLocked(VQCString const& acrOldName, bool aHadOld, uint64_t aOldHash,
                                                       VQCString const& acrNewName, bool aHasNew, uint64_t aNewHash,
                                                       char const* acpNotice) {
  // An old name that is also some device's new name in this delta must keep its entry, or the new
  // owner would lose its counters.
  if (aHadOld && !mChangedDevices.hasKey(acrOldName) && mCounters.hasKey(aOldHash)) removeDeviceLocked(aOldHash);
  // A device left without a name ends here, after the removal. An existing entry is kept as it is,
  // because addDeviceLocked would replace its counters with empty ones.
  if (!aHasNew || mCounters.hasKey(aNewHash)) return;
  // acpNotice is used as the format, so it must take a string first and an unsigned long long
  // second.
  VQ_LOG(VQLL_Notice, "-N-", "changeDeviceLocked", cFile, acpNotice, acrNewName.get(),
         static_cast<unsigned long long>(aNewHash));
  addDeviceLocked(aNewHash);
}

void VQCSensorUnixCountersProvider::newDeviceLocked(bool aLun, VQCString const& acrName, uint64_t aHash) {
  // The %llu conversions need exactly this type; uint64_t may be unsigned long on some platforms.
  unsigned long long lHash = aHash;
  VQ_LOG(VQLL_Notice, "-N-", "newDeviceLocked", cFile,
         aLun ? "Register new latency counter for LUN '%s'. Hash is %llu"
              : "Register new latency counter for IoPath '%s'. Hash is %llu",
         acrName.get(), lHash);
  // By the time the error is logged, the existing entry already has fresh counters.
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
  // A missing entry is only logged, so the rest of the delta is still handled.
  if (!removeDeviceLocked(aHash)) {
    VQ_LOG(VQLL_Error, "-E-", "deletedDeviceLocked", cFile,
           aLun ? "Hash %llu for LUN '%s' is not exist in the map!" : "Hash %llu for IOPath '%s' is not exist in the map!",
           lHash, acrName.get());
  }
}

// Adds to whatever mCounters already holds, without emptying it first. A hash that is already
// registered is logged as an error and restarts with fresh counters.
void VQCSensorUnixCountersProvider::handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) {
  VQCMutexGuard lGuard(*mMutex);
  if (mMultipath == 1) {
    for (VQCSensorIoTree::NodeMap::iterator lIt = acrTree->beginScsiLuns(); lIt != acrTree->endScsiLuns(); ++lIt) {
      handleNewLun(lIt->second);
    }
  } else {
    VQ_LOG(VQLL_Notice, "-N-", "handleInitial", cFile, "Adding path to the hash");
    for (VQCSensorIoTree::PathMap::iterator lIt = acrTree->beginIoPaths(); lIt != acrTree->endIoPaths(); ++lIt) {
      handleNewIoPath(lIt->second);
    }
  }
  lGuard.unlock();
}

// An empty delta returns without touching the lock. Otherwise one lock spans the whole delta, so
// getData never sees it half applied.
void VQCSensorUnixCountersProvider::handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) {
  if (acrDelta->isEmpty()) return;
  VQCMutexGuard lGuard(*mMutex);
  if (mMultipath == 1) {
    __handleLunDelta(*acrDelta);
  } else {
    __handlePathDelta(*acrDelta);
  }
  lGuard.unlock();
}

// Deletions come first so that a changed or new path can take over a freed device name. In the
// reverse order, the deletion would remove the entry just registered for the new owner.
void VQCSensorUnixCountersProvider::__handlePathDelta(VQCSensorIoTreeDelta& arDelta) {
  typedef VQCSensorIoTreeDelta::PathMap::iterator Iterator;
  for (Iterator lIt = arDelta.beginDeletedIoPaths(); lIt != arDelta.endDeletedIoPaths(); ++lIt) {
    handleDeletedIoPath(lIt->second);
  }
  {
    ChangedDevicesClearer lClearer(mChangedDevices);
    // This pass only collects the new names. It must finish before any change is applied, because
    // changeDeviceLocked has to know about names claimed by paths later in the list.
    for (Iterator lIt = arDelta.beginChangedIoPaths(); lIt != arDelta.endChangedIoPaths(); ++lIt) {
      try {
        VQCString const& lrNewName = arDelta.getChangedLogicalPath(lIt->second);
        // Two paths changing to the same name make the second insert throw. Only that insert is
        // skipped: the name is already in the map, and the next pass still handles both paths.
        if (!lrNewName.isEmpty()) mChangedDevices.insert(lrNewName, true);
      } catch (VQCExistsEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleDelta", cFile, "mChangedDevices already have key for IOPath '%s'. SKIP IT!",
               lIt->second->getStringForm().get());
      } catch (VQCNotFoundEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleDelta", cFile,
               "TreeDelta::mLogicalPathChanges have no LogicalPath for IOPath '%s'. SKIP IT!",
               lIt->second->getStringForm().get());
      }
    }
    for (Iterator lIt = arDelta.beginChangedIoPaths(); lIt != arDelta.endChangedIoPaths(); ++lIt) {
      try {
        // The exception is caught per path, so one without a recorded change does not stop the
        // others.
        handleChangedLogicalPath(lIt->second, arDelta.getChangedLogicalPath(lIt->second));
      } catch (VQCNotFoundEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleDelta", cFile,
               "TreeDelta::mLogicalPathChanges have no the LogicalPath for IOPath '%s'. SKIP IT!",
               lIt->second->getStringForm().get());
      }
    }
  }
  for (Iterator lIt = arDelta.beginNewIoPaths(); lIt != arDelta.endNewIoPaths(); ++lIt) handleNewIoPath(lIt->second);
  // Active paths are registered just like new ones, so one whose hash already has an entry gets
  // fresh counters.
  for (Iterator lIt = arDelta.beginActiveIoPaths(); lIt != arDelta.endActiveIoPaths(); ++lIt) {
    handleNewIoPath(lIt->second);
  }
}

// Follows the same order as the path variant, for the same reasons, but the names collected are
// pseudo device names.
void VQCSensorUnixCountersProvider::__handleLunDelta(VQCSensorIoTreeDelta& arDelta) {
  typedef VQCSensorIoTreeDelta::NodeMap::iterator Iterator;
  for (Iterator lIt = arDelta.beginDeletedScsiLuns(); lIt != arDelta.endDeletedScsiLuns(); ++lIt) {
    handleDeletedLun(lIt->second);
  }
  {
    ChangedDevicesClearer lClearer(mChangedDevices);
    // All new pseudo names must be known before the second loop decides which old entries may go.
    for (Iterator lIt = arDelta.beginChangedPseudoDevLuns(); lIt != arDelta.endChangedPseudoDevLuns(); ++lIt) {
      try {
        VQCString const& lrNewName = arDelta.getChangedPseudoDevice(lIt->second);
        if (!lrNewName.isEmpty()) mChangedDevices.insert(lrNewName, true);
      } catch (VQCExistsEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleDelta", cFile, "mChangedDevices already have key for LUN '%s'. SKIP IT!",
               lIt->second->getStringForm().get());
      } catch (VQCNotFoundEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleDelta", cFile,
               "TreeDelta::mPseudoDevChanges have no PseudoDevice for LUN '%s'. SKIP IT!",
               lIt->second->getStringForm().get());
      }
    }
    for (Iterator lIt = arDelta.beginChangedPseudoDevLuns(); lIt != arDelta.endChangedPseudoDevLuns(); ++lIt) {
      try {
        handleChangedPseudoDevice(lIt->second, arDelta.getChangedPseudoDevice(lIt->second));
      } catch (VQCNotFoundEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleDelta", cFile,
               "TreeDelta::mPseudoDevChanges have no PseudoDevice for LUN '%s'. SKIP IT!",
               lIt->second->getStringForm().get());
      }
    }
  }
  for (Iterator lIt = arDelta.beginNewScsiLuns(); lIt != arDelta.endNewScsiLuns(); ++lIt) handleNewLun(lIt->second);
  for (Iterator lIt = arDelta.beginActiveScsiLuns(); lIt != arDelta.endActiveScsiLuns(); ++lIt) {
    handleNewLun(lIt->second);
  }
}

// Nothing is left to do here, since handleDelta has already updated the map.
void VQCSensorUnixCountersProvider::commitDelta() { VQ_TRACE("commitDelta", cFile, "Entered"); }

void VQCSensorUnixCountersProvider::handleNewIoPath(VQCPointer<VQCSensorIoPath> const& acrPath) {
  uint64_t lHash = 0;
  // An unnamed path has no device to count.
  if (VQFindIoPathHash(acrPath, lHash)) newDeviceLocked(false, acrPath->getStringForm(), lHash);
}

void VQCSensorUnixCountersProvider::handleNewLun(VQCPointer<VQCSensorIoNode> const& acrLun) {
  uint64_t lHash = 0;
  // A LUN for which no hash is found gets no counters; unlike an unnamed path, it is logged.
  if (!VQFindLunHash(acrLun, lHash)) {
    VQ_LOG(VQLL_Notice, "-N-", "handleNewLun", cFile, "ignoring the LUN '%s'  ", acrLun->getStringForm().get());
    return;
  }
  newDeviceLocked(true, acrLun->getStringForm(), lHash);
}

// The hash is worked out again from the path itself, so the path must still yield the one it was
// registered under.
void VQCSensorUnixCountersProvider::handleDeletedIoPath(VQCPointer<VQCSensorIoPath> const& acrPath) {
  uint64_t lHash = 0;
  if (VQFindIoPathHash(acrPath, lHash)) deletedDeviceLocked(false, acrPath->getStringForm(), lHash);
}

void VQCSensorUnixCountersProvider::handleDeletedLun(VQCPointer<VQCSensorIoNode> const& acrLun) {
  uint64_t lHash = 0;
  if (VQFindLunHash(acrLun, lHash)) deletedDeviceLocked(true, acrLun->getStringForm(), lHash);
}

// The old name is read from the path and the new one comes from the delta. The path must therefore
// still carry its old name when this runs, or the old entry would not be found.
void VQCSensorUnixCountersProvider::handleChangedLogicalPath(VQCPointer<VQCSensorIoPath> const& acrPath,
                                                             VQCString const& acrNewName) {
  VQCString const lOldName = sDeviceName(acrPath);
  bool lHadOld = !lOldName.isEmpty();
  bool lHasNew = !acrNewName.isEmpty();
  // The 0 given for a missing name is never looked up, because changeDeviceLocked tests the
  // matching flag before it uses a hash.
  changeDeviceLocked(lOldName, lHadOld, lHadOld ? _DevNameToHash_(lOldName) : 0, acrNewName, lHasNew,
                     lHasNew ? _DevNameToHash_(acrNewName) : 0, "Change latency counter for IoPath '%s'. Hash is %llu");
}

void VQCSensorUnixCountersProvider::handleChangedPseudoDevice(VQCPointer<VQCSensorIoNode> const& acrLun,
                                                              VQCString const& acrNewName) {
  VQCString const lOldName = sPseudoName(acrLun);
  bool lHadOld = !lOldName.isEmpty();
  bool lHasNew = !acrNewName.isEmpty();
  // Old and new names must go through the same hash function as each other, or the old entry and a
  // reused name could not be matched.
  changeDeviceLocked(lOldName, lHadOld, lHadOld ? _PseudoDevNameToHash_(lOldName) : 0, acrNewName, lHasNew,
                     lHasNew ? _PseudoDevNameToHash_(acrNewName) : 0,
                     "Change latency counter for LUN '%s'. Hash is %llu");
}
