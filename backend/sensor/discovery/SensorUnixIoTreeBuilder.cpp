// A whole tree build with multipath handling, and the SCSI LUN nodes.
#include "SensorUnixIoTreeBuilder.h"

#include "Log.h"
#include "SensorScsiLun.h"
#include "SensorScsiLunDescriptor.h"

namespace {

// Runs a complete tree build and keeps the LUN nodes in step with it. The first build puts new
// LUNs straight into the tree; later builds compare against that tree and record additions,
// changes, reactivations and deletions in the delta. Multipath state is sensed before the walk
// because LUN handling asks the handler whether it is active and which pseudo device belongs to a
// LUN id.
char const* const cFile = "backend/sensor/SensorUnixIoTreeBuilder";

}  // namespace

VQCSensorUnixIoTreeBuilder::VQCSensorUnixIoTreeBuilder(VQCSensorTopologyHost* apSystem,
                                                       VQCPointer<VQCSensorDataController> const& acrController,
                                                       VQCPointer<VQCSensorIoTree> const& acrTree,
                                                       VQCPointer<VQCSensorIoTreeDelta> const& acrDelta,
                                                       VQSSensorDiscoveryParts const& acrParts,
                                                       VQCPointer<VQCSensorMultipathHandler> const& acrHandler)
    : VQCSensorIoTreeBuilder(apSystem, acrController, acrTree, acrDelta, acrParts), mMultipathHandler(acrHandler) {}

void VQCSensorUnixIoTreeBuilder::__handleMultipath() {
  VQ_TRACE("__handleMultipath", cFile, "Entered");
  mMultipathHandler->sense(0);
  mSystem->setMultipathActive(mMultipathHandler->isActive());
  VQ_TRACE("__handleMultipath", cFile, "Left");
}

// The order matters on a rebuild: existing nodes are marked transient before the walk, and
// deletions are derived from the marks after it.
void VQCSensorUnixIoTreeBuilder::build() {
  VQ_TRACE("build", cFile, "Entered");
  __handleMultipath();
  bool const lFirst = !mTreeBuilt;
  if (!lFirst) mTreeDelta->markTransient(mTree);
  buildHbaapiTree(lFirst);
  // Both maps serve a single build. Left filled, the second would suppress a pseudo-device change
  // in the next build.
  mLunMappings.clear();
  mChangedPseudoDevLuns.clear();
  if (!lFirst) mTreeDelta->deriveDeleted();
  // Set last, so a build that ends in an exception does not count, and the next one after a failed
  // first build is again a first build.
  mTreeBuilt = true;
  VQ_TRACE("build", cFile, "Left");
}

// Turns a missing mapping into an empty name, so losing a pseudo device compares as an ordinary
// name change.
VQCString VQCSensorUnixIoTreeBuilder::__pseudoDeviceOf(VQCString const& acrLunId) {
  try {
    return mMultipathHandler->getPseudoDevice(acrLunId);
  } catch (VQCNotFoundEx const&) {
    return VQCString("");
  }
}

