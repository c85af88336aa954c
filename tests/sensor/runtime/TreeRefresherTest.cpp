// One refresh of the tree refresher against the simulated SAN, through the
// real libHBAAPI and SG_IO path: the tree users hear of the delta before the
// data manager applies it, and the tree is left unlocked, also when the
// refresh fails.
#include <gtest/gtest.h>

#include <memory>

#include "Exceptions.h"
#include "SanTopologyTestUtil.h"
#include "SensorDataManager.h"
#include "SensorTreeRefresher.h"
#include "SensorTreeUserRegistry.h"

namespace {

// Records what the tree looked like when the delta came; fails on request.
class RecordingUser : public VQCSensorIoTreeUser {
 public:
  explicit RecordingUser(VQCSensorIoTree& arTree) : mrTree(arTree) {}
  void handleInitial(VQCPointer<VQCSensorIoTree> const&) override {}
  void handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) override {
    ++mDeltas;
    mDeletedPaths = acrDelta->numberOfDeletedIoPaths();
    mActivePathsThen = mrTree.numberOfIoPaths();
    if (mFail) throw VQCInvalidEx("the user failed", VQEC_Invalid);
  }
  void commitDelta() override {}

  VQCSensorIoTree& mrTree;
  bool mFail = false;
  int mDeltas = 0;
  unsigned int mDeletedPaths = 0;
  unsigned int mActivePathsThen = 0;
};

class TreeRefresher : public ::testing::Test {
 protected:
  void SetUp() override {
    mSan.enter();
    mSan.writeScenario(quvtest::generateSan(mSan.file(""), 1, 2, 1).mScenario);
    mManager.reset(new VQCSensorDataManager(&mFlags, quvtest::napManager(), mParts.get()));
    // The start-up's first discovery.
    mManager->gatherSanInfo();
    mManager->build();
    mManager->clearSanInfo();
    mpUser = new RecordingUser(*mManager->getIoTree());
    mUsers.add(VQCPointer<VQCSensorIoTreeUser>(mpUser, VQPST_Individual, VQPAT_New));
  }
  // The same SAN without LUN 1.
  void dropLunOne() {
    quvtest::GeneratedSan const lSan = quvtest::generateSan(mSan.file(""), 1, 2, 1);
    std::string lKept;
    size_t lAt = 0;
    for (size_t lEnd; (lEnd = lSan.mScenario.find('\n', lAt)) != std::string::npos; lAt = lEnd + 1) {
      std::string const lLine = lSan.mScenario.substr(lAt, lEnd - lAt + 1);
      if (lLine.find("t0l1p0") == std::string::npos) lKept += lLine;
    }
    mSan.writeScenario(lKept);
  }
  bool treeIsFree() {
    if (!mManager->getIoTree()->tryLock()) return false;
    mManager->getIoTree()->unlock();
    return true;
  }

  quvtest::SimulatedSan mSan;
  VQCSensorTopologyFlags mFlags;
  quvtest::DiscoveryParts mParts;
  std::unique_ptr<VQCSensorDataManager> mManager;
  VQCSensorTreeUserRegistry mUsers;
  RecordingUser* mpUser = 0;
};

TEST_F(TreeRefresher, UsersHearOfTheDeltaBeforeTheTreeChanges) {
  ASSERT_EQ(2u, mManager->getIoTree()->numberOfIoPaths());
  dropLunOne();
  VQCSensorTreeRefresher::refresh(*mManager, mUsers);
  EXPECT_EQ(1, mpUser->mDeltas);
  EXPECT_EQ(1u, mpUser->mDeletedPaths);
  EXPECT_EQ(2u, mpUser->mActivePathsThen);
  // Applied: the path that went is obsolete until a GetData answer reports it.
  VQCSensorIoTree& lrTree = *mManager->getIoTree();
  EXPECT_EQ(1u, lrTree.numberOfIoPaths());
  EXPECT_EQ(1, std::distance(lrTree.beginObsoleteIoPaths(), lrTree.endObsoleteIoPaths()));
  EXPECT_TRUE(mManager->isDeltaEmpty());
  EXPECT_TRUE(treeIsFree());
}

TEST_F(TreeRefresher, AnUnchangedSanStillTellsTheUsersAndChangesNothing) {
  VQCSensorTreeRefresher::refresh(*mManager, mUsers);
  EXPECT_EQ(1, mpUser->mDeltas);
  EXPECT_EQ(0u, mpUser->mDeletedPaths);
  EXPECT_EQ(2u, mManager->getIoTree()->numberOfIoPaths());
  EXPECT_TRUE(treeIsFree());
}

TEST_F(TreeRefresher, AFailedRefreshLeavesTheTreeUnlockedAndUnchanged) {
  dropLunOne();
  mpUser->mFail = true;
  EXPECT_THROW(VQCSensorTreeRefresher::refresh(*mManager, mUsers), VQCInvalidEx);
  EXPECT_TRUE(treeIsFree());
  EXPECT_EQ(2u, mManager->getIoTree()->numberOfIoPaths());
}

}  // namespace
