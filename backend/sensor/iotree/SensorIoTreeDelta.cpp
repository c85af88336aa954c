// The tree delta: the builder's hooks, the mark and sweep of one refresh, and
// the counters the tree users read.
#include "SensorIoTreeDelta.h"

#include "Log.h"
#include "SensorIoTree.h"
#include "SensorLogicalIoPath.h"

namespace {
char const* const cFile = "backend/sensor/SensorIoTreeDelta";

// Inserts unless the key is there already; true when inserted.
template <class M, class V>
bool sInsertNew(M& arMap, VQCString const& acrKey, V const& acrValue) {
  if (arMap.hasKey(acrKey)) return false;
  arMap.insert(acrKey, acrValue);
  return true;
}

// Inserts, or logs acpDuplicate and replaces the stored value.
template <class M, class V>
void sInsertOrReplace(M& arMap, VQCString const& acrKey, V const& acrValue, char const* acpMethod,
                      char const* acpDuplicate) {
  if (!sInsertNew(arMap, acrKey, acrValue)) {
    VQ_LOG(VQLL_Error, "-E-", acpMethod, cFile, acpDuplicate, acrKey.get());
    arMap.set(acrKey, acrValue);
  }
}

// Copies every entry of a tree map into a transient set; a key already there
// is logged and the first entry stays.
template <class M, class I>
void sMark(M& arTransient, I aBegin, I aEnd, char const* acpDuplicate) {
  for (I lIt = aBegin; lIt != aEnd; ++lIt) {
    if (!sInsertNew(arTransient, lIt->first, lIt->second)) {
      VQ_LOG(VQLL_Error, "-E-", "markTransient", cFile, acpDuplicate, lIt->first.get());
    }
  }
}

// Moves every transient entry into the deleted set and empties the transient
// set. A key already deleted is logged and skipped; every other entry gets
// its notice and aGone.
template <class M, class F>
void sSweep(M& arTransient, M& arDeleted, char const* acpDuplicate, char const* acpNotice, F aGone) {
  // Entries are not erased one by one, which could invalidate the iterator; the set is emptied
  // after the loop. A second sweep without a new mark therefore finds nothing.
  for (typename M::iterator lIt = arTransient.begin(); lIt != arTransient.end(); ++lIt) {
    if (!sInsertNew(arDeleted, lIt->first, lIt->second)) {
      VQ_LOG(VQLL_Error, "-E-", "deriveDeleted", cFile, acpDuplicate, lIt->first.get());
      continue;
    }
    VQ_LOG(VQLL_Notice, "-N-", "deriveDeleted", cFile, acpNotice, lIt->first.get());
    aGone(*lIt);
  }
  arTransient.clear();
}
}  // namespace

// ---------------------------------------------------------------- builder hooks

void VQCSensorIoTreeDelta::handleActiveFcTarget(VQCPointer<VQCSensorIoNode> const& acrFcTarget) {
  mTransientFcTargets.erase(acrFcTarget->getStringForm());
}

void VQCSensorIoTreeDelta::handleActiveScsiLun(VQCPointer<VQCSensorIoNode> const& acrScsiLun) {
  mTransientScsiLuns.erase(acrScsiLun->getStringForm());
}

// A path reported neither here nor as changed is swept as deleted and loses its place in its LUN's
// path set.
void VQCSensorIoTreeDelta::handleActiveIoPath(VQCPointer<VQCSensorIoPath> const& acrIoPath) {
  mTransientIoPaths.erase(acrIoPath->getStringForm());
}

// Notes a returning target for applyDelta, which moves it out of the tree's obsolete map. Repeats
// within one refresh are dropped silently and the first object stays; LUNs and paths are handled
// alike.
void VQCSensorIoTreeDelta::handleReActiveFcTarget(VQCPointer<VQCSensorIoNode> const& acrFcTarget) {
  sInsertNew(mActiveFcTargets, acrFcTarget->getStringForm(), acrFcTarget);
}

void VQCSensorIoTreeDelta::handleReActiveScsiLun(VQCPointer<VQCSensorIoNode> const& acrScsiLun) {
  sInsertNew(mActiveScsiLuns, acrScsiLun->getStringForm(), acrScsiLun);
}

void VQCSensorIoTreeDelta::handleReActiveIoPath(VQCPointer<VQCSensorIoPath> const& acrIoPath) {
  sInsertNew(mActiveIoPaths, acrIoPath->getStringForm(), acrIoPath);
}

// Only collected here; the tree's maps get the target in applyDelta. A second report of the same
// key is ignored.
void VQCSensorIoTreeDelta::addFcTarget(VQCPointer<VQCSensorIoNode> const& acrFcTarget) {
  sInsertNew(mNewFcTargets, acrFcTarget->getStringForm(), acrFcTarget);
}

