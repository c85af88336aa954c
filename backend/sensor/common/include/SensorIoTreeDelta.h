// VQCSensorIoTreeDelta: what one topology refresh found different from the I/O
// tree: targets, LUNs and paths that are new, that came back (re-activated),
// that went away (deleted), and paths and LUNs whose device name, LUN display
// name or pseudo device changed. A refresh is a mark and sweep: markTransient
// marks every active target, LUN and path; every object the walk meets again
// leaves the transient sets; deriveDeleted turns what is left into deleted
// objects. The delta never changes the tree; it only links new paths to their
// LUNs and unlinks deleted ones. It has no lock: it is filled, read, applied
// and cleared under the tree's refresh lock.
#ifndef VQ_SENSOR_SENSORIOTREEDELTA_H
#define VQ_SENSOR_SENSORIOTREEDELTA_H

#include <cstdint>

#include "Pointer.h"
#include "SensorFcTarget.h"
#include "SensorIoNode.h"
#include "SensorIoPath.h"
#include "SensorScsiLun.h"
#include "VQMap.h"

class VQCSensorIoTree;

class VQCSensorIoTreeDelta {
 public:
  typedef VQCMap<VQCString, VQCPointer<VQCSensorIoNode> > NodeMap;
  typedef VQCMap<VQCString, VQCPointer<VQCSensorIoPath> > PathMap;
  typedef VQCMap<VQCString, VQCString> TextMap;

  VQCSensorIoTreeDelta() {}
  virtual ~VQCSensorIoTreeDelta() {}
  VQCSensorIoTreeDelta(VQCSensorIoTreeDelta const&) = delete;
  VQCSensorIoTreeDelta& operator=(VQCSensorIoTreeDelta const&) = delete;

  // Builder hooks.
  virtual void handleActiveFcTarget(VQCPointer<VQCSensorIoNode> const& acrFcTarget);
  virtual void handleActiveScsiLun(VQCPointer<VQCSensorIoNode> const& acrScsiLun);
  virtual void handleActiveIoPath(VQCPointer<VQCSensorIoPath> const& acrIoPath);
  virtual void handleReActiveFcTarget(VQCPointer<VQCSensorIoNode> const& acrFcTarget);
  virtual void handleReActiveScsiLun(VQCPointer<VQCSensorIoNode> const& acrScsiLun);
  virtual void handleReActiveIoPath(VQCPointer<VQCSensorIoPath> const& acrIoPath);
  virtual void addFcTarget(VQCPointer<VQCSensorIoNode> const& acrFcTarget);
  virtual void addScsiLun(VQCPointer<VQCSensorIoNode> const& acrScsiLun);
  virtual void registerScsiLunIoPath(VQCPointer<VQCSensorIoNode> const& acrScsiLun,
                                     VQCPointer<VQCSensorIoPath> const& acrIoPath);
  virtual void handleChgLogicalPath(VQCPointer<VQCSensorIoPath> const& acrIoPath, VQCString const& acrDeviceName);
  virtual void handleChgScsiOsLun(VQCPointer<VQCSensorIoPath> const& acrIoPath, VQCString const& acrDisplayName);
  virtual void handleChgPseudoDev(VQCPointer<VQCSensorIoNode> const& acrScsiLun, VQCString const& acrPseudoDevice);
  virtual void markTransient(VQCPointer<VQCSensorIoTree> const& acrTree);
  virtual void deriveDeleted();

  // True when no re-activated, new, deleted or changed object is recorded.
  virtual bool isEmpty() const;
  virtual unsigned int numberOfNewFcTargets() const { return mNewFcTargets.size(); }
  virtual void clear() noexcept;
  virtual unsigned int numberOfDeletedIoPaths() const { return mDeletedIoPaths.size(); }
  // Named paths, and LUNs with a pseudo device, of the deleted, new and
  // re-activated sets.
  virtual std::uint32_t getNumDeletedNamedPaths() const { return sNamedPaths(mDeletedIoPaths); }
  virtual std::uint32_t getNumNewNamedPaths() const { return sNamedPaths(mNewIoPaths); }
  virtual std::uint32_t getNumActiveNamedPaths() const { return sNamedPaths(mActiveIoPaths); }
  virtual std::uint32_t getNumDeletedScsiLun() const { return sPseudoDevLuns(mDeletedScsiLuns); }
  virtual std::uint32_t getNumNewScsiLun() const { return sPseudoDevLuns(mNewScsiLuns); }
  virtual std::uint32_t getNumActiveScsiLun() const { return sPseudoDevLuns(mActiveScsiLuns); }
  // Objects created earlier in the same refresh; get of a missing key is
  // VQCNotFoundEx (8).
  virtual bool hasNewFcTarget(VQCString const& acrKey) const { return mNewFcTargets.hasKey(acrKey); }
  virtual VQCPointer<VQCSensorIoNode>& getNewFcTarget(VQCString const& acrKey) { return mNewFcTargets.get(acrKey); }
  virtual bool hasNewScsiLun(VQCString const& acrKey) const { return mNewScsiLuns.hasKey(acrKey); }
  virtual VQCPointer<VQCSensorIoNode>& getNewScsiLun(VQCString const& acrKey) { return mNewScsiLuns.get(acrKey); }
  virtual bool hasNewIoPath(VQCString const& acrKey) const { return mNewIoPaths.hasKey(acrKey); }
  virtual VQCPointer<VQCSensorIoPath>& getNewIoPath(VQCString const& acrKey) { return mNewIoPaths.get(acrKey); }

