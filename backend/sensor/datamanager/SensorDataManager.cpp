// The data manager: construction, the GetData answer, and applying and
// committing a refresh's delta.
#include "SensorDataManager.h"

#include "DateTime.h"
#include "Log.h"
#include "NapStream.h"
#include "NapTypes.h"
#include "SensorIoObjectWriter.h"

namespace {

char const* const cFile = "backend/sensor/SensorDataManager";
constexpr unsigned int cEndOfDataStreamSize = 1024;

template <class T>
VQCPointer<T> sNew(T* apObject) {
  // The pointer takes the object over, so apObject must come straight from new and have no other
  // owner.
  return VQCPointer<T>(apObject, VQPST_Individual, VQPAT_New);
}

// Holds a lock for a scope.
template <class L>
class Hold {
 public:
  explicit Hold(L& arLock) : mrLock(arLock) { mrLock.lock(); }
  ~Hold() { mrLock.unlock(); }
  // A copy would unlock the same lock a second time.
  Hold(Hold const&) = delete;
  Hold& operator=(Hold const&) = delete;

 private:
  L& mrLock;
};

// The LUN test of the multipath answer: a pseudo device that is not empty.
bool sHasPseudoDevice(VQCPointer<VQCSensorIoNode> const& acrLun) {
  // The cast to a reference throws std::bad_cast for a node that is not a LUN, so pass nodes from
  // the tree's LUN maps.
  VQCSensorScsiLun const& lrLun = dynamic_cast<VQCSensorScsiLun const&>(*acrLun);
  return lrLun.hasPseudoDevName() && !lrLun.getPseudoDevName().isEmpty();
}

VQCString const& sLunId(VQCPointer<VQCSensorIoNode> const& acrLun) {
  return dynamic_cast<VQCSensorScsiLun const&>(*acrLun).getLunId();
}

// Warns once when a snapshot found records outside its window while the
// Collector gave a second window, which means the clocks disagree.
void sTimeSyncCheck(std::uint32_t aS2, std::uint32_t aE2) {
  // A merge shows that some records did fall inside a window, so there is nothing to warn about.
  if (gSnapshotMerged || !gSnapshotOutOfWindow) return;
  if (aS2 != 0 && aE2 != 0)
    VQ_LOG(VQLL_Notice, "-N-", "getCapturedData", cFile, " !!! SENSOR AND COLLECTOR UTC TIME IS NOT SYNCRONIZED !!! ");
  gSnapshotMerged = false;
  gSnapshotOutOfWindow = false;
}

}  // namespace

// The tree builder is given the controller, the tree and the delta, so those members must be
// declared before mTreeBuilder: members are initialised in the order of their declaration, not of
// this list.
VQCSensorDataManager::VQCSensorDataManager(VQCSensorTopologyHost* apSystem,
                                           VQCPointer<VQCNapManager> const& acrNapManager,
                                           VQSSensorDiscoveryParts const& acrParts)
    : mSystem(apSystem),
      mNapManager(acrNapManager),
      mDataController(sNew(new (std::nothrow) VQCSensorDataController(cControllerLimit))),
      mIoTree(sNew(new (std::nothrow) VQCSensorIoTree)),
      mIoTreeDelta(sNew(new (std::nothrow) VQCSensorIoTreeDelta)),
      mTreeBuilder(sNew(new (std::nothrow)
                            VQCSensorLinuxIoTreeBuilder(mSystem, mDataController, mIoTree, mIoTreeDelta, acrParts))) {}

VQCSensorDataManager::~VQCSensorDataManager() {}

