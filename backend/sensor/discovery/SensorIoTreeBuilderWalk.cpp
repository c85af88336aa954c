// The tree builder's walk over the gathered SAN information: adapters and
// their ports become adapter and initiator nodes, mapping entries become
// targets, LUNs and I/O paths; the first build registers them in the tree,
// every later one records the differences in the tree delta.
#include <sys/stat.h>

#include <cstring>

#include "Clib.h"
#include "Log.h"
#include "SensorFcAdapter.h"
#include "SensorFcAdapterDescriptor.h"
#include "SensorFcInitiator.h"
#include "SensorFcInitiatorDescriptor.h"
#include "SensorFcTarget.h"
#include "SensorFcTargetDescriptor.h"
#include "SensorIoPathDescriptor.h"
#include "SensorIoTreeBuilder.h"
#include "SensorLogicalIoPath.h"
#include "SensorWorldWideName.h"

namespace {

char const* const cFile = "backend/sensor/SensorIoTreeBuilder";

// A world wide name whose eight bytes are all 0xff counts as transient; a single differing byte
// makes it an ordinary name.
bool sIsTransient(HBA_WWN const& acrWwn) {
  static unsigned char const cAllOnes[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  return std::memcmp(acrWwn.wwn, cAllOnes, sizeof cAllOnes) == 0;
}

// This text is half of the REPORT LUNS lookup key, so it has to equal what VQLunMappingKey gets
// for the same name.
VQCString sWwnText(HBA_WWN const& acrWwn) { return VQCSensorWorldWideName(acrWwn.wwn).getStringForm(); }

// OS LUN 3 with logical id X gives "3 : X". __updateExistingPath compares this text with the
// stored one, so a change of the format would show up as a change of every path's display name.
VQCString sDisplayName(std::uint32_t aOsLun, VQCString const& acrLogicalId) {
  VQCString lName = VQCSensorIoTreeBuilder::ConvertInt2String(aOsLun);
  lName += " : ";
  lName += acrLogicalId;
  return lName;
}

// The new object goes straight into its owning pointer, with the arguments forwarded to the
// constructor, so no raw pointer is left to release.
template <class T, class... A>
VQCPointer<T> sNew(A&&... aArgs) {
  return VQCPointer<T>(new (std::nothrow) T(std::forward<A>(aArgs)...), VQPST_Individual, VQPAT_New);
}

}  // namespace

// Needs the maps that gatherSanInfo fills. aFirstBuild is passed down the whole walk and decides
// at each node whether the tree or the delta is written.
void VQCSensorIoTreeBuilder::buildHbaapiTree(bool aFirstBuild) {
  VQ_TRACE("buildHbaapiTree", cFile, "Entered");
  for (unsigned int lHandle : mAdapterHandles) {
    char const* lpMissing = 0;
    // All three maps are checked before any is read, so an adapter with incomplete data is skipped
    // as a whole and the remaining ones are still walked.
    if (!mTargetMappingsV1.hasKey(lHandle)) {
      lpMissing = "Can't find object in mTargetMappingsV1 for corresponded adapter. SKIP IT!";
    } else if (!mAdapterAttrs.hasKey(lHandle)) {
      lpMissing = "Can't find object in mAdapterAttrs for corresponded adapter. SKIP IT!";
    } else if (!mPortAttrs.hasKey(lHandle)) {
      lpMissing = "Can't find object in mPortAttrs for corresponded adapter. SKIP IT!";
    }
    if (lpMissing != 0) {
      VQ_LOG(VQLL_Error, "-E-", "buildHbaapiTree", cFile, "%s", lpMissing);
      continue;
    }
    HBA_FCPTARGETMAPPING const* lpMapping = mTargetMappingsV1.get(lHandle);
    HBA_ADAPTERATTRIBUTES const* lpAttributes = mAdapterAttrs.get(lHandle);
    HBA_PORTATTRIBUTES const* lpPorts = mPortAttrs.get(lHandle);
    // Each port gets its own pair of adapter and initiator nodes, because the port name is part of
    // both descriptors.
    for (HBA_UINT32 lPort = 0; lPort < lpAttributes->NumberOfPorts; ++lPort) {
      VQCPointer<VQCSensorIoNode> lAdapter;
      VQCPointer<VQCSensorIoNode> lInitiator;
      try {
        // Both nodes are needed for every path below them, so a failed lookup or registration
        // gives up this port only and the loop goes on with the next.
        __processPhysInitiator(lpAttributes->NodeWWN, lpPorts[lPort].PortWWN, lAdapter, lInitiator, aFirstBuild);
      } catch (VQCNotFoundEx const& lEx) {
        VQ_LOG(VQLL_Error, "-E-", "buildHbaapiTree", cFile,
               "processPhysInitiator failed on port %d with VQCNotFoundEx exception %s. SKIP PORT!",
               static_cast<int>(lPort), lEx.what());
        continue;
      } catch (VQCExistsEx const& lEx) {
        VQ_LOG(VQLL_Error, "-E-", "buildHbaapiTree", cFile,
               "processPhysInitiator failed on port %d with VQCExistsEx exception %s. SKIP PORT!",
               static_cast<int>(lPort), lEx.what());
        continue;
      }
      // A port without a mapping of its own walks the adapter's. Several ports may then see the
      // same entries, and a device stays with the first port that gets it into mProcessedDevices.
      HBA_FCPTARGETMAPPING const* lpPortMapping = __portMapping(lHandle, lPort, lpMapping);
      if (lpPortMapping->NumberOfEntries == 0) {
        VQ_LOG(VQLL_Info, "-I-", "buildHbaapiTree", cFile, "No target mappings for port");
      } else {
        // The zero is the bus number used for the path descriptors. Target descriptors take theirs
        // from the mapping entry instead.
        __processTargetMappings(lAdapter, lInitiator, *lpPortMapping, 0, aFirstBuild);
      }
    }
  }
  VQ_TRACE("buildHbaapiTree", cFile, "Left");
}

void VQCSensorIoTreeBuilder::__processPhysInitiator(HBA_WWN const& acrNodeWwn, HBA_WWN const& acrPortWwn,
                                                    VQCPointer<VQCSensorIoNode>& arAdapter,
                                                    VQCPointer<VQCSensorIoNode>& arInitiator, bool aFirstBuild) {
  if (aFirstBuild) {
    VQCPointer<VQCSensorIoNode> lAdapter =
        sNew<VQCSensorFcAdapter>(mDataController, acrNodeWwn.wwn, acrPortWwn.wwn, 0u);
    VQCPointer<VQCSensorIoNode> lInitiator =
        sNew<VQCSensorFcInitiator>(mDataController, acrNodeWwn.wwn, acrPortWwn.wwn, std::uint8_t(1), std::uint8_t(1));
    // Registration comes before the output pointers are set, so after an exception the caller does
    // not hold nodes that the tree has not accepted.
    mTree->registerPhysFcInitiator(lAdapter, lInitiator);
    arAdapter = lAdapter;
    arInitiator = lInitiator;
    VQ_LOG(VQLL_Notice, "-N-", "__processPhysInitiator", cFile, "Discovered Physical Initiator <%s>",
           lInitiator->getStringForm().get());
    return;
  }
  // A later build creates no adapter or initiator. The descriptors serve only to form the keys
  // under which the first build's nodes are looked up.
  VQCSensorFcAdapterDescriptor lAdapterDescriptor(acrNodeWwn.wwn, acrPortWwn.wwn, 0);
  VQCSensorFcInitiatorDescriptor lInitiatorDescriptor(acrNodeWwn.wwn, acrPortWwn.wwn);
  arAdapter = mTree->getFcAdapter(lAdapterDescriptor.getStringForm());
  arInitiator = mTree->getFcInitiator(lInitiatorDescriptor.getStringForm());
}

void VQCSensorIoTreeBuilder::__processTargetMappings(VQCPointer<VQCSensorIoNode> const& acrAdapter,
                                                     VQCPointer<VQCSensorIoNode> const& acrInitiator,
                                                     HBA_FCPTARGETMAPPING const& acrMapping, std::uint32_t aBusNumber,
                                                     bool aFirstBuild) {
  VQCPointer<VQCSensorFcAdapter> lAdapter(acrAdapter);
  VQCString const& lrAdapterNode = lAdapter->getNodeName()->getStringForm();
  for (HBA_UINT32 lIndex = 0; lIndex < acrMapping.NumberOfEntries; ++lIndex) {
    HBA_FCPSCSIENTRY const& lrEntry = acrMapping.entry[lIndex];
    // One transient name, node or port, is enough to drop the entry, before any target node is
    // made from it.
    if (sIsTransient(lrEntry.FcpId.NodeWWN) || sIsTransient(lrEntry.FcpId.PortWWN)) {
      VQ_LOG(VQLL_Notice, "-N-", "__processTargetMappings", cFile, "Ignoring Transient Target Node/Port Name");
      continue;
    }
    // The key has the form of VQLunMappingKey: target port first, then adapter node. Any
    // difference would make the lookup miss and quietly switch the filter below off.
    VQCString lKey = sWwnText(lrEntry.FcpId.PortWWN);
    lKey += lrAdapterNode;
    VQ_LOG(VQLL_Trace, "-T-", "__processTargetMappings", cFile, "String form checked in lunmapping = %s\n", lKey.get());
    VQCLunMappings::iterator lMapping = mLunMappings.find(lKey);
    // The filter works only with a stored answer. If the answer lists LUNs 0 and 1, an entry with
    // OS LUN 2 is skipped; if no answer is stored for the target port, the same entry goes on.
    if (lMapping != mLunMappings.end() && !lMapping->second->hasLun(lrEntry.ScsiId.ScsiOSLun)) {
      VQ_LOG(VQLL_Trace, "-T-", "__processTargetMappings", cFile, "Skipping lpEntry->ScsiId.ScsiOSLun# %u",
             static_cast<unsigned int>(lrEntry.ScsiId.ScsiOSLun));
      continue;
    }
    VQCPointer<VQCSensorIoNode> lTarget;
    // The target is handled before the device name is looked at, so a target port whose entries
    // carry no device name still gets its node.
    __processTargetInfo(lrEntry.FcpId.NodeWWN, lrEntry.FcpId.PortWWN, lrEntry.ScsiId.ScsiBusNumber,
                        lrEntry.ScsiId.ScsiTargetNumber, lrEntry.FcpId.FcId, lTarget, aFirstBuild);
    // The OS device name is a fixed array; a name that fills it is cut.
    char lDevice[sizeof lrEntry.ScsiId.OSDeviceName + 1];
    std::memcpy(lDevice, lrEntry.ScsiId.OSDeviceName, sizeof lrEntry.ScsiId.OSDeviceName);
    // The buffer is one byte longer than the array, so there is room for the terminator even when
    // the name fills the array completely.
    lDevice[sizeof lrEntry.ScsiId.OSDeviceName] = 0;
    if (lDevice[0] != 0) {
      __processDeviceInfo(lrEntry.ScsiId.ScsiOSLun, lrEntry.FcpId.FcpLun, lDevice, acrAdapter, acrInitiator, lTarget,
                          lrEntry.ScsiId.ScsiTargetNumber, aBusNumber, aFirstBuild);
    }
  }
}

// Finds or creates the target of one entry. A target with several LUNs comes here once per entry,
// so the lookups go from the active tree through the obsolete targets to the delta, and a new node
// is made only when all of them miss.
void VQCSensorIoTreeBuilder::__processTargetInfo(HBA_WWN const& acrNodeWwn, HBA_WWN const& acrPortWwn,
                                                 std::uint32_t aBusNumber, std::uint32_t aTargetNumber,
                                                 std::uint32_t aFcAddress, VQCPointer<VQCSensorIoNode>& arTarget,
                                                 bool aFirstBuild) {
  VQCPointer<VQCSensorIoNodeDescriptor> lDescriptor =
      sNew<VQCSensorFcTargetDescriptor>(acrNodeWwn.wwn, acrPortWwn.wwn, aBusNumber, aTargetNumber, aFcAddress);
  VQCString const& lrKey = lDescriptor->getStringForm();
  if (mTree->hasFcTarget(lrKey)) {
    arTarget = mTree->getFcTarget(lrKey);
    // On a later build the delta is told that the known target was seen again; on the first build
    // there is no state to compare with.
    if (!aFirstBuild) mTreeDelta->handleActiveFcTarget(arTarget);
    return;
  }
  // On the first build this step is passed over, so a target that is not active in the tree is
  // created.
  if (!aFirstBuild && mTree->hasObsoleteFcTarget(lrKey)) {
    arTarget = mTree->getObsoleteFcTarget(lrKey);
    mTreeDelta->handleReActiveFcTarget(arTarget);
    VQ_LOG(VQLL_Notice, "-N-", "__processTargetInfo", cFile, "Target <%s> : Inactive -> Active",
           arTarget->getStringForm().get());
    return;
  }
  // A target found earlier in the same later build is so far only in the delta. Without this
  // lookup its second LUN would create a second node for the same port.
  if (!aFirstBuild && mTreeDelta->hasNewFcTarget(lrKey)) {
    arTarget = mTreeDelta->getNewFcTarget(lrKey);
    return;
  }
  VQCPointer<VQCSensorFcTarget> lTarget = sNew<VQCSensorFcTarget>(mDataController, lDescriptor);
  arTarget = lTarget;
  // The first build writes to the tree directly. Later the tree is left alone and the addition is
  // recorded in the delta.
  if (aFirstBuild) {
    mTree->addFcTarget(lTarget);
  } else {
    mTreeDelta->addFcTarget(arTarget);
  }
  VQ_LOG(VQLL_Notice, "-N-", "__processTargetInfo", cFile, "Discovered New Target Port <%s>",
         arTarget->getStringForm().get());
}

// Hands over mLunIdMap, the map that getOldUniqueLunId and findOldUniqueLunId search.
void VQCSensorIoTreeBuilder::__getScsiUniqueLunId(VQCString const& acrDeviceId, VQCString& arUniqueLunId,
                                                  VQCString& arOldUniqueLunId, bool aFirstBuild) {
  mLunIdentifier.getScsiUniqueLunId(acrDeviceId, arUniqueLunId, arOldUniqueLunId, aFirstBuild, mLunIdMap);
}

// Takes one device through a chain of checks: device id, repeat, existence, unique LUN id, logical
// id. A failure handled here logs the device and leaves before a LUN or path is touched; the
// target handled by the caller stays.
void VQCSensorIoTreeBuilder::__processDeviceInfo(std::uint32_t aOsLun, std::uint64_t aFcpLun,
                                                 char const* acpOsDeviceName,
                                                 VQCPointer<VQCSensorIoNode> const& acrAdapter,
                                                 VQCPointer<VQCSensorIoNode> const& acrInitiator,
                                                 VQCPointer<VQCSensorIoNode> const& acrTarget,
                                                 std::uint32_t aTargetNumber, std::uint32_t aBusNumber,
                                                 bool aFirstBuild) {
  VQCString lDeviceId;
  try {
    __processDeviceId(acpOsDeviceName, lDeviceId);
  } catch (VQCNotSupportedEx const&) {
    VQ_LOG(VQLL_Info, "-I-", "__processDeviceInfo", cFile, "Device %s not supported", acpOsDeviceName);
    return;
  }
  // Devices enter this map only at the end of this method, so one that failed a check earlier in
  // the walk is tried again when another entry names it.
  if (mProcessedDevices.hasKey(lDeviceId)) {
    VQ_LOG(VQLL_Warning, "-W-", "__processDeviceInfo", cFile, "Device ID <%s> Repeats.. Ignored", lDeviceId.get());
    return;
  }
  try {
    struct stat lStatus;
    // Only the success of the call matters, the status is not read. It comes before the LUN
    // identification so that a device id without a file ends here.
    ClibStat(lDeviceId.get(), &lStatus);
  } catch (VQCClibStatFailedEx const&) {
    VQ_LOG(VQLL_Warning, "-W-", "__processDeviceInfo", cFile, "Device ID <%s> doesn't exist", lDeviceId.get());
    return;
  }
  VQCString lUniqueLunId;
  VQCString lOldUniqueLunId;
  try {
    // The unique id names the LUN, so a device without one is ignored rather than entered under an
    // incomplete key.
    __getScsiUniqueLunId(lDeviceId, lUniqueLunId, lOldUniqueLunId, aFirstBuild);
  } catch (VQCNotFoundEx const&) {
    VQ_LOG(VQLL_Warning, "-W-", "__processDeviceInfo", cFile, "Ignoring Device %s, Failed getting Unique LUN ID",
           acpOsDeviceName);
    return;
  }
  VQCString lLogicalId;
  try {
    __processLogicalId(lDeviceId, lLogicalId);
  } catch (VQCNotFoundEx const&) {
    VQ_LOG(VQLL_Warning, "-W-", "__processDeviceInfo", cFile, "Ignoring Device %s, Failed getting logical ID",
           lDeviceId.get());
    return;
  }
  VQCPointer<VQCSensorIoNode> lLun;
  // The LUN comes before the path because the path descriptor is built from the LUN's descriptor,
  // and a new path is registered under this LUN.
  __processLunInfo(lDeviceId, aFcpLun, lUniqueLunId, aFirstBuild, lLun);
  // The shift drops the lowest byte and the cast keeps the 32 bits above it: 0x0500 gives 5. Only
  // the path uses this number; the LUN node gets the unshifted value.
  std::uint32_t const lLunNumber = static_cast<std::uint32_t>(aFcpLun >> 8);
  bool lKeepDevice = false;
  __processIoPathInfo(acrAdapter, acrInitiator, acrTarget, lLun, lLogicalId, aFirstBuild, lKeepDevice, aOsLun,
                      lLunNumber, aTargetNumber, aBusNumber);
  // The path step decides whether the device is done. If it is not marked, a later entry with the
  // same device id is processed in full again.
  if (lKeepDevice) mProcessedDevices.set(lDeviceId, true);
}

void VQCSensorIoTreeBuilder::__processIoPathInfo(VQCPointer<VQCSensorIoNode> const& acrAdapter,
                                                 VQCPointer<VQCSensorIoNode> const& acrInitiator,
                                                 VQCPointer<VQCSensorIoNode> const& acrTarget,
                                                 VQCPointer<VQCSensorIoNode> const& acrLun,
                                                 VQCString const& acrLogicalId, bool aFirstBuild, bool& arKeepDevice,
                                                 std::uint32_t aOsLun, std::uint32_t aLunNumber,
                                                 std::uint32_t aTargetNumber, std::uint32_t aBusNumber) {
  // The path key comes from the four node descriptors together with bus, target and LUN number, so
  // the same LUN seen through another port is a different path.
  VQCPointer<VQCSensorIoPathDescriptor> lDescriptor = sNew<VQCSensorIoPathDescriptor>(
      acrAdapter->getDescriptor(), acrInitiator->getDescriptor(), acrTarget->getDescriptor(), acrLun->getDescriptor(),
      aBusNumber, aTargetNumber, aLunNumber);
  VQ_LOG(VQLL_Notice, "-N-", "__processIoPathInfo", cFile, "Named Path %d| %d| %d", static_cast<int>(aBusNumber),
         static_cast<int>(aTargetNumber), static_cast<int>(aLunNumber));
  // The device counts as processed unless one of two cases below resets this: a path already new
  // in the delta, or a first build that meets a known path with another logical id.
  arKeepDevice = true;
  VQCString const& lrKey = lDescriptor->getStringForm();
  VQCPointer<VQCSensorIoPath> lPath;
  bool lReActivated = false;
  if (mTree->hasIoPath(lrKey)) {
    lPath = mTree->getIoPath(lrKey);
  } else if (mTree->hasObsoleteIoPath(lrKey)) {
    // Obsolete paths are looked up on the first build as well, unlike obsolete targets, but only a
    // later build acts on the re-activation.
    lPath = mTree->getObsoleteIoPath(lrKey);
    lReActivated = true;
  } else if (!aFirstBuild && mTreeDelta->hasNewIoPath(lrKey)) {
    // An earlier entry of this build has already recorded the path as new, so nothing is added and
    // the device stays unmarked.
    arKeepDevice = false;
    return;
  } else {
    VQCString lDisplayName = sDisplayName(aOsLun, acrLogicalId);
    VQCPointer<VQCSensorIoPath> lNew = sNew<VQCSensorLogicalIoPath>(mDataController, lDescriptor, acrLogicalId);
    // The LUN is handed over along with the path, to the tree on the first build and to the delta
    // on later ones.
    if (aFirstBuild) {
      mTree->registerScsiLunIoPath(acrLun, lNew);
    } else {
      mTreeDelta->registerScsiLunIoPath(acrLun, lNew);
    }
    VQ_LOG(VQLL_Notice, "-N-", "__processIoPathInfo", cFile,
           "Discovered New Named I/O Path <%s>, Logical Id <%s> ScsiOsLun <%s>", lNew->getStringForm().get(),
           acrLogicalId.get(), lDisplayName.get());
    // Set on the new path itself in both cases; a later build compares its own text with this one.
    lNew->setLunDisplayName(lDisplayName);
    return;
  }
  // The reference form of dynamic_cast throws std::bad_cast when the path is of another class, so
  // no null test follows.
  VQCSensorLogicalIoPath& lrLogical = dynamic_cast<VQCSensorLogicalIoPath&>(*lPath);
  // The unnamed test comes first, so getDeviceName is not called on a path without a name.
  bool const lChanged = lrLogical.isUnnamed() || lrLogical.getDeviceName() != acrLogicalId;
  if (aFirstBuild) {
    // On a first build, a known path means that another entry led to the same key. The path keeps
    // its logical id, and a device with a different one is not marked as processed.
    if (lChanged) arKeepDevice = false;
    return;
  }
  __updateExistingPath(lPath, lReActivated, acrLogicalId, aOsLun);
}

// A path met again on a later build: a changed logical id, the state
// (active or re-activated) and a changed LUN display name go to the delta;
// a re-activated path takes its new names at once.
void VQCSensorIoTreeBuilder::__updateExistingPath(VQCPointer<VQCSensorIoPath>& arPath, bool aReActivated,
                                                  VQCString const& acrLogicalId, std::uint32_t aOsLun) {
  // Exactly one of three delta calls reports the state: re-activated, logical id changed, or
  // plainly active. A changed display name is handled separately afterwards.
  VQCSensorLogicalIoPath& lrLogical = dynamic_cast<VQCSensorLogicalIoPath&>(*arPath);
  char const* const lpPath = arPath->getStringForm().get();
  if (lrLogical.isUnnamed() || lrLogical.getDeviceName() != acrLogicalId) {
    VQCString lOld = lrLogical.isUnnamed() ? VQCString("") : lrLogical.getDeviceName();
    VQ_LOG(VQLL_Notice, "-N-", "__processIoPathInfo", cFile, "I/O Path <%s> : Logical ID Changed : %s -> %s", lpPath,
           lOld.get(), acrLogicalId.get());
    if (aReActivated) {
      // The new id is set before the path is handed to the delta, so the delta receives it under
      // its current name.
      lrLogical.setDeviceName(acrLogicalId);
      mTreeDelta->handleReActiveIoPath(arPath);
      VQ_LOG(VQLL_Notice, "-N-", "__processIoPathInfo", cFile, "I/O Path <%s> : Inactive -> Active", lpPath);
    } else {
      // An active path keeps its old logical id here; the new one travels with the delta entry.
      // This call takes the place of handleActiveIoPath.
      mTreeDelta->handleChgLogicalPath(arPath, acrLogicalId);
    }
  } else if (aReActivated) {
    mTreeDelta->handleReActiveIoPath(arPath);
    VQ_LOG(VQLL_Notice, "-N-", "__processIoPathInfo", cFile, "I/O Path <%s> : Inactive -> Active", lpPath);
  } else {
    mTreeDelta->handleActiveIoPath(arPath);
  }
  // The text holds both the OS LUN and the logical id, so a change of either is noticed. If only
  // the OS LUN moves from 3 to 4, "3 : X" becomes "4 : X" although the path was reported as
  // plainly active above.
  VQCString lDisplayName = sDisplayName(aOsLun, acrLogicalId);
  if (lDisplayName != arPath->getLunDisplayName()) {
    VQ_LOG(VQLL_Notice, "-N-", "__processIoPathInfo", cFile, "I/O Path <%s> : LunDisplayName change from %s -> %s",
           lpPath, arPath->getLunDisplayName().get(), lDisplayName.get());
    if (aReActivated) {
      arPath->setLunDisplayName(lDisplayName);
    } else {
      // As with the logical id, the active path is not altered here; its new display name is only
      // recorded in the delta.
      mTreeDelta->handleChgScsiOsLun(arPath, lDisplayName);
    }
  }
}
