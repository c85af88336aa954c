// VQCSensorDataManager: keeps the sensor's measurement data and topology
// together. It owns the data controller, the I/O tree, the tree delta and
// the Linux tree builder; it answers a regular GetData with the captured
// data of every I/O object the Collector is to hear about, and applies each
// refresh's delta to the tree.
//
// Locking: a GetData answer holds the data controller's lock and, inside it,
// the tree's lock for the whole walk, so that a refresh never changes the
// tree under it; a refresh holds the tree's refresh lock around build, the
// tree users' notification and handleDelta. The order is always the
// controller's lock before the tree's.
#ifndef VQ_SENSOR_SENSORDATAMANAGER_H
#define VQ_SENSOR_SENSORDATAMANAGER_H

#include <cstdint>

#include "NapManager.h"
#include "Pointer.h"
#include "SensorCapturedDataSource.h"
#include "SensorCapturedDataStream.h"
#include "SensorDataController.h"
#include "SensorIoTree.h"
#include "SensorIoTreeDelta.h"
#include "SensorLinuxIoTreeBuilder.h"
#include "SensorOldUniqueLunIdSource.h"
#include "SensorTopologyHost.h"

class VQCSensorDataManager : public VQCSensorCapturedDataSource, public VQCSensorOldUniqueLunIdSource {
 public:
  static constexpr std::uint32_t cControllerLimit = 0x800000;
  static constexpr std::uint32_t cUnitSize = 1200;

  // The message layer builds the end-of-data response; the parts go to the
  // tree builder.
  VQCSensorDataManager(VQCSensorTopologyHost* apSystem, VQCPointer<VQCNapManager> const& acrNapManager,
                       VQSSensorDiscoveryParts const& acrParts);
  ~VQCSensorDataManager() override;
  VQCSensorDataManager(VQCSensorDataManager const&) = delete;
  VQCSensorDataManager& operator=(VQCSensorDataManager const&) = delete;

  VQCPointer<VQCSensorIoTree>& getIoTree() { return mIoTree; }
  VQCPointer<VQCSensorDataController>& getDataController() { return mDataController; }
  VQCPointer<VQCSensorIoTreeDelta>& getIoTreeDelta() { return mIoTreeDelta; }
  VQCPointer<VQCSensorLinuxIoTreeBuilder>& getTreeBuilder() { return mTreeBuilder; }
  bool isDeltaEmpty() const { return mIoTreeDelta->isEmpty(); }

  // The tree builder's steps, in this order for every build.
  void gatherSanInfo() { mTreeBuilder->gatherSanInfo(); }
  void build() { mTreeBuilder->build(); }
  void clearSanInfo() { mTreeBuilder->clearSanInfo(); }

  // The old unique LUN id of the LUN id; VQCNotFoundEx "No Old UniqueLunid
  // for the Luid" (8) when there is none.
  VQCString getOldUniqueLunId(VQCString const& acrLunId) const { return mTreeBuilder->getOldUniqueLunId(acrLunId); }
  bool findOldUniqueLunId(VQCString const& acrLunId, VQCString& arOldId) const override {
    return mTreeBuilder->findOldUniqueLunId(acrLunId, arOldId);
  }

  // Appends the units of the initiators, then of the LUNs (multipath active)
  // or the I/O paths, then of the paths with dummy snapshots (multipath
  // active), then one end-of-data response; empties the data controller and
  // commits the delta.
  void getCapturedData(unsigned int acS1, unsigned int acE1, unsigned int acS2, unsigned int acE2,
                       unsigned char acMergeFlags, unsigned int acResponseMessageVersion,
                       unsigned int acCapturedDataVersion, unsigned int acRequestNo,
                       VQCPointer<VQCIpAddress> const& acrSensorAddress,
                       VQCList<VQCPointer<VQCBuffer> >& arResponses) override;

  // Applies the delta to the tree and clears it (nothing for an empty delta).
  // The caller holds the tree's refresh lock.
  void handleDelta();
  // Drops the tree's obsolete objects with their data.
  void commitDelta();
  void createSnapshots(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2, std::uint32_t aE2,
                       std::uint8_t aMergeFlag);
  void clearSnapshots();

 private:
  struct Window {
    std::uint32_t mS1, mE1, mS2, mE2;
    std::uint8_t mMerge;
  };
  void __encodeTree(Window const& acrWindow, VQCSensorCapturedDataStream& arA, VQCSensorCapturedDataStream& arB,
                    VQCSensorCapturedDataStream& arC);
  void __appendEndOfData(unsigned int acResponseMessageVersion, unsigned int acCapturedDataVersion,
                         unsigned int acRequestNo, VQCPointer<VQCIpAddress> const& acrSensorAddress,
                         VQCList<VQCPointer<VQCBuffer> >& arResponses);

  VQCSensorTopologyHost* mSystem;
  VQCPointer<VQCNapManager> mNapManager;
  VQCPointer<VQCSensorDataController> mDataController;
  VQCPointer<VQCSensorIoTree> mIoTree;
  VQCPointer<VQCSensorIoTreeDelta> mIoTreeDelta;
  VQCPointer<VQCSensorLinuxIoTreeBuilder> mTreeBuilder;
};

#endif
