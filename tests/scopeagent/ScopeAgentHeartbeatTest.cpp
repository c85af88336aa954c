// quv-sca's heartbeat thread one period at a time (its beat after each wait):
// its lines, a sensor that renews, one that lives but no longer renews, and
// one that dies. The sensor is a real process that holds quv-sn.pid as a
// running sensor does; its renewals are set on the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>

#include "AgentHeartbeatHandler.h"
#include "ProcessInstanceManager.h"
#include "ScopeAgentSystem.h"
#include "SystemTestSupport.h"
#include "TestSupport.h"

namespace {

char const* const cThread = "ScopeAgentHeartbeatThread";
char const* const cFile = "backend/scopeagent/ScopeAgentHeartbeatHandler";
char const* const cGettingStatus = "Checking the status of the actual sensor process/service";
char const* const cStillRunning = "Sensor process still running, but not updating the heartbeat";
char const* const cGone = "Failed in getting the status of Sensor";

class ScopeAgentHeartbeat : public testing::Test {
 protected:
  ScopeAgentHeartbeat() {
    mSystem.setInstallDir(mDir.path().c_str());
    mSystem.setPidFilePathStr(VQCString(mDir.file("quv-sca.pid").c_str()));
    mSystem.mProcessInstanceManager =
        VQCPointer<VQCProcessInstanceManager>(new VQCProcessInstanceManager(mSystem.getPidFilePathStr()));
    std::ofstream(mDir.file("quv-sca.pid")) << "1\n";
  }

  void SetUp() override {
    ASSERT_EQ('o', quvtest::startInstance(mSensor, sensorPidFile()));
    ASSERT_TRUE(quvtest::setModTime(sensorPidFile(), mSensorTime));
  }

  std::string sensorPidFile() const { return mDir.file("quv-sn.pid"); }
  void sensorRenews() { ASSERT_TRUE(quvtest::setModTime(sensorPidFile(), mSensorTime += 10)); }
  size_t lines(char const* acpTag, char const* acpText) { return mLog.count({acpTag, cThread, cFile, acpText}); }

  quvtest::TempDir mDir;
  quvtest::LogCapture mLog;
  quvtest::TestSystem mSystem{"quv-sca"};
  quvtest::Child mSensor;
  time_t mSensorTime = 1000;
};

// Each period renews the agent's own pid file and checks the sensor's, with
// the trace lines of the thread under the agent's own source file.
TEST_F(ScopeAgentHeartbeat, EachPeriodRenewsTheOwnFileAndChecksTheSensors) {
  ASSERT_TRUE(quvtest::setModTime(mDir.file("quv-sca.pid"), 5));
  VQCAgentHeartbeatHandler lHandler(&mSystem, 240, gcScopeAgentHeartbeatTexts);
  EXPECT_TRUE(lHandler.beat(mSystem));
  struct stat lOwn;
  ASSERT_EQ(0, stat(mDir.file("quv-sca.pid").c_str(), &lOwn));
  EXPECT_GE(lOwn.st_mtime, time(nullptr) - 60);
  EXPECT_EQ(1u, lines("-T-", "Updating the status"));
  EXPECT_EQ(1u, lines("-T-", "Checking the status of Sensor"));
  EXPECT_EQ(1u, mLog.count({"-T-", "SetHeartbeat", "Setting the mod time of " + mDir.file("quv-sca.pid")}));
  // An own pid file that cannot be renewed stops the agent.
  ASSERT_EQ(0, unlink(mDir.file("quv-sca.pid").c_str()));
  EXPECT_FALSE(lHandler.beat(mSystem));
  EXPECT_EQ(1u, lines("-H-", "Failed in updating the status"));
  EXPECT_TRUE(mSystem.isSetForExit());
}

// A sensor that lives but stopped renewing: nothing at the first check
// without a change, then at every check the warning, the status query's
// notice and the "still running" line, and the agent goes on. Once that
// sensor has died, the next check stops the agent.
TEST_F(ScopeAgentHeartbeat, ASensorAliveButNotRenewingIsToleratedUntilItDies) {
  VQCAgentHeartbeatHandler lHandler(&mSystem, 240, gcScopeAgentHeartbeatTexts);
  EXPECT_TRUE(lHandler.beat(mSystem));  // records the sensor's time
  EXPECT_TRUE(lHandler.beat(mSystem));  // first miss
  EXPECT_EQ(0u, lines("-N-", cGettingStatus));
  for (unsigned int lMiss = 2; lMiss <= 4; ++lMiss) {
    SCOPED_TRACE("miss " + std::to_string(lMiss));
    EXPECT_TRUE(lHandler.beat(mSystem));
    EXPECT_EQ(lMiss - 1, mLog.count({"-W-", "CheckStatus", "backend/sensor/agentcommon/include/CommonHeartbeat",
                                     "Modfication time of the " + sensorPidFile() + " hasn't changed"}));
    EXPECT_EQ(lMiss - 1, lines("-N-", cGettingStatus));
    EXPECT_EQ(lMiss - 1, lines("-N-", cStillRunning));
  }
  EXPECT_FALSE(mSystem.isSetForExit());
  mSensor.kill();
  EXPECT_FALSE(lHandler.beat(mSystem));
  EXPECT_EQ(1u, lines("-H-", cGone));
  EXPECT_TRUE(mSystem.isSetForExit());
}

// A sensor that renews and then dies is found at the second check without a
// renewal, not at the first: two to three periods after its last renewal.
TEST_F(ScopeAgentHeartbeat, ADeadSensorStopsTheAgentAtTheSecondCheckWithoutRenewal) {
  VQCAgentHeartbeatHandler lHandler(&mSystem, 240, gcScopeAgentHeartbeatTexts);
  EXPECT_TRUE(lHandler.beat(mSystem));
  sensorRenews();
  EXPECT_TRUE(lHandler.beat(mSystem));
  mSensor.kill();  // its pid file stays, as after SIGKILL
  EXPECT_TRUE(lHandler.beat(mSystem));
  EXPECT_FALSE(mSystem.isSetForExit());
  EXPECT_EQ(0u, lines("-H-", cGone));
  EXPECT_FALSE(lHandler.beat(mSystem));
  EXPECT_EQ(1u, lines("-N-", cGettingStatus));
  EXPECT_EQ(0u, lines("-N-", cStillRunning));
  EXPECT_EQ(1u, lines("-H-", cGone));
  EXPECT_TRUE(mSystem.isSetForExit());
}

}  // namespace
