// The Linux tree builder against the simulated SAN through the real
// libHBAAPI and the real SG_IO path: first builds, the exit conditions, and
// refreshes in sequence with the deltas they record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "SanTopologyTestUtil.h"
#include "SensorLinuxIoTreeBuilder.h"
#include "SensorLogicalIoPath.h"
#include "SensorScsiLun.h"

namespace {

using quvtest::activePaths;
using quvtest::ScenarioWriter;
using quvtest::targetPort;

typedef std::vector<std::string> Lines;

size_t sCount(Lines const& acrLines, std::string const& acrPrefix) {
  return std::count_if(acrLines.begin(), acrLines.end(),
                       [&](std::string const& acrLine) { return acrLine.rfind(acrPrefix, 0) == 0; });
}

class TreeBuilderTest : public ::testing::Test {
 protected:
  TreeBuilderTest()
      : mController(new (std::nothrow) VQCSensorDataController(0x800000), VQPST_Individual, VQPAT_New),
        mTree(new (std::nothrow) VQCSensorIoTree, VQPST_Individual, VQPAT_New),
        mDelta(new (std::nothrow) VQCSensorIoTreeDelta, VQPST_Individual, VQPAT_New),
        mScenario(mSan) {}

  void SetUp() override { mSan.enter(); }

  VQCSensorLinuxIoTreeBuilder& builder() {
    if (!mBuilder) mBuilder.reset(new VQCSensorLinuxIoTreeBuilder(&mFlags, mController, mTree, mDelta, mParts.get()));
    return *mBuilder;
  }
  // One build as the start-up and the refresher run it; a refresh applies
  // its delta to the tree under the refresh lock.
  void refresh() {
    builder().gatherSanInfo();
    mTree->lockForRefresh();
    builder().build();
    mDeltaWasEmpty = mDelta->isEmpty();
    mDeleted = mDelta->numberOfDeletedIoPaths();
    mNewPaths = mDelta->getNumNewNamedPaths();
    mReActivated = mDelta->getNumActiveNamedPaths();
    mNewTargets = mDelta->numberOfNewFcTargets();
    mChanged = 0;
    for (auto lIt = mDelta->beginChangedIoPaths(); lIt != mDelta->endChangedIoPaths(); ++lIt) ++mChanged;
    mTree->applyDelta(*mDelta);
    mTree->unlockAfterRefresh();
    builder().clearSanInfo();
  }

