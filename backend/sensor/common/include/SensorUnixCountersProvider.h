// VQCSensorUnixCountersProvider: the counters provider of a Linux host. It
// keeps one zeroed counters entry per sampled device (per I/O path, or per
// LUN with a pseudo device when multipath is in use) and feeds the entries to
// the poller's histograms; reading the counters is the subclass's (the
// diskstats parser).
#ifndef VQ_SENSOR_UNIXCOUNTERSPROVIDER_H
#define VQ_SENSOR_UNIXCOUNTERSPROVIDER_H

#include <cstdint>

#include "SensorIoNode.h"
#include "SensorIoPath.h"
#include "SensorIoTreeUser.h"
#include "SensorLatencyCountersProvider.h"
#include "SensorMultipathingEffected.h"
#include "VQString.h"

class VQCSensorUnixCountersProvider : public VQCSensorIoTreeUser,
                                      public VQCSensorLatencyCountersProvider,
                                      public VQCSensorMultipathingEffected {
 public:
  explicit VQCSensorUnixCountersProvider(bool aMultipathing);
  ~VQCSensorUnixCountersProvider() override {}

  // Tree events: one entry per active path (or per LUN with a pseudo device
  // under multipath) of the initial tree, then the entries follow each
  // delta. Paths without a device name have no entry.
  void handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) override;
  void handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) override;
  void commitDelta() override;

  void getData(VQCSensorDeviceLatencyMap& arDeviceMap, uint32_t aInterval) override;
  void setMultipathing(bool aMultipathing) override { mMultipath = aMultipathing ? 1 : 0; }
  bool isMultipathing() const { return mMultipath == 1; }

  // Entries by device hash, under the provider mutex; the tree events of
  // paths and LUNs come down to these. addDevice puts a zeroed entry under
  // the hash and returns false when one was there already (it is zeroed
  // then too); removeDevice returns false when there was none.
  bool addDevice(uint64_t aHash);
  bool removeDevice(uint64_t aHash);

 protected:
  // The same with the provider mutex held. Every change of the counters map
  // goes through these two, which raise mCountersVersion.
  bool addDeviceLocked(uint64_t aHash);
  bool removeDeviceLocked(uint64_t aHash);

  // A path (aLun false) or LUN (aLun true) that comes into use or goes,
  // named by its string form in the notices and errors: a new one gets a
  // zeroed entry under its hash (one already there is zeroed, with an
  // error), a deleted one loses its entry (a missing one is an error).
  // Called with the provider mutex held.
  void newDeviceLocked(bool aLun, VQCString const& acrName, uint64_t aHash);
  void deletedDeviceLocked(bool aLun, VQCString const& acrName, uint64_t aHash);

  // A device whose name changes within a tree delta, from acrOldName (hash
  // aOldHash, when aHadOld) to acrNewName (hash aNewHash, when aHasNew). The
  // old entry goes unless another device of the same delta takes that name
  // (it is in mChangedDevices); an entry under the new hash is taken over,
  // else a zeroed one is made and acpNotice ("... '%s'. Hash is %llu") is
  // written with the new name and hash. Called with the provider mutex held.
  void changeDeviceLocked(VQCString const& acrOldName, bool aHadOld, uint64_t aOldHash, VQCString const& acrNewName,
                          bool aHasNew, uint64_t aNewHash, char const* acpNotice);

  // The per-object tree events, with the provider mutex held.
  void handleNewIoPath(VQCPointer<VQCSensorIoPath> const& acrPath);
  void handleNewLun(VQCPointer<VQCSensorIoNode> const& acrLun);
  void handleDeletedIoPath(VQCPointer<VQCSensorIoPath> const& acrPath);
  void handleDeletedLun(VQCPointer<VQCSensorIoNode> const& acrLun);
  void handleChangedLogicalPath(VQCPointer<VQCSensorIoPath> const& acrPath, VQCString const& acrNewName);
  void handleChangedPseudoDevice(VQCPointer<VQCSensorIoNode> const& acrLun, VQCString const& acrNewName);

 private:
  void __handlePathDelta(VQCSensorIoTreeDelta& arDelta);
  void __handleLunDelta(VQCSensorIoTreeDelta& arDelta);

 protected:
  // Raised by every change of the counters map, so that a reader that keeps
  // pointers to entries knows when they may have gone.
  uint64_t mCountersVersion;
  uint8_t mMultipath;
  VQCMap<VQCString, bool> mChangedDevices;
};

#endif
