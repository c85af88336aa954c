// VQCSensorIoTreeBuilder: the base of the sensor's I/O tree builders. It owns
// what the sensor learns about the SAN before the tree is built: whether the
// HBA vendor library is present, the HBA API adapters that could be opened
// with their adapter and port attributes, each adapter's FCP target mapping
// and the targets' REPORT LUNS answers. It then walks that information into
// the I/O tree (first build) or the tree delta (every later build).
//
// Callers run gatherSanInfo, build and clearSanInfo in this order, one thread
// at a time: the start-up on the main thread, later the tree refresher, which
// holds the tree's refresh lock around build.
#ifndef VQ_SENSOR_SENSORIOTREEBUILDER_H
#define VQ_SENSOR_SENSORIOTREEBUILDER_H

#include <time.h>  // hbaapi.h uses struct tm without including it

#include <hbaapi.h>

#include <cstdint>
#include <map>
#include <utility>

#include "HbaapiAbs.h"
#include "LunMapping.h"
#include "Pointer.h"
#include "ScsiInquiry.h"
#include "ScsiIoHandler.h"
#include "SensorDataController.h"
#include "SensorIoNode.h"
#include "SensorIoPath.h"
#include "SensorIoTree.h"
#include "SensorIoTreeDelta.h"
#include "SensorLibzelProbe.h"
#include "SensorMultipathHandler.h"
#include "SensorScsiLunIdentifier.h"
#include "SensorTopologyHost.h"
#include "VQList.h"
#include "VQMap.h"
#include "VQString.h"

// The outside parts discovery works with, handed in by the system object.
// The SCSI I/O handler and inquiry object are required. Without a vendor
// library probe discovery goes on as if the library were missing; without a
// multipath handler the Linux builder makes the PowerPath one.
struct VQSSensorDiscoveryParts {
  VQCPointer<VQCScsiIoHandler> mScsiIoHandler;
  VQCPointer<VQCScsiInquiry> mScsiInquiry;
  VQCPointer<VQCSensorLibzelProbe> mLibzel;
  VQCPointer<VQCSensorMultipathHandler> mMultipathHandler;
};

class VQCSensorIoTreeBuilder {
 public:
  VQCSensorIoTreeBuilder(VQCSensorTopologyHost* apSystem, VQCPointer<VQCSensorDataController> const& acrController,
                         VQCPointer<VQCSensorIoTree> const& acrTree, VQCPointer<VQCSensorIoTreeDelta> const& acrDelta,
                         VQSSensorDiscoveryParts const& acrParts);
  // Closes the adapters and frees the HBA API library.
  virtual ~VQCSensorIoTreeBuilder();
  VQCSensorIoTreeBuilder(VQCSensorIoTreeBuilder const&) = delete;
  VQCSensorIoTreeBuilder& operator=(VQCSensorIoTreeBuilder const&) = delete;

  virtual void gatherSanInfo();
  virtual void build() = 0;
  // Releases the target mappings and the processed devices of this refresh.
  virtual void clearSanInfo();
  virtual void doLibzel();
  virtual void doHbaapi();

  // The old unique LUN id stored for the LUN id; VQCNotFoundEx "No Old
  // UniqueLunid for the Luid" (8) when there is none.
  VQCString const& getOldUniqueLunId(VQCString const& acrLunId) const;
  // The same without the exception: whether there is one, and then it in
  // arOldId (for every LUN descriptor an answer writes).
  bool findOldUniqueLunId(VQCString const& acrLunId, VQCString& arOldId) const;

  // What was gathered, for diagnostics and tests.
  VQCList<unsigned int> const& getAdapterHandles() const { return mAdapterHandles; }
  unsigned int numberOfTargetMappings() const { return mTargetMappingsV1.size(); }
  unsigned int numberOfProcessedDevices() const { return mProcessedDevices.size(); }
  unsigned int numberOfLunMappings() const { return mLunMappings.size(); }

  // The decimal text of the number.
  static VQCString ConvertInt2String(unsigned int acValue);

 protected:
  virtual void __processDeviceId(char const* acpOsDeviceName, VQCString& arDeviceId) = 0;
  virtual void __processLunInfo(VQCString const& acrDeviceId, std::uint64_t acFcpLun, VQCString const& acrUniqueLunId,
                                bool aFirstBuild, VQCPointer<VQCSensorIoNode>& arLun) = 0;
  virtual void __processLogicalId(VQCString const& acrDeviceId, VQCString& arLogicalId) = 0;
  virtual bool __checkMultipathEntry(VQCString const& acrEntry) = 0;

  // Walks every adapter's ports and mapping entries (first build: into the
  // tree, later: into the delta).
  void buildHbaapiTree(bool aFirstBuild);

