// VQCSensorUnixIoTreeBuilder: the tree builder with multipath handling. It
// runs a whole build (sense the multipath driver, mark, walk, derive what
// went away) and creates, finds or re-activates the SCSI LUN node of every
// device the walk meets, with its pseudo device and the pseudo-device
// changes between builds.
#ifndef VQ_SENSOR_SENSORUNIXIOTREEBUILDER_H
#define VQ_SENSOR_SENSORUNIXIOTREEBUILDER_H

#include "SensorIoTreeBuilder.h"

class VQCSensorUnixIoTreeBuilder : public VQCSensorIoTreeBuilder {
 public:
  VQCSensorUnixIoTreeBuilder(VQCSensorTopologyHost* apSystem, VQCPointer<VQCSensorDataController> const& acrController,
                             VQCPointer<VQCSensorIoTree> const& acrTree,
                             VQCPointer<VQCSensorIoTreeDelta> const& acrDelta, VQSSensorDiscoveryParts const& acrParts,
                             VQCPointer<VQCSensorMultipathHandler> const& acrHandler);
  ~VQCSensorUnixIoTreeBuilder() override {}

  void build() override;
  // True until a build has filled the tree for the first time.
  bool isFirstBuild() const { return !mTreeBuilt; }

 protected:
  void __processLunInfo(VQCString const& acrDeviceId, std::uint64_t acFcpLun, VQCString const& acrUniqueLunId,
                        bool aFirstBuild, VQCPointer<VQCSensorIoNode>& arLun) override;
  // A device's logical id is its device id.
  void __processLogicalId(VQCString const& acrDeviceId, VQCString& arLogicalId) override { arLogicalId = acrDeviceId; }
  bool __checkMultipathEntry(VQCString const&) override { return false; }
  virtual void __handleMultipath();

 private:
  void __findOrCreateLun(VQCString const& acrKey, VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor,
                         bool aFirstBuild, VQCPointer<VQCSensorIoNode>& arLun, bool& arCreated, bool& arReActivated);
  // The handler's pseudo device of the LUN id, empty when it has none.
  VQCString __pseudoDeviceOf(VQCString const& acrLunId);

  VQCPointer<VQCSensorMultipathHandler> mMultipathHandler;
  VQCMap<VQCString, bool> mChangedPseudoDevLuns;
};

#endif
