// The I/O tree: insertion with the duplicate rule, registration by the first
// build, the moves and changes a refresh applies, and the tree lock.
#include "SensorIoTree.h"

#include <new>

#include "Log.h"
#include "SensorIoTreeDelta.h"

namespace {
char const* const cFile = "backend/sensor/SensorIoTree";

// Inserts under the object's identity text; a key already there is logged
// with acpDuplicate and the newer object replaces the stored one.
template <class M, class V>
void sInsertOrReplace(M& arMap, V const& acrValue, char const* acpMethod, char const* acpDuplicate) {
  // The key refers to text inside the object itself, not to a map entry, so it stays readable
  // while the entry is being replaced.
  VQCString const& lrKey = acrValue->getStringForm();
  try {
    arMap.insert(lrKey, acrValue);
  } catch (VQCExistsEx const&) {
    // acpDuplicate serves as the format string and must hold exactly one %s, which receives the
    // key.
    VQ_LOG(VQLL_Error, "-E-", acpMethod, cFile, acpDuplicate, lrKey.get());
    arMap.set(lrKey, acrValue);
  }
}

// Logs a broken expectation and nothing more. The caller decides whether to go on, and apart from
// handleChangedPseudoDev with an unknown LUN the callers do go on.
void sCheckFailed(char const* acpMethod, char const* acpCheck) {
  VQ_LOG(VQLL_Error, "-E-", acpMethod, cFile, "Check consistency [ %s ] failed\n", acpCheck);
}

// The texts of one node move between an active and an obsolete map.
struct SNodeMove {
  char const* mMethod;
  // Text of the condition for the log; sMoveNode evaluates its own hasKey test, so a change there
  // needs a matching change here.
  char const* mCheck;
  // Format string with one %s for the key, like mDuplicate.
  char const* mMissing;
  char const* mDuplicate;
};

// One set of texts per direction and node kind. Each must be passed together with the two maps it
// names, since sMoveNode cannot tell a mismatch.
SNodeMove const cReActiveFcTarget = {"handleReActiveFcTarget",
                                     "this->mObsoleteFcTargets.hasKey(acrFcTarget->getStringForm())",
                                     "mObsoleteFcTargets have no key '%s'", "Already existed target '%s' is detected!"};
SNodeMove const cReActiveScsiLun = {"handleReActiveScsiLun",
                                    "this->mObsoleteScsiLuns.hasKey( acrScsiLun->getStringForm())",
                                    "mObsoleteScsiLuns have no key '%s' for LUN",
                                    "Already existed LUN '%s' is detected in VQCSensorIoTree::mScsiLuns!"};
SNodeMove const cNonActiveFcTarget = {"handleNonActiveFcTarget", "this->mFcTargets.hasKey(acrFcTarget->getStringForm())",
                                      "mFcTargets have no key '%s'", "Already existed obsolete target '%s' is detected!"};
SNodeMove const cNonActiveScsiLun = {"handleNonActiveScsiLun", "this->mScsiLuns.hasKey(acrScsiLun->getStringForm())",
                                     "mScsiLuns have no key '%s' for LUN",
                                     "Already existed obsolete LUN '%s' is detected!"};

// Takes a node out of one map and puts it into the other, so that its key is in one of them at a
// time. Example: target "T" in mFcTargets is afterwards found only in mObsoleteFcTargets. A key
// missing from arFrom is logged but does not stop the move, and a key already in arTo is replaced
// by this node.
void sMoveNode(VQCSensorIoTree::NodeMap& arFrom, VQCSensorIoTree::NodeMap& arTo,
               VQCPointer<VQCSensorIoNode> const& acrNode, SNodeMove const& acrTexts) {
  VQ_TRACE(acrTexts.mMethod, cFile, "Entered");
  // Read from the node rather than from the map entry, because the key is still needed after the
  // erase has destroyed that entry.
  VQCString const& lrKey = acrNode->getStringForm();
  if (!arFrom.hasKey(lrKey)) {
    sCheckFailed(acrTexts.mMethod, acrTexts.mCheck);
    VQ_LOG(VQLL_Error, "-E-", acrTexts.mMethod, cFile, acrTexts.mMissing, lrKey.get());
  }
  arFrom.erase(lrKey);
  sInsertOrReplace(arTo, acrNode, acrTexts.mMethod, acrTexts.mDuplicate);
  VQ_TRACE(acrTexts.mMethod, cFile, "Left");
}

char const* const cDuplicatePath = "Duplicated iopath '%s' in mIoPaths is detected!";
char const* const cDuplicateNamedPath = "Duplicated named iopath '%s' in mNamedIoPaths is detected!";
}  // namespace

