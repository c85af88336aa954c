/*
 * Turns a plain list of paths into calls on the I/O tree and its delta, standing in for the
 * discovery that would drive a refresh. An empty tree is filled directly and the users get the
 * initial call; a filled one is locked, walked into the delta, told to the users and then updated
 * from the delta. On a refresh an object is looked for in the tree, then among the obsolete ones,
 * then among the delta's new ones, and is made only if all three fail. For each path the target
 * and the LUN are settled first, because a new path is built from them.
 */
#include "TopologyTestUtil.h"

#include <thread>

namespace quvtest {

// The highest byte comes first: for 0x2100000000000001 the first shift is 56 bits and gives 0x21,
// the last is 0 and gives 0x01.
WwnBytes wwnBytes(std::uint64_t aValue) {
  WwnBytes lBytes;
  for (int i = 0; i < 8; ++i) lBytes[i] = static_cast<unsigned char>(aValue >> (8 * (7 - i)));
  return lBytes;
}

namespace {
// Replaces the top byte with 0x20 and keeps the rest: port 0x5000000000000011 belongs to node
// 0x2000000000000011.
std::uint64_t nodeOf(std::uint64_t aPort) { return (aPort & 0x00FFFFFFFFFFFFFFull) | 0x2000000000000000ull; }
}  // namespace

VQCPointer<VQCSensorIoNode> makeAdapter(VQCPointer<VQCSensorDataController> const& acrController, std::uint64_t aPort) {
  return VQCPointer<VQCSensorIoNode>(
      make<VQCSensorFcAdapter>(acrController, wwnBytes(nodeOf(aPort)).data(), wwnBytes(aPort).data(), 0u));
}

// Uses the same two names as makeAdapter does for this port, so both nodes have the same key;
// __path depends on that when it looks them up.
VQCPointer<VQCSensorIoNode> makeInitiator(VQCPointer<VQCSensorDataController> const& acrController,
                                          std::uint64_t aPort) {
  return VQCPointer<VQCSensorIoNode>(make<VQCSensorFcInitiator>(acrController, wwnBytes(nodeOf(aPort)).data(),
                                                                wwnBytes(aPort).data(), std::uint8_t(1),
                                                                std::uint8_t(1)));
}

// The last two numbers are cut from the port, its low byte and its low 24 bits: 0x5000000000000012
// gives 0x12 and 0x000012.
VQCPointer<VQCSensorFcTarget> makeTarget(VQCPointer<VQCSensorDataController> const& acrController,
                                         std::uint64_t aPort) {
  return make<VQCSensorFcTarget>(acrController, wwnBytes(nodeOf(aPort)).data(), wwnBytes(aPort).data(), 0u,
                                 static_cast<std::uint32_t>(aPort & 0xFF), static_cast<std::uint32_t>(aPort & 0xFFFFFF));
}

VQCPointer<VQCSensorScsiLun> makeLun(VQCPointer<VQCSensorDataController> const& acrController,
                                     std::string const& acrLunId) {
  return make<VQCSensorScsiLun>(acrController, std::uint64_t(0x0001000000000000ull), VQCString(acrLunId.c_str()));
}

// Only the descriptors of the four nodes go into the path. The display name is stored in the
// path's descriptor, the device name in the path object.
VQCPointer<VQCSensorIoPath> makePath(VQCPointer<VQCSensorDataController> const& acrController,
                                     VQCPointer<VQCSensorIoNode> const& acrAdapter,
                                     VQCPointer<VQCSensorIoNode> const& acrInitiator,
                                     VQCPointer<VQCSensorIoNode> const& acrTarget,
                                     VQCPointer<VQCSensorIoNode> const& acrScsiLun, std::string const& acrDevice,
                                     std::string const& acrDisplay) {
  VQCPointer<VQCSensorIoPathDescriptor> lDescriptor = make<VQCSensorIoPathDescriptor>(
      acrAdapter->getDescriptor(), acrInitiator->getDescriptor(), acrTarget->getDescriptor(),
      acrScsiLun->getDescriptor(), 0u, 3u, 1u);
  lDescriptor->setLunDisplayName(VQCString(acrDisplay.c_str()));
  return VQCPointer<VQCSensorIoPath>(
      make<VQCSensorLogicalIoPath>(acrController, lDescriptor, VQCString(acrDevice.c_str())));
}

// Spells out the key a path gets, without building one. It must stay equal to the path's
// getStringForm, or the lookups in __path would miss. Device and display are left out, so a
// renamed path keeps its key.
std::string pathKey(PathLayout const& acrPath) {
  std::string lInitiator = std::string(VQCWorldWideName(wwnBytes(nodeOf(acrPath.initiator)).data()).getStringForm().get()) +
                           "." + VQCWorldWideName(wwnBytes(acrPath.initiator).data()).getStringForm().get();
  std::string lTarget = std::string(VQCWorldWideName(wwnBytes(nodeOf(acrPath.target)).data()).getStringForm().get()) +
                        "." + VQCWorldWideName(wwnBytes(acrPath.target).data()).getStringForm().get();
  return lInitiator + "|" + lTarget + "|" + acrPath.lun;
}

Topology::Topology()
    : controller(make<VQCSensorDataController>(0x4000000u)),
      tree(make<VQCSensorIoTree>()),
      delta(make<VQCSensorIoTreeDelta>()) {}

// Returns the object that the tree or the delta already holds for this port, if there is one, so
// that paths to one target share it. The target made at the top then serves only to obtain the
// key.
VQCPointer<VQCSensorIoNode> Topology::__target(std::uint64_t aPort, bool aFirst) {
  VQCPointer<VQCSensorIoNode> lTarget(makeTarget(controller, aPort));
  VQCString const lKey(lTarget->getStringForm());
  if (aFirst) {
    if (tree->hasFcTarget(lKey)) return tree->getFcTarget(lKey);
    tree->addFcTarget(VQCPointer<VQCSensorFcTarget>(lTarget));
  } else if (tree->hasFcTarget(lKey)) {
    lTarget = tree->getFcTarget(lKey);
    delta->handleActiveFcTarget(lTarget);
  } else if (tree->hasObsoleteFcTarget(lKey)) {
    lTarget = tree->getObsoleteFcTarget(lKey);
    delta->handleReActiveFcTarget(lTarget);
  } else if (delta->hasNewFcTarget(lKey)) {
    // A second path to a target that this same walk has just added finds it here and does not add
    // it twice.
    lTarget = delta->getNewFcTarget(lKey);
  } else {
    delta->addFcTarget(lTarget);
  }
  return lTarget;
}

VQCPointer<VQCSensorIoNode> Topology::__lun(std::string const& acrId, SanLayout const& acrSan, bool aFirst) {
  std::map<std::string, std::string>::const_iterator lPseudo = acrSan.pseudoDevices.find(acrId);
  // A LUN without an entry gets the empty name, so dropping an entry from a layout counts as a
  // change of the pseudo device.
  VQCString const lPseudoName(lPseudo == acrSan.pseudoDevices.end() ? "" : lPseudo->second.c_str());
  VQCString const lKey(acrId.c_str());
  VQCPointer<VQCSensorIoNode> lLun;
  if (aFirst && tree->hasScsiLun(lKey)) return tree->getScsiLun(lKey);
  if (!aFirst && tree->hasScsiLun(lKey)) {
    lLun = tree->getScsiLun(lKey);
    // The LUN is reported either as changed or as active, not both. A change therefore also has to
    // count as a sighting, or the LUN would be derived as deleted.
    if (VQCPointer<VQCSensorScsiLun>(lLun)->getPseudoDevName() != lPseudoName) {
      delta->handleChgPseudoDev(lLun, lPseudoName);
    } else {
      delta->handleActiveScsiLun(lLun);
    }
    return lLun;
  }
  if (!aFirst && tree->hasObsoleteScsiLun(lKey)) {
    lLun = tree->getObsoleteScsiLun(lKey);
    // A returning LUN takes its name at once and is not reported as changed, so users see it as
    // active only.
    VQCPointer<VQCSensorScsiLun>(lLun)->setPseudoDevName(lPseudoName);
    delta->handleReActiveScsiLun(lLun);
    return lLun;
  }
  if (!aFirst && delta->hasNewScsiLun(lKey)) return delta->getNewScsiLun(lKey);
  VQCPointer<VQCSensorScsiLun> lNew = makeLun(controller, acrId);
  // Named before it is added, so the delta can count it among the new LUNs with a pseudo device.
  lNew->setPseudoDevName(lPseudoName);
  lLun = lNew;
  if (aFirst) {
    tree->addScsiLun(lNew);
  } else {
    delta->addScsiLun(lLun);
  }
  return lLun;
}

void Topology::__path(PathLayout const& acrLayout, VQCPointer<VQCSensorIoNode> const& acrTarget,
                      VQCPointer<VQCSensorIoNode> const& acrLun, bool aFirst) {
  VQCString const lKey(pathKey(acrLayout).c_str());
  VQCString const lDevice(acrLayout.device.c_str());
  VQCString const lDisplay(acrLayout.display.c_str());
  if (!aFirst && tree->hasIoPath(lKey)) {
    VQCPointer<VQCSensorIoPath> lPath = tree->getIoPath(lKey);
    VQCSensorLogicalIoPath& lrLogical = dynamic_cast<VQCSensorLogicalIoPath&>(*lPath);
    bool lChanged = false;
    // For an unnamed path the device name is not compared: an empty name in the layout means no
    // change, any other means a change.
    if (lrLogical.isUnnamed() ? !lDevice.isEmpty() : lrLogical.getDeviceName() != lDevice) {
      delta->handleChgLogicalPath(lPath, lDevice);
      lChanged = true;
    }
    // Checked independently of the device, so one path can be reported for both. Only a path with
    // neither change is reported as active.
    if (lPath->getLunDisplayName() != lDisplay) {
      delta->handleChgScsiOsLun(lPath, lDisplay);
      lChanged = true;
    }
    if (!lChanged) delta->handleActiveIoPath(lPath);
    return;
  }
  if (!aFirst && tree->hasObsoleteIoPath(lKey)) {
    VQCPointer<VQCSensorIoPath> lPath = tree->getObsoleteIoPath(lKey);
    // Both names are set directly before the path is reported, so a return with another device is
    // not told as a change.
    dynamic_cast<VQCSensorLogicalIoPath&>(*lPath).setDeviceName(lDevice);
    lPath->setLunDisplayName(lDisplay);
    delta->handleReActiveIoPath(lPath);
    return;
  }
  // A path listed twice in one layout is taken once; the device and display of its first mention
  // stand.
  if (!aFirst && delta->hasNewIoPath(lKey)) return;
  // One key finds both nodes, since adapter and initiator of a port share their names. Initiators
  // are registered only while the tree is empty, so a path may use only ports from the first
  // layout.
  VQCString const lInitiatorKey(makeInitiator(controller, acrLayout.initiator)->getStringForm());
  VQCPointer<VQCSensorIoNode> lInitiator = tree->getFcInitiator(lInitiatorKey);
  VQCPointer<VQCSensorIoNode> lAdapter = tree->getFcAdapter(lInitiatorKey);
  VQCPointer<VQCSensorIoPath> lPath =
      makePath(controller, lAdapter, lInitiator, acrTarget, acrLun, acrLayout.device, acrLayout.display);
  if (aFirst) {
    tree->registerScsiLunIoPath(acrLun, lPath);
  } else {
    delta->registerScsiLunIoPath(acrLun, lPath);
  }
}

void Topology::walk(SanLayout const& acrSan) {
  // Read once, before anything is registered: the first initiator makes the tree count as filled,
  // and the rest of the walk must still treat it as the first.
  bool const lFirst = tree->isEmpty();
  if (lFirst) {
    for (std::uint64_t lPort : acrSan.initiators) {
      tree->registerPhysFcInitiator(makeAdapter(controller, lPort), makeInitiator(controller, lPort));
    }
  } else {
    // Has to come before the paths, as deriveDeleted after them turns what was marked here and not
    // seen since into deletions. With noT2 after base these are T2, L2 and P12.
    delta->markTransient(tree);
  }
  for (PathLayout const& lrLayout : acrSan.paths) {
    VQCPointer<VQCSensorIoNode> lTarget = __target(lrLayout.target, lFirst);
    VQCPointer<VQCSensorIoNode> lLun = __lun(lrLayout.lun, acrSan, lFirst);
    __path(lrLayout, lTarget, lLun, lFirst);
  }
  if (!lFirst) delta->deriveDeleted();
}

// Waits until the tree is free, then drops the obsolete objects; one that returns later is new.
// Calling it from the thread that is refreshing would never end, as tryLock keeps failing there.
// The users are not told here.
void Topology::commit() {
  while (!tree->tryLock()) std::this_thread::yield();
  tree->clearObsoleteFcTargets();
  tree->clearObsoleteScsiLuns();
  tree->clearObsoleteIoPaths();
  tree->unlock();
}

void Topology::build(SanLayout const& acrSan) {
  if (tree->isEmpty()) {
    walk(acrSan);
    users.handleInitial(tree);
    return;
  }
  tree->lockForRefresh();
  try {
    walk(acrSan);
    // The users come before applyDelta, because applying empties the delta they read.
    users.handleDelta(delta);
    tree->applyDelta(*delta);
  } catch (...) {
    // The lock is released on failure as well; otherwise the loop in commit would wait forever.
    // The exception still reaches the caller.
    tree->unlockAfterRefresh();
    throw;
  }
  tree->unlockAfterRefresh();
}

}  // namespace quvtest