// A visit of one node or path: take its snapshots, write it, clear them,
// also when the write fails. With a text, a VQCNotFoundEx of the write is
// logged with it and the answer goes on.
template <class P>
static void sVisit(P const& acrObject, VQCSensorCapturedDataStream& arStream, std::uint32_t const (&acrWindow)[4],
                   std::uint8_t aMerge, bool aDummy, char const* acpText) {
  // Nodes and paths are both data contexts, so one template serves either. The window array is
  // ordered first start, first end, second start, second end.
  VQCSensorIoDataContext& lrContext = *acrObject;
  try {
    // A dummy visit gives each dataset a filler record and leaves its real records where they are.
    if (aDummy) {
      lrContext.createDummySnapshots(acrWindow[0], acrWindow[1], acrWindow[2], acrWindow[3], aMerge);
    } else {
      lrContext.createSnapshots(acrWindow[0], acrWindow[1], acrWindow[2], acrWindow[3], aMerge);
    }
    if (acpText == 0) {
      arStream << acrObject;
    } else {
      // Nothing but VQCNotFoundEx is caught here, and the walk then goes on with the next object.
      // Other exceptions, and this one when there is no text, reach the outer handler and end the
      // answer.
      try {
        arStream << acrObject;
      } catch (VQCNotFoundEx const&) {
        VQ_LOG(VQLL_Notice, "-N-", "getCapturedData", cFile, "%s", acpText);
      }
    }
  } catch (...) {
    // Without this the datasets would keep their snapshots, and the next createSnapshots on them
    // would throw VQCExistsEx. Records already moved into the snapshot are lost with it.
    lrContext.clearSnapshots();
    throw;
  }
  lrContext.clearSnapshots();
}

// Writes the initiators to arA. Without multipath the I/O paths go to arB and arC gets nothing;
// with it the LUNs go to arB and fillers for the paths to arC. The caller must hold the tree's
// lock, as the iterators run straight over the tree's maps.
void VQCSensorDataManager::__encodeTree(Window const& acrWindow, VQCSensorCapturedDataStream& arA,
                                        VQCSensorCapturedDataStream& arB, VQCSensorCapturedDataStream& arC) {
  std::uint32_t const lWindow[4] = {acrWindow.mS1, acrWindow.mE1, acrWindow.mS2, acrWindow.mE2};
  std::uint8_t const lMerge = acrWindow.mMerge;
  VQCSensorIoTree& lrTree = *mIoTree;
  typedef VQCSensorIoTree::NodeMap::iterator NodeIt;
  typedef VQCSensorIoTree::PathMap::iterator PathIt;
  for (NodeIt lIt = lrTree.beginFcInitiators(); lIt != lrTree.endFcInitiators(); ++lIt)
    sVisit(lIt->second, arA, lWindow, lMerge, false, 0);
  // Each part that is written ends with this mark, also when no object was visited.
  arA << gcEndContextVector;
  if (mSystem->isMultipathActive()) {
    arB.setMultipathActive();
    // LUNs without a pseudo device are left out of the multipath answer.
    auto lVisitLuns = [&](NodeIt aBegin, NodeIt aEnd, char const* acpText) {
      for (NodeIt lIt = aBegin; lIt != aEnd; ++lIt) {
        // A LUN that is left out is not visited at all, so no snapshot is taken and its records
        // stay in its datasets.
        if (sHasPseudoDevice(lIt->second)) {
          sVisit(lIt->second, arB, lWindow, lMerge, false, acpText);
        } else {
          VQ_LOG(VQLL_Notice, "-N-", "getCapturedData", cFile, "No Pseudo DeviceName LunId = %s\n",
                 sLunId(lIt->second).get());
        }
      }
    };
    lVisitLuns(lrTree.beginScsiLuns(), lrTree.endScsiLuns(), "Ignoring this path as encode failed");
    // Placed before the obsolete LUNs, so that their leftover records in this walk cannot trigger
    // the warning.
    sTimeSyncCheck(acrWindow.mS2, acrWindow.mE2);
    lVisitLuns(lrTree.beginObsoleteScsiLuns(), lrTree.endObsoleteScsiLuns(),
               "Failed in encoding data for obselete lun");
    arB << gcEndContextVector;
    // The measured data has gone out with the LUNs, so the paths carry fillers only. Obsolete
    // paths are not visited in this mode.
    for (PathIt lIt = lrTree.beginIoPaths(); lIt != lrTree.endIoPaths(); ++lIt)
      sVisit(lIt->second, arC, lWindow, lMerge, true, "Failed in Encoding Iopath");
    arC << gcEndContextVector;
    return;
  }
  for (PathIt lIt = lrTree.beginIoPaths(); lIt != lrTree.endIoPaths(); ++lIt)
    sVisit(lIt->second, arB, lWindow, lMerge, false, "Failed in encoding iopath");
  // As in the multipath branch, the check comes after the current objects and before the obsolete
  // ones.
  sTimeSyncCheck(acrWindow.mS2, acrWindow.mE2);
  for (PathIt lIt = lrTree.beginObsoleteIoPaths(); lIt != lrTree.endObsoleteIoPaths(); ++lIt)
    sVisit(lIt->second, arB, lWindow, lMerge, false, "Failed in encoding iopath");
  arB << gcEndContextVector;
}

