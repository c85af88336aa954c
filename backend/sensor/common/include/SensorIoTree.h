// VQCSensorIoTree: the sensor's picture of the storage topology. Every FC
// adapter, initiator, target, SCSI LUN and I/O path is held once under its
// identity text, so every map iterates in ascending text order. Targets, LUNs
// and paths come in two generations: active, and obsolete (gone at a refresh,
// still reported with their data until the next commit).
//
// Locking: the map operations take no lock themselves. The first build fills
// the tree before other threads use it; a refresh changes it between
// lockForRefresh and unlockAfterRefresh; every other reader holds the tree
// mutex through tryLock (skipping its work while a refresh runs) or lock
// (waiting for the refresh to end), and unlock. The busy flag's mutex is
// always taken before the tree mutex.
#ifndef VQ_SENSOR_SENSORIOTREE_H
#define VQ_SENSOR_SENSORIOTREE_H

#include "Mutex.h"
#include "Pointer.h"
#include "SensorFcInitiator.h"
#include "SensorFcTarget.h"
#include "SensorIoNode.h"
#include "SensorIoPath.h"
#include "SensorLogicalIoPath.h"
#include "SensorScsiLun.h"
#include "SynchBoolState.h"
#include "VQMap.h"

class VQCSensorIoTreeDelta;

class VQCSensorIoTree {
 public:
  typedef VQCMap<VQCString, VQCPointer<VQCSensorIoNode> > NodeMap;
  typedef VQCMap<VQCString, VQCPointer<VQCSensorIoPath> > PathMap;

  VQCSensorIoTree();
  virtual ~VQCSensorIoTree();
  VQCSensorIoTree(VQCSensorIoTree const&) = delete;
  VQCSensorIoTree& operator=(VQCSensorIoTree const&) = delete;

  // Registration by the first build.
  virtual void registerPhysFcInitiator(VQCPointer<VQCSensorIoNode> const& acrAdapter,
                                       VQCPointer<VQCSensorIoNode> const& acrInitiator);
  virtual void registerScsiLunIoPath(VQCPointer<VQCSensorIoNode> const& acrScsiLun,
                                     VQCPointer<VQCSensorIoPath>& arIoPath);

  // Insertion: a duplicate key is logged and the newer object replaces the
  // stored one; nothing is thrown for it.
  void addFcAdapter(VQCPointer<VQCSensorIoNode> const& acrAdapter);
  void addFcInitiator(VQCPointer<VQCSensorIoNode> const& acrInitiator);
  void addFcTarget(VQCPointer<VQCSensorFcTarget> const& acrFcTarget);
  void addScsiLun(VQCPointer<VQCSensorScsiLun> const& acrScsiLun);
  void addIoPath(VQCPointer<VQCSensorIoPath>& arIoPath);

  // Lookups by identity text; get of a missing key is VQCNotFoundEx (8).
  VQCPointer<VQCSensorIoNode>& getFcAdapter(VQCString const& acrKey) { return mFcAdapters.get(acrKey); }
  bool hasFcInitiator(VQCString const& acrKey) const { return mFcInitiators.hasKey(acrKey); }
  VQCPointer<VQCSensorIoNode>& getFcInitiator(VQCString const& acrKey) { return mFcInitiators.get(acrKey); }
  bool hasFcTarget(VQCString const& acrKey) const { return mFcTargets.hasKey(acrKey); }
  VQCPointer<VQCSensorIoNode>& getFcTarget(VQCString const& acrKey) { return mFcTargets.get(acrKey); }
  bool hasObsoleteFcTarget(VQCString const& acrKey) const { return mObsoleteFcTargets.hasKey(acrKey); }
  VQCPointer<VQCSensorIoNode>& getObsoleteFcTarget(VQCString const& acrKey) { return mObsoleteFcTargets.get(acrKey); }
  bool hasScsiLun(VQCString const& acrKey) const { return mScsiLuns.hasKey(acrKey); }
  VQCPointer<VQCSensorIoNode>& getScsiLun(VQCString const& acrKey) { return mScsiLuns.get(acrKey); }
  bool hasObsoleteScsiLun(VQCString const& acrKey) const { return mObsoleteScsiLuns.hasKey(acrKey); }
  VQCPointer<VQCSensorIoNode>& getObsoleteScsiLun(VQCString const& acrKey) { return mObsoleteScsiLuns.get(acrKey); }
  bool hasIoPath(VQCString const& acrKey) const { return mIoPaths.hasKey(acrKey); }
  VQCPointer<VQCSensorIoPath>& getIoPath(VQCString const& acrKey) { return mIoPaths.get(acrKey); }
  bool hasObsoleteIoPath(VQCString const& acrKey) const { return mObsoleteIoPaths.hasKey(acrKey); }
  VQCPointer<VQCSensorIoPath>& getObsoleteIoPath(VQCString const& acrKey) { return mObsoleteIoPaths.get(acrKey); }