void VQCSensorIoTreeDelta::addScsiLun(VQCPointer<VQCSensorIoNode> const& acrScsiLun) {
  sInsertNew(mNewScsiLuns, acrScsiLun->getStringForm(), acrScsiLun);
}

// The path waits in the delta for applyDelta, but its links with the LUN are made at once. If the
// LUN object is already part of the tree, its path set therefore grows before the delta is
// applied. Unlike new targets and LUNs, a repeated path is logged and the newer object is kept.
void VQCSensorIoTreeDelta::registerScsiLunIoPath(VQCPointer<VQCSensorIoNode> const& acrScsiLun,
                                                 VQCPointer<VQCSensorIoPath> const& acrIoPath) {
  sInsertOrReplace(mNewIoPaths, acrIoPath->getStringForm(), acrIoPath, "registerScsiLunIoPath",
                   "Duplicated iopath '%s' in mNewIoPaths is detected!");
  VQCPointer<VQCSensorScsiLun> lScsiLun(acrScsiLun);
  lScsiLun->addIoPath(acrIoPath);
  acrIoPath->setScsiLun(lScsiLun.get());
}

// The newest value of one refresh wins; the first change takes the path out
// of the transient set, so a changed path is not reported deleted.
void VQCSensorIoTreeDelta::__recordPathChange(TextMap& arChanges, VQCPointer<VQCSensorIoPath> const& acrIoPath,
                                              VQCString const& acrValue, char const* acpMethod,
                                              char const* acpDuplicateText) {
  VQCString const& lrKey = acrIoPath->getStringForm();
  // A later value only overwrites the text: "d1" followed by "d2" leaves "d2", and the path is
  // already in mChangedIoPaths from the first call.
  if (arChanges.hasKey(lrKey)) {
    arChanges.set(lrKey, acrValue);
    return;
  }
  arChanges.insert(lrKey, acrValue);
  sInsertOrReplace(mChangedIoPaths, lrKey, acrIoPath, acpMethod, acpDuplicateText);
  mTransientIoPaths.erase(lrKey);
}

void VQCSensorIoTreeDelta::handleChgLogicalPath(VQCPointer<VQCSensorIoPath> const& acrIoPath,
                                                VQCString const& acrDeviceName) {
  __recordPathChange(mLogicalPathChanges, acrIoPath, acrDeviceName, "handleChgLogicalPath",
                     "Alredy existed object is detected in mChangedIoPaths. Key is '%s'");
}

void VQCSensorIoTreeDelta::handleChgScsiOsLun(VQCPointer<VQCSensorIoPath> const& acrIoPath,
                                              VQCString const& acrDisplayName) {
  __recordPathChange(mScsiOsLunChanges, acrIoPath, acrDisplayName, "handleChgScsiOsLun",
                     "Already existed object is detected in mChangedIoPaths. Key is '%s'");
}

// The first pseudo device recorded in a refresh wins.
void VQCSensorIoTreeDelta::handleChgPseudoDev(VQCPointer<VQCSensorIoNode> const& acrScsiLun,
                                              VQCString const& acrPseudoDevice) {
  VQCString const& lrKey = acrScsiLun->getStringForm();
  // Later values return before anything is touched: "p1" followed by "p2" leaves "p1", the reverse
  // of what __recordPathChange does.
  if (mPseudoDevChanges.hasKey(lrKey)) return;
  mPseudoDevChanges.insert(lrKey, acrPseudoDevice);
  mChangedScsiLuns.set(lrKey, acrScsiLun);
  // A changed LUN is still present, so it must not be swept as deleted.
  mTransientScsiLuns.erase(lrKey);
}

// ---------------------------------------------------------------- mark and sweep

void VQCSensorIoTreeDelta::markTransient(VQCPointer<VQCSensorIoTree> const& acrTree) {
  VQ_TRACE("markTransient", cFile, "Entered");
  VQCSensorIoTree& lrTree = *acrTree;
  sMark(mTransientFcTargets, lrTree.beginFcTargets(), lrTree.endFcTargets(),
        "Target '%s' already exist in mTransientFcTargets! SKIP IT!");
  sMark(mTransientScsiLuns, lrTree.beginScsiLuns(), lrTree.endScsiLuns(),
        "LUN '%s' already exist in mTransientScsiLuns! SKIP IT!");
  sMark(mTransientIoPaths, lrTree.beginIoPaths(), lrTree.endIoPaths(),
        "IoPath '%s' already exist in mTransientIoPaths! SKIP IT!");
  VQ_TRACE("markTransient", cFile, "Left");
}