// Builds the whole answer for one request: snapshots and encoding under both locks, then the
// closing message, then the hand-over. arResponses is touched last, so an exception on the way
// leaves the caller's list as it was.
void VQCSensorDataManager::getCapturedData(unsigned int acS1, unsigned int acE1, unsigned int acS2, unsigned int acE2,
                                           unsigned char acMergeFlags, unsigned int acResponseMessageVersion,
                                           unsigned int acCapturedDataVersion, unsigned int acRequestNo,
                                           VQCPointer<VQCIpAddress> const& acrSensorAddress,
                                           VQCList<VQCPointer<VQCBuffer> >& arResponses) {
  VQ_TRACE("getCapturedData", cFile, "Entered");
  VQ_LOG(VQLL_Notice, "-N-", "getCapturedData", cFile, "S1=%u E1=%u S2=%u E2=%u", acS1, acE1, acS2, acE2);
  VQCList<VQCPointer<VQCBuffer> > lUnits;
  {
    // The controller's lock is taken first and the tree's inside it. Code that needs both must
    // keep this order, or two threads can block each other.
    Hold<VQCSensorDataController> lController(*mDataController);
    VQCSensorCapturedDataStream lA(0, acResponseMessageVersion, acCapturedDataVersion, acRequestNo, acrSensorAddress,
                                   cUnitSize);
    VQCSensorCapturedDataStream lB(0, acResponseMessageVersion, acCapturedDataVersion, acRequestNo, acrSensorAddress,
                                   cUnitSize);
    VQCSensorCapturedDataStream lC(0, acResponseMessageVersion, acCapturedDataVersion, acRequestNo, acrSensorAddress,
                                   cUnitSize);
    lA.setOldUniqueLunIdSource(this);
    lB.setOldUniqueLunIdSource(this);
    lC.setOldUniqueLunIdSource(this);
    {
      // The whole walk under the tree's lock: a refresh waits for the
      // answer, and the answer for a refresh, never a walk over a tree
      // that changes. Holding it, no refresh can be under way, so the
      // delta the answer carried is always committed.
      Hold<VQCSensorIoTree> lTree(*mIoTree);
      Window const lWindow = {acS1, acE1, acS2, acE2, acMergeFlags};
      __encodeTree(lWindow, lA, lB, lC);
      // Reached only when the whole tree was encoded. If __encodeTree throws, neither the reset
      // nor the commit runs, and the obsolete objects are still there for the next answer.
      mDataController->reset();
      // Must follow the encoding, which still has to visit the obsolete LUNs or paths that are
      // cleared here.
      commitDelta();
    }
    // The streams end here: their units are handed over, not copied.
    lUnits.swap(lA.get());
    lUnits.splice(lB.get());
    // The order of the units is fixed here: initiators, then LUNs or paths, then the multipath
    // fillers.
    lUnits.splice(lC.get());
  }
  // Goes behind the last data unit, as it tells the receiver that the answer is complete. The
  // locks are already released, since neither tree nor records are needed.
  __appendEndOfData(acResponseMessageVersion, acCapturedDataVersion, acRequestNo, acrSensorAddress, lUnits);
  arResponses.splice(lUnits);
  VQ_TRACE("getCapturedData", cFile, "Left");
}