  // The recorded changes; an unrecorded object is VQCNotFoundEx (8).
  VQCString const& getChangedLogicalPath(VQCPointer<VQCSensorIoPath> const& acrIoPath) const {
    return mLogicalPathChanges.get(acrIoPath->getStringForm());
  }
  VQCString const& getChangedScsiOsLun(VQCPointer<VQCSensorIoPath> const& acrIoPath) const {
    return mScsiOsLunChanges.get(acrIoPath->getStringForm());
  }
  VQCString const& getChangedPseudoDevice(VQCPointer<VQCSensorIoNode> const& acrScsiLun) const {
    return mPseudoDevChanges.get(acrScsiLun->getStringForm());
  }

// Begin and end of one set, const and non-const.
#define VQ_DELTA_RANGE(Name, Map, Type)                                       \
  Type::iterator begin##Name() { return Map.begin(); }                        \
  Type::iterator end##Name() { return Map.end(); }                            \
  Type::const_iterator begin##Name() const { return Map.begin(); }            \
  Type::const_iterator end##Name() const { return Map.end(); }
  VQ_DELTA_RANGE(ActiveFcTargets, mActiveFcTargets, NodeMap)
  VQ_DELTA_RANGE(ActiveScsiLuns, mActiveScsiLuns, NodeMap)
  VQ_DELTA_RANGE(ActiveIoPaths, mActiveIoPaths, PathMap)
  VQ_DELTA_RANGE(NewFcTargets, mNewFcTargets, NodeMap)
  VQ_DELTA_RANGE(NewScsiLuns, mNewScsiLuns, NodeMap)
  VQ_DELTA_RANGE(NewIoPaths, mNewIoPaths, PathMap)
  VQ_DELTA_RANGE(DeletedFcTargets, mDeletedFcTargets, NodeMap)
  VQ_DELTA_RANGE(DeletedScsiLuns, mDeletedScsiLuns, NodeMap)
  VQ_DELTA_RANGE(DeletedIoPaths, mDeletedIoPaths, PathMap)
  VQ_DELTA_RANGE(ChangedIoPaths, mChangedIoPaths, PathMap)
  VQ_DELTA_RANGE(ChangedPseudoDevLuns, mChangedScsiLuns, NodeMap)
#undef VQ_DELTA_RANGE

  // Sizes of the transient sets, for diagnostics and tests.
  unsigned int numberOfTransient() const {
    return mTransientFcTargets.size() + mTransientScsiLuns.size() + mTransientIoPaths.size();
  }

 private:
  static std::uint32_t sNamedPaths(PathMap const& acrPaths);
  static std::uint32_t sPseudoDevLuns(NodeMap const& acrLuns);
  void __recordPathChange(TextMap& arChanges, VQCPointer<VQCSensorIoPath> const& acrIoPath,
                          VQCString const& acrValue, char const* acpMethod, char const* acpDuplicateText);

  NodeMap mActiveFcTargets;
  NodeMap mActiveScsiLuns;
  PathMap mActiveIoPaths;
  NodeMap mNewFcTargets;
  NodeMap mNewScsiLuns;
  PathMap mNewIoPaths;
  NodeMap mDeletedFcTargets;
  NodeMap mDeletedScsiLuns;
  PathMap mDeletedIoPaths;
  NodeMap mTransientFcTargets;
  NodeMap mTransientScsiLuns;
  PathMap mTransientIoPaths;
  TextMap mLogicalPathChanges;
  PathMap mChangedIoPaths;
  TextMap mScsiOsLunChanges;
  TextMap mPseudoDevChanges;
  NodeMap mChangedScsiLuns;
};

#endif
