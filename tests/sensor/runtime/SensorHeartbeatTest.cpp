// The sensor's heartbeat thread one period at a time (its beat after each
// wait): the own pid file, the sub-agent's and, with FC support and
// vendor-API adapters, the scope agent's. Each peer is a real process that
// holds its pid file as a running daemon does; its renewals are set on the
// file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "SensorHeartbeatHandler.h"
#include "SensorSystem.h"
#include "SystemTestSupport.h"
#include "TestSupport.h"

namespace {

char const* const cThread = "SensorHeartbeatThread";
char const* const cFile = "backend/sensor/runtime/SensorHeartbeatHandler";

// What the sensor logs of one peer.
struct PeerLines {
  char const* mpName;      // the peer's pid file in the sensor directory
  char const* mpChecking;  // trace, before its check
  char const* mpGettingStatus;
  char const* mpAlive;
  char const* mpGone;
};

PeerLines const cSubAgent = {
    "quv-sa.pid", "Checking the status of SubAgent", "Getting the status of the actual subagent process/service",
    "SubAgent alive, but not modifying the mod time of pid file", "Failed in getting the status of subagent"};
PeerLines const cScopeAgent = {
    "quv-sca.pid", "Checking the status of ScopeAgent", "Getting the status of the actual scopeagent process/service",
    "Scopeagent alive but not modifing the mod time of pid file", "Failed in getting the status of scopeagent"};

class SensorHeartbeat : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VQ_QUV_SENSOR_DIR", mDir.path().c_str(), 1);
    mSystem.preInit();
    std::ofstream(mDir.file("quv-sn.pid")) << "1\n";
  }
  void TearDown() override { unsetenv("VQ_QUV_SENSOR_DIR"); }

  size_t lines(char const* acpTag, char const* acpText) { return mLog.count({acpTag, cThread, cFile, acpText}); }

  quvtest::TempDir mDir;
  quvtest::LogCapture mLog;
  VQCSensorSystem mSystem{VQCString("quv-sn")};
};

// Each peer in turn stops renewing while it lives, renews again, then dies,
// while the other peer renews every period. A silent live peer is looked up
// from the second check without a change on and tolerated; a dead one stops
// the sensor at the second check without a change, not at the first: two to
// three periods after its last renewal.
TEST_F(SensorHeartbeat, APeerIsToleratedWhileItLivesAndStopsTheSensorAtItsSecondMissAfterDeath) {
  for (bool lScopeAgentFails : {false, true}) {
    PeerLines const& lrFailing = lScopeAgentFails ? cScopeAgent : cSubAgent;
    PeerLines const& lrHealthy = lScopeAgentFails ? cSubAgent : cScopeAgent;
    SCOPED_TRACE(lrFailing.mpName);
    mLog.clear();
    VQCSensorSystem lSystem{VQCString("quv-sn")};
    lSystem.preInit();
    lSystem.setQuvFcSupported(true);
    lSystem.setQuvAdapters(true);
    quvtest::Child lFailing, lHealthy;
    std::string const lFailingPath = mDir.file(lrFailing.mpName), lHealthyPath = mDir.file(lrHealthy.mpName);
    ASSERT_EQ('o', quvtest::startInstance(lFailing, lFailingPath));
    ASSERT_EQ('o', quvtest::startInstance(lHealthy, lHealthyPath));
    time_t lTime = 1000;
    ASSERT_TRUE(quvtest::setModTime(lFailingPath, lTime));
    VQCSensorHeartbeatHandler lHandler(&lSystem, 240);
    enum Step { cRenew, cSilent, cKill };
    struct Period {
      Step mStep;
      bool mGoesOn;
      unsigned int mLookedUp;  // status queries (notices) so far
      unsigned int mAlive;     // "alive" notices so far
    } const lPeriods[] = {
        {cSilent, true, 0, 0},  // the first check records the time
        {cSilent, true, 0, 0},  // first miss: nothing visible
        {cSilent, true, 1, 1},  {cSilent, true, 2, 2},
        {cRenew, true, 2, 2},   {cKill, true, 2, 2},  // dead, but only one miss yet
        {cSilent, false, 3, 2},
    };
    int lNumber = 0;
    for (Period const& lrPeriod : lPeriods) {
      SCOPED_TRACE("period " + std::to_string(++lNumber));
      if (lrPeriod.mStep == cRenew) {
        ASSERT_TRUE(quvtest::setModTime(lFailingPath, lTime += 10));
      }
      if (lrPeriod.mStep == cKill) lFailing.kill();
      ASSERT_TRUE(quvtest::setModTime(lHealthyPath, 2000 + lNumber));
      EXPECT_EQ(lrPeriod.mGoesOn, lHandler.beat(lSystem));
      EXPECT_EQ(!lrPeriod.mGoesOn, lSystem.isSetForExit());
      EXPECT_EQ(lrPeriod.mLookedUp, lines("-N-", lrFailing.mpGettingStatus));
      EXPECT_EQ(lrPeriod.mAlive, lines("-N-", lrFailing.mpAlive));
      EXPECT_EQ(lrPeriod.mGoesOn ? 0u : 1u, lines("-H-", lrFailing.mpGone));
      EXPECT_EQ(0u, lines("-N-", lrHealthy.mpGettingStatus));
    }
    EXPECT_EQ(unsigned(lNumber), lines("-T-", "Updating the status"));
    EXPECT_EQ(unsigned(lNumber), lines("-T-", cSubAgent.mpChecking));
    // The sub-agent's death ends the period before the scope agent's check.
    EXPECT_EQ(unsigned(lScopeAgentFails ? lNumber : lNumber - 1), lines("-T-", cScopeAgent.mpChecking));
    EXPECT_EQ(3u, mLog.count({"-W-", "CheckStatus", "Modfication time of the " + lFailingPath + " hasn't changed"}));
  }
}