VQCSensorIoTree::VQCSensorIoTree()
    : mTreeMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New),
      mRefreshBusy(new (std::nothrow) VQCSynchBoolState, VQPST_Individual, VQPAT_New) {}

VQCSensorIoTree::~VQCSensorIoTree() {}

// ---------------------------------------------------------------- insertion

void VQCSensorIoTree::addFcAdapter(VQCPointer<VQCSensorIoNode> const& acrAdapter) {
  sInsertOrReplace(mFcAdapters, acrAdapter, "addFcAdapter", "Duplicated adapter '%s' is detected!");
}

void VQCSensorIoTree::addFcInitiator(VQCPointer<VQCSensorIoNode> const& acrInitiator) {
  sInsertOrReplace(mFcInitiators, acrInitiator, "addFcInitiator", "Already existed initiator '%s' is detected!");
}

// The map stores the general node type, hence the conversion. The same holds for LUNs, and readers
// such as handleChangedPseudoDev convert back.
void VQCSensorIoTree::addFcTarget(VQCPointer<VQCSensorFcTarget> const& acrFcTarget) {
  sInsertOrReplace(mFcTargets, VQCPointer<VQCSensorIoNode>(acrFcTarget), "addFcTarget",
                   "Already existed target '%s' is detected!");
}

void VQCSensorIoTree::addScsiLun(VQCPointer<VQCSensorScsiLun> const& acrScsiLun) {
  sInsertOrReplace(mScsiLuns, VQCPointer<VQCSensorIoNode>(acrScsiLun), "addScsiLun",
                   "Already existed LUN '%s' in mScsiLuns is detected!");
}

// Gives access to the members that only a logical path has, such as isUnnamed and setDeviceName.
// The tree expects each path passed here to be of that type; acpMethod names the caller in the
// assertion.
VQCSensorLogicalIoPath& VQCSensorIoTree::__logical(VQCPointer<VQCSensorIoPath> const& acrPath, char const* acpMethod) {
  VQCSensorLogicalIoPath* lpPath = dynamic_cast<VQCSensorLogicalIoPath*>(acrPath.get());
  VQ_ASSERT(0 != lpPath, "0 != lPointer", acpMethod, cFile);
  return *lpPath;
}

// mNamedIoPaths is a second index under the same identity key, holding only paths with a device
// name. An unnamed path is passed over without a log line.
void VQCSensorIoTree::__insertNamed(VQCPointer<VQCSensorIoPath> const& acrPath, char const* acpMethod) {
  if (!__logical(acrPath, acpMethod).isUnnamed()) sInsertOrReplace(mNamedIoPaths, acrPath, acpMethod, cDuplicateNamedPath);
}

void VQCSensorIoTree::addIoPath(VQCPointer<VQCSensorIoPath>& arIoPath) {
  // The result is dropped on purpose: the call is there for its type check, made before either map
  // is changed.
  __logical(arIoPath, "addIoPath");
  sInsertOrReplace(mIoPaths, arIoPath, "addIoPath", cDuplicatePath);
  __insertNamed(arIoPath, "addIoPath");
}

// ---------------------------------------------------------------- registration

void VQCSensorIoTree::registerPhysFcInitiator(VQCPointer<VQCSensorIoNode> const& acrAdapter,
                                              VQCPointer<VQCSensorIoNode> const& acrInitiator) {
  VQ_TRACE("registerPhysFcInitiator", cFile, "Entered");
  addFcAdapter(acrAdapter);
  addFcInitiator(acrInitiator);
  VQCPointer<VQCSensorFcInitiator> lInitiator(acrInitiator);
  lInitiator->setAdapter(acrAdapter);
  VQ_TRACE("registerPhysFcInitiator", cFile, "Left");
}