void VQCSensorDataManager::__appendEndOfData(unsigned int acResponseMessageVersion, unsigned int acCapturedDataVersion,
                                             unsigned int acRequestNo, VQCPointer<VQCIpAddress> const& acrSensorAddress,
                                             VQCList<VQCPointer<VQCBuffer> >& arResponses) {
  VQCNapManager const& lrManager = *mNapManager;
  VQCPointer<VQCNapResponseMessage> lResponse;
  // The two versions are used apart: the captured data version picks the response helper, the
  // message version picks the message handler.
  lrManager.getNapUtil()->_CreateEndOfDataResponse_(VQRT_GetData, acRequestNo, acrSensorAddress, lResponse,
                                                    lrManager.getResponseHelper(acCapturedDataVersion),
                                                    lrManager.getMessageHandler(acResponseMessageVersion));
  // The closing message gets a stream of its own and so becomes a separate buffer at the end of
  // the list.
  VQCNapOutStream lStream(cEndOfDataStreamSize);
  lResponse->encode(lStream);
  arResponses.push_back(lStream.getBuffer());
}

void VQCSensorDataManager::handleDelta() {
  VQ_TRACE("handleDelta", cFile, "Entered");
  // First half of a refresh: the delta goes into the tree. commitDelta is the second half, run
  // once an answer has gone through the tree.
  mIoTree->applyDelta(*mIoTreeDelta);
  VQ_TRACE("handleDelta", cFile, "Left");
}

// Drops the obsolete targets, LUNs and paths for good, so an answer must have encoded them first.
// getCapturedData calls it with the tree's lock held.
void VQCSensorDataManager::commitDelta() {
  VQ_TRACE("commitDelta", cFile, "Entered");
  mIoTree->clearObsoleteFcTargets();
  mIoTree->clearObsoleteScsiLuns();
  mIoTree->clearObsoleteIoPaths();
  VQ_TRACE("commitDelta", cFile, "Left");
}

