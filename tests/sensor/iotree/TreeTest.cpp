// The I/O tree: registration, the duplicate rule, named paths, lookups, the
// moves and changes of a refresh with their consistency lines, and the lock.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TopologyTestUtil.h"

using namespace quvtest;

namespace {

std::uint64_t const cPort = 0x2100000000000001ull;

struct TreeFixture {
  TreeFixture() {
    adapter = makeAdapter(topo.controller, cPort);
    initiator = makeInitiator(topo.controller, cPort);
    target = makeTarget(topo.controller, 0x5000000000000002ull);
    lun = makeLun(topo.controller, "lun-a");
  }
  VQCPointer<VQCSensorIoPath> path(std::string const& acrDevice) {
    return makePath(topo.controller, adapter, initiator, VQCPointer<VQCSensorIoNode>(target),
                    VQCPointer<VQCSensorIoNode>(lun), acrDevice, "0 : " + acrDevice);
  }
  Topology topo;
  VQCPointer<VQCSensorIoNode> adapter, initiator;
  VQCPointer<VQCSensorFcTarget> target;
  VQCPointer<VQCSensorScsiLun> lun;
};

TEST(IoTree, RegistrationDuplicatesAndNamedPaths) {
  LogCapture log;
  TreeFixture f;
  VQCSensorIoTree& tree = *f.topo.tree;
  EXPECT_TRUE(tree.isEmpty());
  tree.registerPhysFcInitiator(f.adapter, f.initiator);
  EXPECT_FALSE(tree.isEmpty());
  EXPECT_TRUE(VQCPointer<VQCSensorFcInitiator>(f.initiator)->getAdapter() == f.adapter);

  // The same port again: logged, the second objects kept.
  VQCPointer<VQCSensorIoNode> lAdapter2 = makeAdapter(f.topo.controller, cPort);
  VQCPointer<VQCSensorIoNode> lInitiator2 = makeInitiator(f.topo.controller, cPort);
  tree.registerPhysFcInitiator(lAdapter2, lInitiator2);
  EXPECT_EQ(1u, log.count({"-E-", "Duplicated adapter '2000000000000001.2100000000000001' is detected!"}));
  EXPECT_EQ(1u, log.count({"-E-", "Already existed initiator '2000000000000001.2100000000000001' is detected!"}));
  EXPECT_EQ(1u, tree.numberOfFcInitiators());
  EXPECT_TRUE(tree.getFcInitiator(f.initiator->getStringForm()) == lInitiator2);

  tree.addFcTarget(f.target);
  tree.addScsiLun(f.lun);
  VQCPointer<VQCSensorIoPath> lNamed = f.path("sdb");
  tree.registerScsiLunIoPath(VQCPointer<VQCSensorIoNode>(f.lun), lNamed);
  EXPECT_TRUE(lNamed->getScsiLun() == f.lun.get());
  EXPECT_TRUE(f.lun->hasIoPath(lNamed->getStringForm()));
  EXPECT_EQ(1u, tree.numberOfNamedIoPaths());

  // The same key again, unnamed this time: consistency line, duplicate line,
  // the new path replaces the old in the active map.
  VQCPointer<VQCSensorIoPath> lUnnamed = f.path("");
  tree.registerScsiLunIoPath(VQCPointer<VQCSensorIoNode>(f.lun), lUnnamed);
  EXPECT_EQ(1u, log.count({"Check consistency [ false == this->hasIoPath(arIoPath->getStringForm()) ] failed"}));
  EXPECT_EQ(1u, log.count({"Duplicated iopath '", "' in mIoPaths is detected!"}));
  EXPECT_EQ(1u, log.count({"Path '", "' already exist in VQCSensorScsiLun.mPaths!"}));
  EXPECT_TRUE(tree.getIoPath(lNamed->getStringForm()) == lUnnamed);
  EXPECT_TRUE(lUnnamed->getScsiLun() == f.lun.get());
  EXPECT_EQ(1u, f.lun->getIoPaths().size());

  // Lookups: has is silent, get of a missing key throws after the info line.
  log.clear();
  VQCString const lMissing("2000000000000009.2100000000000009");
  EXPECT_FALSE(tree.hasFcInitiator(lMissing));
  EXPECT_TRUE(log.lines().empty());
  try {
    tree.getFcInitiator(lMissing);
    FAIL();
  } catch (VQCNotFoundEx const& e) {
    EXPECT_EQ(8u, e.getCode());
  }
  EXPECT_EQ(1u, log.count({"-I-", "Element does not exist in the map"}));
}

TEST(IoTree, LunsIterateInTextOrderWhateverTheDiscoveryOrder) {
  TreeFixture f;
  for (char const* lpId : {"c", "a", "b"}) f.topo.tree->addScsiLun(makeLun(f.topo.controller, lpId));
  std::string lOrder;
  for (auto lIt = f.topo.tree->beginScsiLuns(); lIt != f.topo.tree->endScsiLuns(); ++lIt) lOrder += lIt->first.get();
  EXPECT_EQ("abc", lOrder);
}

TEST(IoTree, MovesAndChangesKeepMapsAndPathSetsConsistent) {
  LogCapture log;
  TreeFixture f;
  VQCSensorIoTree& tree = *f.topo.tree;
  tree.registerPhysFcInitiator(f.adapter, f.initiator);
  tree.addScsiLun(f.lun);
  VQCPointer<VQCSensorIoPath> lPath = f.path("sdb");
  tree.registerScsiLunIoPath(VQCPointer<VQCSensorIoNode>(f.lun), lPath);
  VQCString const lKey(lPath->getStringForm());

  // A target that is not active: two error lines, still made obsolete.
  tree.handleNonActiveFcTarget(f.target);
  EXPECT_EQ(1u, log.count({"Check consistency [ this->mFcTargets.hasKey(acrFcTarget->getStringForm()) ] failed"}));
  EXPECT_EQ(1u, log.count({"mFcTargets have no key '2000000000000002.5000000000000002'"}));
  EXPECT_TRUE(tree.hasObsoleteFcTarget(f.target->getStringForm()));

  // A named path out and back: in the named map again, in its LUN's set again.
  f.lun->removeIoPath(lKey);  // what deriveDeleted does
  tree.handleNonActiveIoPath(lPath);
  EXPECT_FALSE(tree.hasIoPath(lKey));
  EXPECT_FALSE(tree.hasNamedIoPath(lKey));
  EXPECT_FALSE(f.lun->hasIoPath(lKey));
  tree.handleReActiveIoPath(lPath);
  EXPECT_TRUE(tree.hasIoPath(lKey));
  EXPECT_TRUE(tree.hasNamedIoPath(lKey));
  EXPECT_TRUE(f.lun->hasIoPath(lKey));

  // Losing its name takes it out of the named map only.
  tree.handleChangedLogicalPath(lKey, VQCString(""));
  EXPECT_TRUE(tree.hasIoPath(lKey));
  EXPECT_FALSE(tree.hasNamedIoPath(lKey));

  // A changed display name leaves an obsolete path obsolete; a changed device
  // name re-activates it and re-attaches it to its LUN.
  f.lun->removeIoPath(lKey);
  tree.handleNonActiveIoPath(lPath);
  tree.handleChangedScsiOsLun(lKey, VQCString("5 : sdc"));
  EXPECT_TRUE(tree.hasObsoleteIoPath(lKey));
  EXPECT_STREQ("5 : sdc", lPath->getLunDisplayName().get());
  tree.handleChangedLogicalPath(lKey, VQCString("sdc"));
  EXPECT_TRUE(tree.hasIoPath(lKey));
  EXPECT_FALSE(tree.hasObsoleteIoPath(lKey));
  EXPECT_TRUE(f.lun->hasIoPath(lKey));
  EXPECT_STREQ("sdc", dynamic_cast<VQCSensorLogicalIoPath&>(*lPath).getDeviceName().get());

  // A LUN in neither map: both lines, nothing changes.
  log.clear();
  tree.handleChangedPseudoDev(VQCString("nowhere"), VQCString("emcpowerz"));
  EXPECT_EQ(1u, log.count({"Checking LUN 'nowhere' failed!"}));
  EXPECT_EQ(1u, log.count({"Can't identificate LUN 'nowhere'"}));

  // Commit drops the obsolete LUN; it is gone from the iteration.
  tree.handleNonActiveScsiLun(f.lun);
  EXPECT_NE(tree.beginObsoleteScsiLuns(), tree.endObsoleteScsiLuns());
  tree.clearObsoleteScsiLuns();
  EXPECT_EQ(tree.beginObsoleteScsiLuns(), tree.endObsoleteScsiLuns());
}

// A path without a device name yet is a whole object: its identity text is
// set, lookups by that text find it, a refresh moves it like any other, and
// its name is only read behind isUnnamed() (reading it anyway is the
// assertion, never an empty text handed out).
TEST(IoTree, UnnamedPathIsFoundAndMovedByItsIdentity) {
  TreeFixture f;
  VQCSensorIoTree& tree = *f.topo.tree;
  tree.registerPhysFcInitiator(f.adapter, f.initiator);
  tree.addScsiLun(f.lun);
  VQCPointer<VQCSensorIoPath> lPath = f.path("");
  tree.registerScsiLunIoPath(VQCPointer<VQCSensorIoNode>(f.lun), lPath);
  VQCString const lKey(lPath->getStringForm());
  EXPECT_FALSE(lKey.isEmpty());
  EXPECT_TRUE(tree.getIoPath(lKey) == lPath);
  EXPECT_FALSE(tree.hasNamedIoPath(lKey));
  f.lun->removeIoPath(lKey);
  tree.handleNonActiveIoPath(lPath);
  tree.handleReActiveIoPath(lPath);
  EXPECT_TRUE(tree.hasIoPath(lKey));
  EXPECT_FALSE(tree.hasNamedIoPath(lKey));
  tree.handleChangedLogicalPath(lKey, VQCString("sdq"));
  EXPECT_STREQ("sdq", dynamic_cast<VQCSensorLogicalIoPath&>(*lPath).getDeviceName().get());
}

TEST(IoTreeDeathTest, DeviceNameOfAnUnnamedPathIsTheAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TreeFixture f;
        VQCPointer<VQCSensorIoPath> lPath = f.path("");
        (void)dynamic_cast<VQCSensorLogicalIoPath&>(*lPath).getDeviceName();
      },
      ::testing::ExitedWithCode(1), "-H- .*Assertion \\[ false == this->isUnnamed\\(\\) \\] failed");
}

TEST(IoTree, TryLockFailsAtOnceWhileARefreshHoldsTheTree) {
  VQCSensorIoTree tree;
  EXPECT_TRUE(tree.tryLock());
  tree.unlock();
  tree.lockForRefresh();
  EXPECT_FALSE(tree.tryLock());
  tree.unlockAfterRefresh();
  EXPECT_TRUE(tree.tryLock());
  tree.unlock();
}

}  // namespace