// Puts a path into the tree and links it with its LUN in both directions: the LUN's path set gains
// the path, and the path learns its LUN. The delta's method of the same name makes the same links,
// which is why applyDelta needs only addIoPath for new paths.
void VQCSensorIoTree::registerScsiLunIoPath(VQCPointer<VQCSensorIoNode> const& acrScsiLun,
                                            VQCPointer<VQCSensorIoPath>& arIoPath) {
  VQ_TRACE("registerScsiLunIoPath", cFile, "Entered");
  // A known path is only reported here; addIoPath then logs it again and replaces the stored
  // object.
  if (hasIoPath(arIoPath->getStringForm())) {
    sCheckFailed("registerScsiLunIoPath", "false == this->hasIoPath(arIoPath->getStringForm())");
  }
  addIoPath(arIoPath);
  VQCPointer<VQCSensorScsiLun> lScsiLun(acrScsiLun);
  lScsiLun->addIoPath(arIoPath);
  arIoPath->setScsiLun(lScsiLun.get());
  VQ_TRACE("registerScsiLunIoPath", cFile, "Left");
}

// ---------------------------------------------------------------- moves

void VQCSensorIoTree::handleNonActiveFcTarget(VQCPointer<VQCSensorFcTarget> const& acrFcTarget) {
  sMoveNode(mFcTargets, mObsoleteFcTargets, VQCPointer<VQCSensorIoNode>(acrFcTarget), cNonActiveFcTarget);
}

void VQCSensorIoTree::handleNonActiveScsiLun(VQCPointer<VQCSensorScsiLun> const& acrScsiLun) {
  sMoveNode(mScsiLuns, mObsoleteScsiLuns, VQCPointer<VQCSensorIoNode>(acrScsiLun), cNonActiveScsiLun);
}

void VQCSensorIoTree::handleReActiveFcTarget(VQCPointer<VQCSensorFcTarget> const& acrFcTarget) {
  sMoveNode(mObsoleteFcTargets, mFcTargets, VQCPointer<VQCSensorIoNode>(acrFcTarget), cReActiveFcTarget);
}

void VQCSensorIoTree::handleReActiveScsiLun(VQCPointer<VQCSensorScsiLun> const& acrScsiLun) {
  sMoveNode(mObsoleteScsiLuns, mScsiLuns, VQCPointer<VQCSensorIoNode>(acrScsiLun), cReActiveScsiLun);
}

// Puts a returning path back into its LUN's path set, which deriveDeleted had taken it out of.
// This works only for a path whose LUN was set at registration.
void VQCSensorIoTree::__reattach(VQCPointer<VQCSensorIoPath> const& acrPath, char const* acpMethod) {
  VQCSensorScsiLun* lpScsiLun = acrPath->getScsiLun();
  VQ_ASSERT(0 != lpScsiLun, "__null != arIoPath->getScsiLun()", acpMethod, cFile);
  lpScsiLun->addIoPath(acrPath);
}

// Reverses both halves of a path's removal: the map move made by handleNonActiveIoPath and the
// detachment from the LUN made by deriveDeleted. The path gets back into mNamedIoPaths only if it
// has a name.
void VQCSensorIoTree::handleReActiveIoPath(VQCPointer<VQCSensorIoPath>& arIoPath) {
  VQ_TRACE("handleReActiveIoPath", cFile, "Entered");
  VQCString const& lrKey = arIoPath->getStringForm();
  if (!mObsoleteIoPaths.hasKey(lrKey)) {
    sCheckFailed("handleReActiveIoPath", "this->mObsoleteIoPaths.hasKey( arIoPath->getStringForm())");
    VQ_LOG(VQLL_Error, "-E-", "handleReActiveIoPath", cFile, "mObsoleteIoPaths have no key '%s' for IOPath",
           lrKey.get());
  }
  // The path is held by the caller's pointer while it leaves the map.
  VQCPointer<VQCSensorIoPath> lPath(arIoPath);
  mObsoleteIoPaths.erase(lrKey);
  sInsertOrReplace(mIoPaths, lPath, "handleReActiveIoPath", cDuplicatePath);
  __insertNamed(lPath, "handleReActiveIoPath");
  __reattach(lPath, "handleReActiveIoPath");
  VQ_TRACE("handleReActiveIoPath", cFile, "Left");
}