// Takes snapshots across the tree without writing them, whereas getCapturedData takes and clears
// them object by object. Call clearSnapshots before the next round, or the datasets throw
// VQCExistsEx.
void VQCSensorDataManager::createSnapshots(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2, std::uint32_t aE2,
                                           std::uint8_t aMergeFlag) {
  VQ_TRACE("createSnapshots", cFile, "Entered");
  VQCDateTime lNow(".");
  VQ_LOG(VQLL_Trace, "-T-", "createSnapshots", cFile, "Going to create snapshot for all nodes for time : %s",
         lNow.getString().get());
  VQCSensorIoTree& lrTree = *mIoTree;
  typedef VQCSensorIoTree::NodeMap::iterator NodeIt;
  typedef VQCSensorIoTree::PathMap::iterator PathIt;
  for (NodeIt lIt = lrTree.beginFcInitiators(); lIt != lrTree.endFcInitiators(); ++lIt)
    lIt->second->createSnapshots(aS1, aE1, aS2, aE2, aMergeFlag);
  // Without multipath the data belongs to the paths, so current and obsolete paths get real
  // snapshots and the LUNs are passed over.
  if (!mSystem->isMultipathActive()) {
    for (PathIt lIt = lrTree.beginIoPaths(); lIt != lrTree.endIoPaths(); ++lIt)
      lIt->second->createSnapshots(aS1, aE1, aS2, aE2, aMergeFlag);
    for (PathIt lIt = lrTree.beginObsoleteIoPaths(); lIt != lrTree.endObsoleteIoPaths(); ++lIt)
      lIt->second->createSnapshots(aS1, aE1, aS2, aE2, aMergeFlag);
    VQ_TRACE("createSnapshots", cFile, "Left");
    return;
  }
  // Two passes over the same code: 0 for the current LUNs, 1 for the obsolete ones.
  for (int lObsolete = 0; lObsolete < 2; ++lObsolete) {
    NodeIt lBegin = lObsolete ? lrTree.beginObsoleteScsiLuns() : lrTree.beginScsiLuns();
    NodeIt lEnd = lObsolete ? lrTree.endObsoleteScsiLuns() : lrTree.endScsiLuns();
    for (NodeIt lIt = lBegin; lIt != lEnd; ++lIt) {
      VQCSensorScsiLun& lrLun = dynamic_cast<VQCSensorScsiLun&>(*lIt->second);
      // clearSnapshots uses the same test. The two must stay alike, or a LUN could keep a snapshot
      // that is not cleared.
      if (lrLun.hasPseudoDevName()) {
        VQ_LOG(VQLL_Trace, "-T-", "createSnapshots", cFile,
               lObsolete ? "Deleted Pseudo Device Name set %s\n" : "Pseudo Device Name set %s\n",
               lrLun.getPseudoDevName().get());
        lrLun.createSnapshots(aS1, aE1, aS2, aE2, aMergeFlag);
      } else if (!lObsolete) {
        VQ_LOG(VQLL_Trace, "-T-", "createSnapshots", cFile, "No Pseudo DeviceName LunId = %s\n",
               lrLun.getLunId().get());
      }
    }
  }
  VQ_TRACE("createSnapshots", cFile, "Creating dummy datasets for handling single path alert\n");
  for (PathIt lIt = lrTree.beginIoPaths(); lIt != lrTree.endIoPaths(); ++lIt) {
    VQ_TRACE("createSnapshots", cFile, "Calling createDymmySnapshots\n");
    // With multipath the paths get fillers in place of measured data, whatever the merge flag
    // says.
    lIt->second->createDummySnapshots(aS1, aE1, aS2, aE2, aMergeFlag);
  }
  VQ_TRACE("createSnapshots", cFile, "Left");
}

// Has to visit every object that createSnapshots gave a snapshot, so a change to one walk needs
// the same change in the other.
void VQCSensorDataManager::clearSnapshots() {
  VQCSensorIoTree& lrTree = *mIoTree;
  typedef VQCSensorIoTree::NodeMap::iterator NodeIt;
  typedef VQCSensorIoTree::PathMap::iterator PathIt;
  for (NodeIt lIt = lrTree.beginFcInitiators(); lIt != lrTree.endFcInitiators(); ++lIt) lIt->second->clearSnapshots();
  // Asked anew here, so the multipath state should be the same as when the snapshots were created;
  // otherwise the two walks cover different objects.
  bool const lMultipath = mSystem->isMultipathActive();
  if (lMultipath) {
    for (int lObsolete = 0; lObsolete < 2; ++lObsolete) {
      NodeIt lBegin = lObsolete ? lrTree.beginObsoleteScsiLuns() : lrTree.beginScsiLuns();
      NodeIt lEnd = lObsolete ? lrTree.endObsoleteScsiLuns() : lrTree.endScsiLuns();
      for (NodeIt lIt = lBegin; lIt != lEnd; ++lIt)
        if (dynamic_cast<VQCSensorScsiLun&>(*lIt->second).hasPseudoDevName()) lIt->second->clearSnapshots();
    }
  }
  // Current paths are cleared in both modes, since they hold fillers with multipath and real
  // snapshots without it.
  for (PathIt lIt = lrTree.beginIoPaths(); lIt != lrTree.endIoPaths(); ++lIt) lIt->second->clearSnapshots();
  // Obsolete paths were given snapshots without multipath only.
  if (!lMultipath)
    for (PathIt lIt = lrTree.beginObsoleteIoPaths(); lIt != lrTree.endObsoleteIoPaths(); ++lIt)
      lIt->second->clearSnapshots();
}