  quvtest::SimulatedSan mSan;
  VQCSensorTopologyFlags mFlags;
  quvtest::DiscoveryParts mParts;
  VQCPointer<VQCSensorDataController> mController;
  VQCPointer<VQCSensorIoTree> mTree;
  VQCPointer<VQCSensorIoTreeDelta> mDelta;
  std::unique_ptr<VQCSensorLinuxIoTreeBuilder> mBuilder;
  ScenarioWriter mScenario;
  bool mDeltaWasEmpty = true;
  unsigned int mDeleted = 0, mNewPaths = 0, mReActivated = 0, mNewTargets = 0, mChanged = 0;
};

TEST_F(TreeBuilderTest, ThreeAdaptersOfWhichTheSecondFailsToOpen) {
  mScenario.line("adapter simfc-0 2000000000000001 1000000000000001")
      .line("adapter simfc-1 2000000000000002 1000000000000002 open=fail")
      .line("adapter simfc-2 2000000000000003 1000000000000003")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .map("simfc-0", "sdb", 1, 1, "6006016000000002")
      .map("simfc-2", "sdc", 2, 0, "6006016000000003")
      .write();
  refresh();
  EXPECT_EQ(2u, builder().getAdapterHandles().size());
  EXPECT_EQ(2u, mTree->numberOfFcInitiators());
  EXPECT_EQ(2u, mTree->numberOfFcTargets());
  EXPECT_EQ(3u, mTree->numberOfScsiLuns());
  EXPECT_EQ((Lines{"1000000000000001|sda", "1000000000000001|sdb", "1000000000000003|sdc"}), activePaths(*mTree));
  EXPECT_TRUE(mTree->hasScsiLun("6006016000000002"));
  // The vendor library probe found no library: both flags stay false.
  EXPECT_FALSE(mFlags.isQuvFcSupported());
  EXPECT_FALSE(mFlags.hasQuvAdapters());
  EXPECT_EQ(0u, builder().numberOfTargetMappings());
  EXPECT_EQ(0u, builder().numberOfProcessedDevices());

  // The adapters are opened once; the builder closes both and frees the
  // library once.
  mBuilder.reset();
  Lines const lCalls = mSan.calls();
  EXPECT_EQ(1u, sCount(lCalls, "load"));
  EXPECT_EQ(1u, sCount(lCalls, "open simfc-0"));
  EXPECT_EQ(1u, sCount(lCalls, "open simfc-2"));
  EXPECT_EQ(2u, sCount(lCalls, "close"));
  EXPECT_EQ(1u, sCount(lCalls, "free"));
}

// The library hands out the first adapter's handle again for the second:
// the second is skipped, the live handle stays open and is closed once.
TEST_F(TreeBuilderTest, AHandleHandedOutTwiceSkipsTheSecondAdapter) {
  mScenario.line("adapter simfc-0 2000000000000001 1000000000000001 handle=5")
      .line("adapter simfc-1 2000000000000002 1000000000000002 handle=5")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .map("simfc-1", "sdb", 2, 0, "6006016000000002")
      .write();
  refresh();
  EXPECT_EQ(1u, builder().getAdapterHandles().size());
  EXPECT_EQ((Lines{"1000000000000001|sda"}), activePaths(*mTree));
  refresh();
  EXPECT_TRUE(mDeltaWasEmpty);
  mBuilder.reset();
  Lines const lCalls = mSan.calls();
  EXPECT_EQ(1u, sCount(lCalls, "close"));
  EXPECT_EQ(1u, sCount(lCalls, "free"));
}

TEST_F(TreeBuilderTest, NoAdapterOrNoWorkingAdapterEndsTheSensor) {
  struct Case {
    char const* mScenario;
    char const* mText;
  } const lCases[] = {
      {"", "No Adapters... Sensor would terminate"},
      {"adapter simfc-0 2000000000000001 1000000000000001 open=fail\n"
       "adapter simfc-1 2000000000000002 1000000000000002 attributes=fail\n",
       "No properly working Adapters... Sensor would terminate"},
  };
  for (Case const& lrCase : lCases) {
    SCOPED_TRACE(lrCase.mText);
    mSan.writeScenario(lrCase.mScenario);
    VQCSensorLinuxIoTreeBuilder lBuilder(&mFlags, mController, mTree, mDelta, mParts.get());
    try {
      lBuilder.gatherSanInfo();
      ADD_FAILURE() << "no exit condition";
    } catch (VQCExitConditionEx const& lEx) {
      EXPECT_STREQ(lrCase.mText, lEx.what());
      EXPECT_EQ(19u, lEx.getCode());
    }
  }
  // Freed once per builder, not again when the builder goes.
  Lines const lCalls = mSan.calls();
  EXPECT_EQ(2u, sCount(lCalls, "load"));
  EXPECT_EQ(2u, sCount(lCalls, "free"));
  EXPECT_EQ(1u, sCount(lCalls, "close"));
}

TEST_F(TreeBuilderTest, AFailingMappingLeavesTheAdapterWithoutPaths) {
  mScenario.line("adapter simfc-0 2000000000000001 1000000000000001 mapping=fail")
      .line("adapter simfc-1 2000000000000002 1000000000000002")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .map("simfc-1", "sdb", 2, 0, "6006016000000002")
      .write();
  refresh();
  EXPECT_EQ(2u, mTree->numberOfFcInitiators());
  EXPECT_EQ((Lines{"1000000000000002|sdb"}), activePaths(*mTree));
}

TEST_F(TreeBuilderTest, RefreshesRecordLostAndFoundTargetsNewLunsAndChangedLogicalIds) {
  auto lScenario = [this](bool acSecondTarget, bool acThirdLun, char const* acpFirstDevice) {
    ScenarioWriter lWriter(mSan);
    lWriter.line("adapter simfc-0 2000000000000001 1000000000000001");
    lWriter.map("simfc-0", acpFirstDevice, 1, 0, "6006016000000001").map("simfc-0", "sdb", 1, 1, "6006016000000002");
    if (acThirdLun) lWriter.map("simfc-0", "sdd", 1, 2, "6006016000000004");
    if (acSecondTarget) lWriter.map("simfc-0", "sdc", 2, 0, "6006016000000003");
    lWriter.write();
  };
  lScenario(true, false, "sda");
  refresh();
  ASSERT_EQ(3u, mTree->numberOfIoPaths());

  // Nothing changed: an empty delta.
  refresh();
  EXPECT_TRUE(mDeltaWasEmpty);

  // Target 2 is lost: it, its LUN and its path become obsolete.
  lScenario(false, false, "sda");
  refresh();
  EXPECT_EQ(1u, mDeleted);
  EXPECT_EQ(2u, mTree->numberOfIoPaths());
  EXPECT_EQ(1u, mTree->numberOfObsoleteFcTargets());
  EXPECT_EQ(1u, mTree->numberOfObsoleteScsiLuns());
  EXPECT_EQ(1u, mTree->numberOfObsoleteIoPaths());

  // Found again, and a LUN added behind target 1.
  lScenario(true, true, "sda");
  refresh();
  EXPECT_EQ(1u, mReActivated);
  EXPECT_EQ(1u, mNewPaths);
  EXPECT_EQ(0u, mNewTargets);
  EXPECT_EQ(0u, mTree->numberOfObsoleteIoPaths());
  EXPECT_EQ(0u, mTree->numberOfObsoleteFcTargets());
  EXPECT_EQ((Lines{"1000000000000001|sda", "1000000000000001|sdb", "1000000000000001|sdc", "1000000000000001|sdd"}),
            activePaths(*mTree));

  // The LUN behind target 1, OS LUN 0 comes back under another device: the
  // path's logical id and display name change, nothing is deleted.
  lScenario(true, true, "sde");
  refresh();
  EXPECT_EQ(1u, mChanged);
  EXPECT_EQ(0u, mDeleted);
  EXPECT_EQ((Lines{"1000000000000001|sdb", "1000000000000001|sdc", "1000000000000001|sdd", "1000000000000001|sde"}),
            activePaths(*mTree));
  bool lFound = false;
  for (auto lIt = mTree->beginIoPaths(); lIt != mTree->endIoPaths(); ++lIt) {
    if (std::string(lIt->second->getLunDisplayName().get()).find("/sde") == std::string::npos) continue;
    EXPECT_EQ("0 : " + mScenario.device("sde"), lIt->second->getLunDisplayName().get());
    lFound = true;
  }
  EXPECT_TRUE(lFound);
}

// A target's REPORT LUNS answer filters its mapping entries; a target of
// all-ones WWNs is a transient one and is left out.
TEST_F(TreeBuilderTest, ReportLunsFilterEntriesAndTransientTargetsAreIgnored) {
  std::string const lTransient = mScenario.device("sdt");
  std::ofstream(lTransient).flush();
  mScenario.line("adapter simfc-0 2000000000000001 1000000000000001")
      .line("reportluns " + targetPort(1) + " 0,1")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .map("simfc-0", "sdb", 1, 1, "6006016000000002")
      .map("simfc-0", "sdc", 1, 2, "6006016000000003")
      .map("simfc-0", "sdd", 2, 5, "6006016000000004")
      .line("map simfc-0 " + lTransient + " 0 9 0 0x010900 ffffffffffffffff 5006016100000009 0")
      .line(quvtest::naaDeviceLine(lTransient, "6006016000000009"))
      .write();
  refresh();
  EXPECT_EQ((Lines{"1000000000000001|sda", "1000000000000001|sdb", "1000000000000001|sdd"}), activePaths(*mTree));
  EXPECT_EQ(2u, mTree->numberOfFcTargets());
  EXPECT_EQ(0u, builder().numberOfLunMappings());
}

// Each port walks only the entries seen through it, so a target that only
// the second port reaches gets its path on that port, and a LUN seen through
// both ports keeps one path per port across refreshes.
TEST_F(TreeBuilderTest, PathsStayOnThePortTheyRunThrough) {
  mScenario.line("adapter simfc-0 2000000000000001 1000000000000001,1000000000000002")
      .map("simfc-0", "sda", 1, 0, "6006016000000001", "1000000000000001")
      .map("simfc-0", "sdb", 1, 0, "6006016000000001", "1000000000000002")
      .map("simfc-0", "sdc", 2, 0, "6006016000000003", "1000000000000002")
      .write();
  refresh();
  Lines const lExpected = {"1000000000000001|sda", "1000000000000002|sdb", "1000000000000002|sdc"};
  EXPECT_EQ(lExpected, activePaths(*mTree));
  EXPECT_EQ(2u, mTree->numberOfScsiLuns());
  refresh();
  EXPECT_TRUE(mDeltaWasEmpty);
  EXPECT_EQ(lExpected, activePaths(*mTree));
}

// A gathering that comes again before any build is a refresh: the adapters
// are not opened a second time (which the library would refuse, ending the
// sensor for want of a working adapter).
TEST_F(TreeBuilderTest, TheFirstRunIsToldByWhatWasListedNotByAnEmptyTree) {
  mScenario.line("adapter simfc-0 2000000000000001 1000000000000001")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .write();
  builder().gatherSanInfo();
  builder().clearSanInfo();
  ASSERT_TRUE(mTree->isEmpty());
  refresh();
  EXPECT_EQ((Lines{"1000000000000001|sda"}), activePaths(*mTree));
  EXPECT_EQ(1u, sCount(mSan.calls(), "open"));
}

TEST_F(TreeBuilderTest, MultipathDriverNamesThePseudoDevicesOfNewLunsAndTheirChanges) {
  mParts.setPowerPath({{"6006016000000001", "emcpowera"}});
  mScenario.line("adapter simfc-0 2000000000000001 1000000000000001")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .map("simfc-0", "sdb", 1, 1, "6006016000000002")
      .write();
  refresh();
  EXPECT_TRUE(mFlags.isMultipathActive());
  auto lPseudo = [this](char const* acpLun) {
    VQCPointer<VQCSensorScsiLun> lLun(mTree->getScsiLun(acpLun));
    return std::string(lLun->getPseudoDevName().get());
  };
  EXPECT_EQ("emcpowera", lPseudo("6006016000000001"));
  EXPECT_EQ("", lPseudo("6006016000000002"));
  mParts.setPowerPath({{"6006016000000001", "emcpowerc"}, {"6006016000000002", "emcpowerb"}});
  refresh();
  EXPECT_EQ(0u, mDeleted);
  EXPECT_EQ("emcpowerc", lPseudo("6006016000000001"));
  EXPECT_EQ("emcpowerb", lPseudo("6006016000000002"));
}

TEST(LinuxDeviceIdTest, CutsAtTheSemicolonAndRefusesGenericDevices) {
  VQCSensorTopologyFlags lFlags;
  quvtest::DiscoveryParts lParts;
  VQCPointer<VQCSensorDataController> lController(new (std::nothrow) VQCSensorDataController(1), VQPST_Individual,
                                                  VQPAT_New);
  VQCPointer<VQCSensorIoTree> lTree(new (std::nothrow) VQCSensorIoTree, VQPST_Individual, VQPAT_New);
  VQCPointer<VQCSensorIoTreeDelta> lDelta(new (std::nothrow) VQCSensorIoTreeDelta, VQPST_Individual, VQPAT_New);
  VQCSensorLinuxIoTreeBuilder lBuilder(&lFlags, lController, lTree, lDelta, lParts.get());
  VQCString lId;
  lBuilder.__processDeviceId("/dev/sdb;1", lId);
  EXPECT_STREQ("/dev/sdb", lId.get());
  lBuilder.__processDeviceId("/dev/sdc", lId);
  EXPECT_STREQ("/dev/sdc", lId.get());
  EXPECT_THROW(lBuilder.__processDeviceId("/dev/sg3", lId), VQCNotSupportedEx);
  EXPECT_STREQ("0", VQCSensorIoTreeBuilder::ConvertInt2String(0).get());
  EXPECT_STREQ("4294967295", VQCSensorIoTreeBuilder::ConvertInt2String(4294967295u).get());
}

}  // namespace