  VQCSensorTopologyHost* mSystem;
  VQCPointer<VQCSensorDataController> mDataController;
  VQCPointer<VQCSensorIoTree> mTree;
  VQCPointer<VQCSensorIoTreeDelta> mTreeDelta;
  VQCPointer<VQCHbaapiAbs> mHbaapi;
  VQCPointer<VQCSensorLibzelProbe> mLibzel;
  VQCList<unsigned int> mAdapterHandles;
  VQCMap<unsigned int, HBA_ADAPTERATTRIBUTES*> mAdapterAttrs;
  VQCMap<unsigned int, HBA_PORTATTRIBUTES*> mPortAttrs;
  VQCMap<unsigned int, HBA_FCPTARGETMAPPING*> mTargetMappingsV1;
  VQCMap<VQCString, bool> mProcessedDevices;
  bool mProcessedLibzel;
  VQCLunMappings mLunMappings;
  VQCMap<VQCString, VQCString> mLunIdMap;
  // The first run lists and opens the adapters and the first build fills
  // the tree directly; both are told by what this builder has done, not by
  // whether the tree is empty (a first build that registered no port leaves
  // it empty, and must still not be repeated).
  bool mAdaptersListed;
  bool mTreeBuilt;
  // The entries of one port of an adapter, keyed by (handle, port index),
  // in the adapter mapping's layout (malloc'd); for the refresh, like the
  // adapter's mapping. An adapter whose ports cannot be asked has none, and
  // every one of its ports walks the adapter's mapping.
  std::map<std::pair<unsigned int, unsigned int>, HBA_FCPTARGETMAPPING*> mPortTargetMappings;

 private:
  // The old unique LUN id stored for the LUN id, or 0.
  VQCString const* __oldUniqueLunId(VQCString const& acrLunId) const;
  void __gatherHbaapiInfo(bool aFirstRun);
  void __openAdapters(VQCVector<VQCString>& arNames, unsigned int acCount);
  void __buildAdapterTree(unsigned int aHandle);
  void __updateAdapterTree(unsigned int aHandle) { __buildTargetMappingsV1(aHandle); }
  HBA_ADAPTERATTRIBUTES* __buildAdapterAttributes(unsigned int aHandle);
  void __buildPortAttributes(unsigned int aHandle, HBA_ADAPTERATTRIBUTES* apAttributes);
  void __buildTargetMappingsV1(unsigned int aHandle);
  void __buildPortTargetMappings(unsigned int aHandle);
  // The mapping the port walks: its own, else the adapter's.
  HBA_FCPTARGETMAPPING const* __portMapping(unsigned int aHandle, unsigned int aPort,
                                            HBA_FCPTARGETMAPPING const* apAdapterMapping) const;
  void closeHbaapi() noexcept;
  void __deleteAdapterAttributes(unsigned int aHandle) noexcept;
  void __deletePortAttributes(unsigned int aHandle) noexcept;
  void __deleteTargetMappings(unsigned int aHandle) noexcept;
  void __deletePortTargetMappings(unsigned int aHandle) noexcept;
  [[noreturn]] void __noAdapters(char const* acpLogText, char const* acpExceptionText);

  // The walk of the gathered information (first build: into the tree).
  void __processPhysInitiator(HBA_WWN const& acrNodeWwn, HBA_WWN const& acrPortWwn,
                              VQCPointer<VQCSensorIoNode>& arAdapter, VQCPointer<VQCSensorIoNode>& arInitiator,
                              bool aFirstBuild);
  void __processTargetMappings(VQCPointer<VQCSensorIoNode> const& acrAdapter,
                               VQCPointer<VQCSensorIoNode> const& acrInitiator, HBA_FCPTARGETMAPPING const& acrMapping,
                               std::uint32_t aBusNumber, bool aFirstBuild);
  void __processTargetInfo(HBA_WWN const& acrNodeWwn, HBA_WWN const& acrPortWwn, std::uint32_t aBusNumber,
                           std::uint32_t aTargetNumber, std::uint32_t aFcAddress, VQCPointer<VQCSensorIoNode>& arTarget,
                           bool aFirstBuild);
  void __processDeviceInfo(std::uint32_t aOsLun, std::uint64_t aFcpLun, char const* acpOsDeviceName,
                           VQCPointer<VQCSensorIoNode> const& acrAdapter,
                           VQCPointer<VQCSensorIoNode> const& acrInitiator,
                           VQCPointer<VQCSensorIoNode> const& acrTarget, std::uint32_t aTargetNumber,
                           std::uint32_t aBusNumber, bool aFirstBuild);
  void __processIoPathInfo(VQCPointer<VQCSensorIoNode> const& acrAdapter,
                           VQCPointer<VQCSensorIoNode> const& acrInitiator,
                           VQCPointer<VQCSensorIoNode> const& acrTarget, VQCPointer<VQCSensorIoNode> const& acrLun,
                           VQCString const& acrLogicalId, bool aFirstBuild, bool& arKeepDevice, std::uint32_t aOsLun,
                           std::uint32_t aLunNumber, std::uint32_t aTargetNumber, std::uint32_t aBusNumber);
  void __updateExistingPath(VQCPointer<VQCSensorIoPath>& arPath, bool aReActivated, VQCString const& acrLogicalId,
                            std::uint32_t aOsLun);
  void __getScsiUniqueLunId(VQCString const& acrDeviceId, VQCString& arUniqueLunId, VQCString& arOldUniqueLunId,
                            bool aFirstBuild);

  VQCSensorScsiLunIdentifier mLunIdentifier;
};

#endif