// Moves a path to the obsolete map and drops it from the named index. The LUN's path set is not
// touched, since deriveDeleted has already removed the path there.
void VQCSensorIoTree::handleNonActiveIoPath(VQCPointer<VQCSensorIoPath>& arIoPath) {
  VQ_TRACE("handleNonActiveIoPath", cFile, "Entered");
  VQCPointer<VQCSensorIoPath> lPath(arIoPath);
  // Taken from the local pointer, so that the key outlives the erasures from both maps below.
  VQCString const& lrKey = lPath->getStringForm();
  if (!mIoPaths.hasKey(lrKey)) {
    sCheckFailed("handleNonActiveIoPath", "this->mIoPaths.hasKey( arIoPath->getStringForm() )");
    VQ_LOG(VQLL_Error, "-E-", "handleNonActiveIoPath", cFile, "mIoPaths have no key '%s' for IOPath", lrKey.get());
  }
  mIoPaths.erase(lrKey);
  // Relies on the name being unchanged since the path was indexed. handleChangedLogicalPath keeps
  // to this by erasing the index entry itself when a path loses its name.
  if (!__logical(lPath, "handleNonActiveIoPath").isUnnamed()) mNamedIoPaths.erase(lrKey);
  sInsertOrReplace(mObsoleteIoPaths, lPath, "handleNonActiveIoPath", "Already existed obsolete iopath '%s' is detected!");
  VQ_TRACE("handleNonActiveIoPath", cFile, "Left");
}

// ---------------------------------------------------------------- changes

// The path of a change, active or obsolete; 0 (after its log line) when it is
// in neither map.
VQCPointer<VQCSensorIoPath>* VQCSensorIoTree::__findChangedPath(VQCString const& acrPathString, char const* acpMethod,
                                                                bool& arWasObsolete) {
  // Set first, so the caller reads a definite value even when nothing is found.
  arWasObsolete = false;
  PathMap::iterator lIt = mIoPaths.find(acrPathString);
  if (lIt != mIoPaths.end()) {
    // A path in both maps is logged and treated as active; its obsolete entry stays where it is.
    if (mObsoleteIoPaths.hasKey(acrPathString)) {
      sCheckFailed(acpMethod, "false == this->mObsoleteIoPaths.hasKey(acrPathString)");
    }
    // Points into the map entry, so it is good only until that entry is erased. A caller that
    // moves the path must copy the pointer first.
    return &lIt->second;
  }
  lIt = mObsoleteIoPaths.find(acrPathString);
  if (lIt != mObsoleteIoPaths.end()) {
    arWasObsolete = true;
    return &lIt->second;
  }
  VQ_LOG(VQLL_Error, "-E-", acpMethod, cFile, "Can't identificate IO-path '%s'", acrPathString.get());
  return 0;
}

// Gives a path a new device name and, if it was obsolete, makes it active again. Example: for path
// "P" in mObsoleteIoPaths, the name is set, "P" moves to mIoPaths and its LUN lists it again. For
// a path already active only the name and, when the new name leaves it unnamed, the named index
// change.
void VQCSensorIoTree::handleChangedLogicalPath(VQCString const& acrPathString, VQCString const& acrDeviceName) {
  static char const* const lcpMethod = "handleChangedLogicalPath";
  // No return is needed here: for an unknown path __findChangedPath adds its own log line and
  // gives 0, which ends the call below.
  if (!mIoPaths.hasKey(acrPathString) && !mObsoleteIoPaths.hasKey(acrPathString)) {
    sCheckFailed(lcpMethod, "(this->mIoPaths.hasKey(acrPathString) || this->mObsoleteIoPaths.hasKey(acrPathString))");
    VQ_LOG(VQLL_Error, "-E-", lcpMethod, cFile, "Checking LogicalPath '%s' failed!", acrPathString.get());
  }
  bool lWasObsolete = false;
  VQCPointer<VQCSensorIoPath>* lpFound = __findChangedPath(acrPathString, lcpMethod, lWasObsolete);
  if (lpFound == 0) return;
  // A copy, because lpFound points into the map and the erase from mObsoleteIoPaths would leave it
  // dangling.
  VQCPointer<VQCSensorIoPath> lPath(*lpFound);
  VQCSensorLogicalIoPath& lrLogical = __logical(lPath, lcpMethod);
  lrLogical.setDeviceName(acrDeviceName);
  // Asked after setDeviceName, so the answer reflects the new name.
  if (lrLogical.isUnnamed()) mNamedIoPaths.erase(acrPathString);
  if (lWasObsolete) {
    mObsoleteIoPaths.erase(acrPathString);
    sInsertOrReplace(mIoPaths, lPath, lcpMethod, cDuplicatePath);
    __reattach(lPath, lcpMethod);
  }
}