// Without FC support or vendor-API adapters the scope agent's pid file is
// never examined, even when it is missing; with both it is, and a missing
// file counts as a miss.
TEST_F(SensorHeartbeat, TheScopeAgentIsWatchedOnlyWithFcSupportAndAdapters) {
  quvtest::Child lSubAgent;
  std::string const lSubAgentPath = mDir.file("quv-sa.pid");
  ASSERT_EQ('o', quvtest::startInstance(lSubAgent, lSubAgentPath));
  VQCSensorHeartbeatHandler lHandler(&mSystem, 240);
  std::string const lStatFailed = "Failed in stat on " + mDir.file("quv-sca.pid") + " file";
  for (int lPeriod = 1; lPeriod <= 3; ++lPeriod) {
    ASSERT_TRUE(quvtest::setModTime(lSubAgentPath, 1000 + lPeriod));
    mSystem.setQuvAdapters(lPeriod != 2);  // FC support itself stays off
    EXPECT_TRUE(lHandler.beat(mSystem));
  }
  EXPECT_EQ(0u, lines("-T-", cScopeAgent.mpChecking));
  EXPECT_EQ(0u, mLog.count({lStatFailed}));
  mSystem.setQuvFcSupported(true);
  ASSERT_TRUE(quvtest::setModTime(lSubAgentPath, 1100));
  EXPECT_TRUE(lHandler.beat(mSystem));
  EXPECT_EQ(1u, mLog.count({"-W-", "CheckStatus", lStatFailed}));
  ASSERT_TRUE(quvtest::setModTime(lSubAgentPath, 1101));
  EXPECT_FALSE(lHandler.beat(mSystem));
  EXPECT_EQ(1u, lines("-H-", cScopeAgent.mpGone));
  EXPECT_EQ(0u, mLog.count({"hasn't changed"}));
}

// An own pid file that cannot be touched stops the sensor before any peer is
// checked.
TEST_F(SensorHeartbeat, AnOwnPidFileThatCannotBeTouchedStopsTheSensor) {
  ASSERT_EQ(0, unlink(mDir.file("quv-sn.pid").c_str()));
  VQCSensorHeartbeatHandler lHandler(&mSystem, 240);
  EXPECT_FALSE(lHandler.beat(mSystem));
  EXPECT_EQ(1u, lines("-H-", "Failed in updating the status"));
  EXPECT_EQ(0u, lines("-T-", cSubAgent.mpChecking));
  EXPECT_TRUE(mSystem.isSetForExit());
}

}  // namespace