// Last step of the collection, to be called once the builder has reported everything; called
// earlier, it would declare nodes deleted that are merely not yet reported. The tree's maps change
// only in applyDelta.
void VQCSensorIoTreeDelta::deriveDeleted() {
  VQ_TRACE("deriveDeleted", cFile, "Entered");
  sSweep(mTransientFcTargets, mDeletedFcTargets, "Target '%s' already exist in mDeletedFcTargets! SKIP IT!",
         "Target <%s> : Active -> Inactive", [](NodeMap::MapType::value_type&) {});
  sSweep(mTransientScsiLuns, mDeletedScsiLuns, "LUN '%s' already exist in mDeletedScsiLuns! SKIP IT",
         "LUN <%s> : Active -> Inactive", [](NodeMap::MapType::value_type&) {});
  // A path that went away leaves its LUN's path set now.
  sSweep(mTransientIoPaths, mDeletedIoPaths,
         "VQCSensorIoTreeDelta::deriveDeleted: IOPath '%s' already exist in mDeletedIoPaths! SKIP IT!",
         "I/O Path <%s> : Active -> Inactive", [](PathMap::MapType::value_type& arEntry) {
           // A path has to know its LUN by now. The LUN object is changed directly, so its path
           // set is shorter even before applyDelta moves the path to the obsolete map.
           VQCSensorScsiLun* lpScsiLun = arEntry.second->getScsiLun();
           VQ_ASSERT(0 != lpScsiLun, "__null != lIoPath->getScsiLun()", "deriveDeleted", cFile);
           lpScsiLun->removeIoPath(arEntry.first);
         });
  VQ_TRACE("deriveDeleted", cFile, "Left");
}

// ---------------------------------------------------------------- reading

bool VQCSensorIoTreeDelta::isEmpty() const {
  return mActiveFcTargets.size() == 0 && mActiveScsiLuns.size() == 0 && mActiveIoPaths.size() == 0 &&
         mNewFcTargets.size() == 0 && mNewScsiLuns.size() == 0 && mNewIoPaths.size() == 0 &&
         mDeletedFcTargets.size() == 0 && mDeletedScsiLuns.size() == 0 && mDeletedIoPaths.size() == 0 &&
         mChangedIoPaths.size() == 0 && mChangedScsiLuns.size() == 0;
}

// The text maps must be emptied together with the changed sets. If a text for path "P" stayed
// behind, the next change of "P" would take the early return in __recordPathChange, never reach
// mChangedIoPaths, and be missed by applyDelta.
void VQCSensorIoTreeDelta::clear() noexcept {
  mActiveFcTargets.clear();
  mActiveScsiLuns.clear();
  mActiveIoPaths.clear();
  mNewFcTargets.clear();
  mNewScsiLuns.clear();
  mNewIoPaths.clear();
  mDeletedFcTargets.clear();
  mDeletedScsiLuns.clear();
  mDeletedIoPaths.clear();
  mTransientFcTargets.clear();
  mTransientScsiLuns.clear();
  mTransientIoPaths.clear();
  mLogicalPathChanges.clear();
  mChangedIoPaths.clear();
  mScsiOsLunChanges.clear();
  mPseudoDevChanges.clear();
  mChangedScsiLuns.clear();
}

// Counts the paths that have a device name: three logical paths, one of them unnamed, give 2. A
// path of another type is passed over here, where the tree's __logical would assert.
std::uint32_t VQCSensorIoTreeDelta::sNamedPaths(PathMap const& acrPaths) {
  std::uint32_t lCount = 0;
  for (PathMap::const_iterator lIt = acrPaths.begin(); lIt != acrPaths.end(); ++lIt) {
    VQCSensorLogicalIoPath const* lpPath = dynamic_cast<VQCSensorLogicalIoPath const*>(lIt->second.get());
    if (lpPath != 0 && !lpPath->isUnnamed()) ++lCount;
  }
  return lCount;
}

// Null pointers and nodes that are no VQCSensorScsiLun fail the cast and are not counted.
std::uint32_t VQCSensorIoTreeDelta::sPseudoDevLuns(NodeMap const& acrLuns) {
  std::uint32_t lCount = 0;
  for (NodeMap::const_iterator lIt = acrLuns.begin(); lIt != acrLuns.end(); ++lIt) {
    VQCSensorScsiLun const* lpScsiLun = dynamic_cast<VQCSensorScsiLun const*>(lIt->second.get());
    if (lpScsiLun != 0 && lpScsiLun->hasPseudoDevName()) ++lCount;
  }
  return lCount;
}