// Sets the display name on the path object in whichever map holds it. When both changes of a path
// are recorded, applyDelta calls handleChangedLogicalPath first, so a formerly obsolete path is
// already active by now.
void VQCSensorIoTree::handleChangedScsiOsLun(VQCString const& acrPathString, VQCString const& acrDisplayName) {
  bool lWasObsolete = false;
  VQCPointer<VQCSensorIoPath>* lpFound = __findChangedPath(acrPathString, "handleChangedScsiOsLun", lWasObsolete);
  if (lpFound == 0) return;
  (*lpFound)->setLunDisplayName(acrDisplayName);
}

// Gives a LUN its new pseudo device name and moves it to the active map if it was obsolete. An
// unknown LUN is logged and left alone. If both maps have the key, the active LUN gets the name
// and the obsolete one stays as it is.
void VQCSensorIoTree::handleChangedPseudoDev(VQCString const& acrLunString, VQCString const& acrPseudoDevice) {
  static char const* const lcpMethod = "handleChangedPseudoDev";
  bool const lActive = mScsiLuns.hasKey(acrLunString);
  bool const lObsolete = mObsoleteScsiLuns.hasKey(acrLunString);
  if (!lActive && !lObsolete) {
    sCheckFailed(lcpMethod, "(this->mScsiLuns.hasKey(acrLunString) || this->mObsoleteScsiLuns.hasKey(acrLunString))");
    VQ_LOG(VQLL_Error, "-E-", lcpMethod, cFile, "Checking LUN '%s' failed!", acrLunString.get());
    VQ_LOG(VQLL_Error, "-E-", lcpMethod, cFile, "Can't identificate LUN '%s'", acrLunString.get());
    return;
  }
  if (lActive && lObsolete) sCheckFailed(lcpMethod, "false == this->mObsoleteScsiLuns.hasKey(acrLunString)");
  // At least one map has the key at this point, so the get goes to a map that holds it. The
  // pointer is copied because the obsolete entry may be erased below.
  VQCPointer<VQCSensorIoNode> lNode(lActive ? mScsiLuns.get(acrLunString) : mObsoleteScsiLuns.get(acrLunString));
  VQCPointer<VQCSensorScsiLun> lScsiLun(lNode);
  lScsiLun->setPseudoDevName(acrPseudoDevice);
  if (!lActive) {
    mObsoleteScsiLuns.erase(acrLunString);
    sInsertOrReplace(mScsiLuns, lNode, lcpMethod, "Already existed LUN '%s' in mScsiLuns is detected!");
  }
}

// ---------------------------------------------------------------- applying a delta