// Looks among active, then obsolete, then newly found LUNs before creating one. The two flags are
// only ever set to true, so the caller must pass them in as false.
void VQCSensorUnixIoTreeBuilder::__findOrCreateLun(VQCString const& acrKey,
                                                   VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor,
                                                   bool aFirstBuild, VQCPointer<VQCSensorIoNode>& arLun,
                                                   bool& arCreated, bool& arReActivated) {
  if (mTree->hasScsiLun(acrKey)) {
    arLun = mTree->getScsiLun(acrKey);
    return;
  }
  if (mTree->hasObsoleteScsiLun(acrKey)) {
    arLun = mTree->getObsoleteScsiLun(acrKey);
    arReActivated = true;
    return;
  }
  // A LUN met again in the same rebuild is not in the tree yet, only in the delta. Without this
  // lookup it would be created twice.
  if (!aFirstBuild && mTreeDelta->hasNewScsiLun(acrKey)) {
    arLun = mTreeDelta->getNewScsiLun(acrKey);
    return;
  }
  VQCPointer<VQCSensorScsiLun> lLun(new (std::nothrow) VQCSensorScsiLun(mDataController, acrDescriptor),
                                    VQPST_Individual, VQPAT_New);
  arLun = lLun;
  arCreated = true;
  if (aFirstBuild) {
    mTree->addScsiLun(lLun);
  } else {
    mTreeDelta->addScsiLun(arLun);
  }
  if (!mMultipathHandler->isActive()) {
    VQ_LOG(VQLL_Notice, "-N-", "__processLunInfo", cFile, "Discovered New LUN <%s>", lLun->getStringForm().get());
    return;
  }
  try {
    lLun->setPseudoDevName(mMultipathHandler->getPseudoDevice(lLun->getLunId()));
  } catch (VQCNotFoundEx const&) {
    VQ_LOG(VQLL_Warning, "-W-", "__processLunInfo", cFile,
           "Pseudo Dev for LUNID <%s> is not found! Pseudo precursor is '%s'", lLun->getLunId().get(),
           lLun->getLunId().get());
    // An empty name is what __pseudoDeviceOf returns for a missing mapping, so a later build sees
    // no change until a mapping appears.
    lLun->setPseudoDevName(VQCString(""));
  }
  VQ_LOG(VQLL_Notice, "-N-", "__processLunInfo", cFile, "Discovered New LUN <%s>, Pseudo Dev <%s>",
         lLun->getStringForm().get(), lLun->getPseudoDevName().get());
}

void VQCSensorUnixIoTreeBuilder::__processLunInfo(VQCString const&, std::uint64_t acFcpLun,
                                                  VQCString const& acrUniqueLunId, bool aFirstBuild,
                                                  VQCPointer<VQCSensorIoNode>& arLun) {
  VQ_TRACE("__processLunInfo", cFile, "Entered");
  VQCPointer<VQCSensorIoNodeDescriptor> lDescriptor(
      new (std::nothrow) VQCSensorScsiLunDescriptor(acFcpLun, acrUniqueLunId), VQPST_Individual, VQPAT_New);
  bool lCreated = false;
  bool lReActivated = false;
  __findOrCreateLun(lDescriptor->getStringForm(), lDescriptor, aFirstBuild, arLun, lCreated, lReActivated);
  // A first build has nothing to compare with, and a LUN just created already has its name and its
  // delta entry.
  if (aFirstBuild || lCreated) {
    VQ_TRACE("__processLunInfo", cFile, "Left");
    return;
  }
  VQCPointer<VQCSensorScsiLun> lLun(arLun);
  if (mMultipathHandler->isActive()) {
    VQCString lNew = __pseudoDeviceOf(lLun->getLunId());
    if (lNew != lLun->getPseudoDevName()) {
      VQCString const& lrKey = lLun->getStringForm();
      // One LUN can be processed several times in a build, so the key is remembered and its change
      // is reported once. For example, "" -> "/dev/emcpowera" is passed on at the first visit and
      // skipped at the second.
      if (!mChangedPseudoDevLuns.hasKey(lrKey)) {
        VQ_LOG(VQLL_Notice, "-N-", "__processLunInfo", cFile, "LUN <%s> : Pseudo Dev Change - <%s> -> <%s>",
               lrKey.get(), lLun->getPseudoDevName().get(), lNew.get());
        if (lReActivated) {
          // A reactivated LUN takes the new name directly and then continues to
          // handleReActiveScsiLun, so the delta gets a reactivation and no separate name change.
          lLun->setPseudoDevName(lNew);
        } else {
          mTreeDelta->handleChgPseudoDev(arLun, lNew);
        }
        mChangedPseudoDevLuns.set(lrKey, true);
      }
      // For a LUN that was not reactivated, the name change takes the place of the
      // handleActiveScsiLun call, also on repeat visits.
      if (!lReActivated) {
        VQ_TRACE("__processLunInfo", cFile, "Left");
        return;
      }
    }
  }
  if (lReActivated) {
    mTreeDelta->handleReActiveScsiLun(arLun);
    VQ_LOG(VQLL_Notice, "-N-", "__processLunInfo", cFile, "LUN <%s> : Inactive -> Active", lLun->getStringForm().get());
  } else {
    mTreeDelta->handleActiveScsiLun(arLun);
  }
  VQ_TRACE("__processLunInfo", cFile, "Left");
}