  // Iterators in ascending key order.
  NodeMap::iterator beginFcInitiators() { return mFcInitiators.begin(); }
  NodeMap::iterator endFcInitiators() { return mFcInitiators.end(); }
  NodeMap::iterator beginFcTargets() { return mFcTargets.begin(); }
  NodeMap::iterator endFcTargets() { return mFcTargets.end(); }
  NodeMap::const_iterator beginFcTargets() const { return mFcTargets.begin(); }
  NodeMap::const_iterator endFcTargets() const { return mFcTargets.end(); }
  NodeMap::iterator beginScsiLuns() { return mScsiLuns.begin(); }
  NodeMap::iterator endScsiLuns() { return mScsiLuns.end(); }
  PathMap::iterator beginIoPaths() { return mIoPaths.begin(); }
  PathMap::iterator endIoPaths() { return mIoPaths.end(); }
  NodeMap::iterator beginObsoleteScsiLuns() { return mObsoleteScsiLuns.begin(); }
  NodeMap::iterator endObsoleteScsiLuns() { return mObsoleteScsiLuns.end(); }
  PathMap::iterator beginObsoleteIoPaths() { return mObsoleteIoPaths.begin(); }
  PathMap::iterator endObsoleteIoPaths() { return mObsoleteIoPaths.end(); }

  unsigned int numberOfFcTargets() const { return mFcTargets.size(); }
  // True before the first build registered an adapter.
  bool isEmpty() const { return mFcAdapters.size() == 0; }

  // Counts of the other maps, for diagnostics and tests.
  unsigned int numberOfFcInitiators() const { return mFcInitiators.size(); }
  unsigned int numberOfScsiLuns() const { return mScsiLuns.size(); }
  unsigned int numberOfIoPaths() const { return mIoPaths.size(); }
  unsigned int numberOfNamedIoPaths() const { return mNamedIoPaths.size(); }
  bool hasNamedIoPath(VQCString const& acrKey) const { return mNamedIoPaths.hasKey(acrKey); }
  unsigned int numberOfObsoleteFcTargets() const { return mObsoleteFcTargets.size(); }
  unsigned int numberOfObsoleteScsiLuns() const { return mObsoleteScsiLuns.size(); }
  unsigned int numberOfObsoleteIoPaths() const { return mObsoleteIoPaths.size(); }

  // Moves between the active and the obsolete maps. An inconsistency (key
  // missing at the source, present at the destination) is logged and the
  // move goes on.
  void handleNonActiveFcTarget(VQCPointer<VQCSensorFcTarget> const& acrFcTarget);
  void handleNonActiveScsiLun(VQCPointer<VQCSensorScsiLun> const& acrScsiLun);
  void handleNonActiveIoPath(VQCPointer<VQCSensorIoPath>& arIoPath);
  void handleReActiveFcTarget(VQCPointer<VQCSensorFcTarget> const& acrFcTarget);
  void handleReActiveScsiLun(VQCPointer<VQCSensorScsiLun> const& acrScsiLun);
  void handleReActiveIoPath(VQCPointer<VQCSensorIoPath>& arIoPath);

  // Changes found by a refresh; an obsolete path or LUN given a new device or
  // pseudo-device name is re-activated.
  void handleChangedLogicalPath(VQCString const& acrPathString, VQCString const& acrDeviceName);
  void handleChangedScsiOsLun(VQCString const& acrPathString, VQCString const& acrDisplayName);
  void handleChangedPseudoDev(VQCString const& acrLunString, VQCString const& acrPseudoDevice);

  // Commit: drop the obsolete objects.
  void clearObsoleteFcTargets() noexcept { mObsoleteFcTargets.clear(); }
  void clearObsoleteScsiLuns() noexcept { mObsoleteScsiLuns.clear(); }
  void clearObsoleteIoPaths() noexcept { mObsoleteIoPaths.clear(); }

  // Applies one refresh's delta in the data manager's order (deleted targets,
  // paths, LUNs; new targets, LUNs, paths; re-activated targets, LUNs, paths;
  // path changes; pseudo-device changes) and clears it. An empty delta is
  // neither applied nor cleared. The caller holds the refresh lock.
  void applyDelta(VQCSensorIoTreeDelta& arDelta);

  // The tree lock (see the head of this file).
  bool tryLock();
  void lock();
  void unlock();
  void lockForRefresh();
  void unlockAfterRefresh();

 private:
  VQCSensorLogicalIoPath& __logical(VQCPointer<VQCSensorIoPath> const& acrPath, char const* acpMethod);
  void __insertNamed(VQCPointer<VQCSensorIoPath> const& acrPath, char const* acpMethod);
  VQCPointer<VQCSensorIoPath>* __findChangedPath(VQCString const& acrPathString, char const* acpMethod,
                                                 bool& arWasObsolete);
  void __reattach(VQCPointer<VQCSensorIoPath> const& acrPath, char const* acpMethod);

  NodeMap mFcAdapters;
  NodeMap mFcInitiators;
  NodeMap mFcTargets;
  NodeMap mScsiLuns;
  PathMap mIoPaths;
  PathMap mNamedIoPaths;
  NodeMap mObsoleteFcTargets;
  NodeMap mObsoleteScsiLuns;
  PathMap mObsoleteIoPaths;
  VQCPointer<VQCMutex> mTreeMutex;
  VQCPointer<VQCSynchBoolState> mRefreshBusy;
};

#endif