void VQCSensorIoTree::applyDelta(VQCSensorIoTreeDelta& arDelta) {
  VQ_TRACE("applyDelta", cFile, "Entered");
  if (arDelta.isEmpty()) {
    VQ_TRACE("applyDelta", cFile, "Left");
    return;
  }
  typedef VQCSensorIoTreeDelta::NodeMap::iterator NodeIt;
  typedef VQCSensorIoTreeDelta::PathMap::iterator PathIt;
  // Removals come before additions because both work by key. If "T" is deleted and new in one
  // delta, the old object first goes to the obsolete map and the new one then finds the key free.
  // The other way round, the removal would erase the object just added.
  for (NodeIt lIt = arDelta.beginDeletedFcTargets(); lIt != arDelta.endDeletedFcTargets(); ++lIt) {
    handleNonActiveFcTarget(VQCPointer<VQCSensorFcTarget>(lIt->second));
  }
  for (PathIt lIt = arDelta.beginDeletedIoPaths(); lIt != arDelta.endDeletedIoPaths(); ++lIt) {
    handleNonActiveIoPath(lIt->second);
  }
  for (NodeIt lIt = arDelta.beginDeletedScsiLuns(); lIt != arDelta.endDeletedScsiLuns(); ++lIt) {
    handleNonActiveScsiLun(VQCPointer<VQCSensorScsiLun>(lIt->second));
  }
  for (NodeIt lIt = arDelta.beginNewFcTargets(); lIt != arDelta.endNewFcTargets(); ++lIt) {
    addFcTarget(VQCPointer<VQCSensorFcTarget>(lIt->second));
  }
  for (NodeIt lIt = arDelta.beginNewScsiLuns(); lIt != arDelta.endNewScsiLuns(); ++lIt) {
    addScsiLun(VQCPointer<VQCSensorScsiLun>(lIt->second));
  }
  // These paths were linked to their LUNs when the delta recorded them, so only the tree's maps
  // are left to fill.
  for (PathIt lIt = arDelta.beginNewIoPaths(); lIt != arDelta.endNewIoPaths(); ++lIt) addIoPath(lIt->second);
  for (NodeIt lIt = arDelta.beginActiveFcTargets(); lIt != arDelta.endActiveFcTargets(); ++lIt) {
    handleReActiveFcTarget(VQCPointer<VQCSensorFcTarget>(lIt->second));
  }
  for (NodeIt lIt = arDelta.beginActiveScsiLuns(); lIt != arDelta.endActiveScsiLuns(); ++lIt) {
    handleReActiveScsiLun(VQCPointer<VQCSensorScsiLun>(lIt->second));
  }
  for (PathIt lIt = arDelta.beginActiveIoPaths(); lIt != arDelta.endActiveIoPaths(); ++lIt) {
    handleReActiveIoPath(lIt->second);
  }
  // A path may have only one of its two changes recorded; the other lookup
  // fails and is skipped.
  for (PathIt lIt = arDelta.beginChangedIoPaths(); lIt != arDelta.endChangedIoPaths(); ++lIt) {
    try {
      handleChangedLogicalPath(lIt->first, arDelta.getChangedLogicalPath(lIt->second));
    } catch (VQCNotFoundEx const&) {
    }
    // Has its own try block, so a missing device name change does not also skip the display name.
    try {
      handleChangedScsiOsLun(lIt->first, arDelta.getChangedScsiOsLun(lIt->second));
    } catch (VQCNotFoundEx const&) {
    }
  }
  // Runs last for the same reason: new and returned LUNs are in mScsiLuns by now.
  for (NodeIt lIt = arDelta.beginChangedPseudoDevLuns(); lIt != arDelta.endChangedPseudoDevLuns(); ++lIt) {
    try {
      // The LUN was entered together with its text, so a failed lookup is logged here, unlike for
      // paths, where it is normal.
      handleChangedPseudoDev(lIt->first, arDelta.getChangedPseudoDevice(lIt->second));
    } catch (VQCNotFoundEx const&) {
      VQ_LOG(VQLL_Error, "-E-", "applyDelta", cFile,
             "TreeDelta::getChangedPseudoDevice failed! Can't find LUN '%s'. SKIP IT!", lIt->first.get());
    }
  }
  // Releases the delta's hold on the objects and makes a repeated call end at the isEmpty test.
  arDelta.clear();
  VQ_TRACE("applyDelta", cFile, "Left");
}

// ---------------------------------------------------------------- lock

bool VQCSensorIoTree::tryLock() {
  VQCSynchBoolState& lrBusy = *mRefreshBusy;
  lrBusy.lock();
  bool lTaken = false;
  try {
    if (!lrBusy.get()) {
      // Taken while the flag's mutex is held, so no refresh can begin between the test of the flag
      // and this lock.
      mTreeMutex->lock();
      lTaken = true;
    }
  } catch (...) {
    // The flag's mutex must be released before the exception leaves, or later calls of tryLock and
    // lockForRefresh would block on it.
    lrBusy.unlock();
    throw;
  }
  lrBusy.unlock();
  return lTaken;
}

// Ignores the busy flag and simply waits, even for the whole length of a refresh. Pair it with
// unlock.
void VQCSensorIoTree::lock() { mTreeMutex->lock(); }

void VQCSensorIoTree::unlock() { mTreeMutex->unlock(); }

// Waits for the tree and then marks it busy, which makes tryLock answer false instead of waiting.
// End it with unlockAfterRefresh: plain unlock would leave the flag set, and tryLock would go on
// failing.
void VQCSensorIoTree::lockForRefresh() {
  VQCSynchBoolState& lrBusy = *mRefreshBusy;
  lrBusy.lock();
  try {
    mTreeMutex->lock();
  } catch (...) {
    lrBusy.unlock();
    throw;
  }
  // Set only once the tree is held, so a failed lock leaves no busy mark behind.
  lrBusy.set();
  lrBusy.unlock();
}

// The tree mutex goes first, so that no thread ever holds it while it waits
// for the busy flag's mutex (the one lock order is busy flag, then tree). Until
// the flag is cleared a tryLock still answers "busy": a commit is skipped once
// more, nothing else.
void VQCSensorIoTree::unlockAfterRefresh() {
  mTreeMutex->unlock();
  VQCSynchBoolState& lrBusy = *mRefreshBusy;
  lrBusy.lock();
  lrBusy.clear();
  lrBusy.unlock();
}
