// Thread 0: the sensor's heartbeat.
#include "SensorHeartbeatHandler.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "SensorSystem.h"

namespace {
// Updates the sensor's own pid file and watches those of its peers from a thread of its own.
// SensorHeartbeatThread waits on the heartbeat condition for a limited time and then calls beat,
// which updates the own file before it checks the peers. A failed update or a dead peer tells the
// system's threads to exit and ends the loop.
char const* const cFile = "backend/sensor/runtime/SensorHeartbeatHandler";
// The constructor passes this array with a literal count of 1 to two base classes, so a further
// entry means changing both counts.
unsigned int const gcHeartbeatConditionals[1] = {VQSC_Heartbeat};

// Checks one peer's pid file. False when the peer is found dead (the sensor
// is then being stopped): its file went unchanged at two checks in a row and
// its process is gone.
bool sCheckPeer(VQCSensorSystem& arSystem, VQCCheckHeartbeat& arPeer, char const* acpGettingStatus,
                char const* acpFailed, char const* acpAlive) {
  VQCCheckHeartbeat::Outcome const lOutcome = arPeer.check(acpGettingStatus, "SensorHeartbeatThread", cFile);
  // A stuck peer has a stale file but a living process. That is only logged, and the result is
  // still true.
  if (lOutcome == VQCCheckHeartbeat::cStuck)
    VQ_LOG(VQLL_Notice, "-N-", "SensorHeartbeatThread", cFile, "%s", acpAlive);
  if (lOutcome != VQCCheckHeartbeat::cEnded) return true;
  VQ_LOG(VQLL_Assert, "-H-", "SensorHeartbeatThread", cFile, "%s", acpFailed);
  // The shutdown is requested here, so a caller that gets false only has to stop its own work.
  arSystem.makeThreadsToExit();
  return false;
}
}  // namespace

VQCSensorHeartbeatHandler::VQCSensorHeartbeatHandler(VQCSystemInterface* apSystem, unsigned int acWaitTime)
    : VQCThreadComponent(SensorHeartbeatThread, cName, apSystem),
      VQCConditionWaitThreadComponent(SensorHeartbeatThread, cName, apSystem, gcHeartbeatConditionals, 1),
      VQCTimedWaitThreadComponent(SensorHeartbeatThread, cName, apSystem, acWaitTime),
      VQCConditionTimedWaitThreadComponent(gcHeartbeatConditionals, 1, acWaitTime),
      mSubAgentHeartbeat(),
      mScopeAgentHeartbeat(),
      mOwnHeartbeat() {
  VQCPointer<VQCString> lOwnPath(new (std::nothrow) VQCString(apSystem->getPidFilePathStr()));
  // The peers' pid file names are fixed here below the install directory, while the own path comes
  // complete from the system.
  VQCPointer<VQCString> lScopeAgentPath(new (std::nothrow) VQCString(apSystem->getInstallDir() + "/quv-sca.pid"));
  VQCPointer<VQCString> lSubAgentPath(new (std::nothrow) VQCString(apSystem->getInstallDir() + "/quv-sa.pid"));
  VQCPointer<VQCSetHeartbeat> lOwn(new (std::nothrow) VQCSetHeartbeat(lOwnPath));
  mOwnHeartbeat = lOwn;
  VQCPointer<VQCCheckHeartbeat> lSubAgent(new (std::nothrow) VQCCheckHeartbeat(lSubAgentPath, apSystem));
  mSubAgentHeartbeat = lSubAgent;
  VQCPointer<VQCCheckHeartbeat> lScopeAgent(new (std::nothrow) VQCCheckHeartbeat(lScopeAgentPath, apSystem));
  mScopeAgentHeartbeat = lScopeAgent;
}

VQCSensorHeartbeatHandler::~VQCSensorHeartbeatHandler() {}

// Returns false when the thread should end; the system's threads have then already been told to
// exit.
bool VQCSensorHeartbeatHandler::beat(VQCSensorSystem& arSystem) {
  VQ_TRACE("SensorHeartbeatThread", cFile, "Updating the status");
  try {
    // Done before the peer checks, so the own file is updated even in a round that finds a peer
    // dead.
    mOwnHeartbeat->SetHeartbeat();
  } catch (VQCClibUtimeFailedEx const&) {
    VQ_LOG(VQLL_Assert, "-H-", "SensorHeartbeatThread", cFile, "Failed in updating the status");
    arSystem.makeThreadsToExit();
    return false;
  }
  VQ_TRACE("SensorHeartbeatThread", cFile, "Checking the status of SubAgent");
  // A dead subagent ends the round at once, without a look at the scope agent.
  if (!sCheckPeer(arSystem, *mSubAgentHeartbeat, "Getting the status of the actual subagent process/service",
                  "Failed in getting the status of subagent",
                  "SubAgent alive, but not modifying the mod time of pid file"))
    return false;
  // The scope agent is watched only while the sensor has FC support and
  // adapters with the vendor API.
  if (!arSystem.isQuvFcSupported() || !arSystem.hasQuvAdapters()) return true;
  VQ_TRACE("SensorHeartbeatThread", cFile, "Checking the status of ScopeAgent");
  return sCheckPeer(arSystem, *mScopeAgentHeartbeat, "Getting the status of the actual scopeagent process/service",
                    "Failed in getting the status of scopeagent",
                    "Scopeagent alive but not modifing the mod time of pid file");
}

void* SensorHeartbeatThread(void* apArgs) {
  VQ_TRACE("SensorHeartbeatThread", cFile, "Entered");
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "SensorHeartbeatThread", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSensorSystem* lpSystem = lpArgs->mpSystem ? dynamic_cast<VQCSensorSystem*>(lpArgs->mpSystem) : 0;
  VQCSensorHeartbeatHandler* lpComponent =
      lpArgs->mpComponent ? dynamic_cast<VQCSensorHeartbeatHandler*>(lpArgs->mpComponent) : 0;
  // Without both objects there is nothing to wait on or to beat with, so the thread ends before
  // its first wait.
  if (lpSystem == 0 || lpComponent == 0) {
    VQ_LOG(VQLL_Alert, "-A-", "SensorHeartbeatThread", cFile,
           "Dynamic cast of base class failed, error. Exiting the thread abnormally.");
    VQ_TRACE("SensorHeartbeatThread", cFile, "Left");
    return 0;
  }
  while (!lpComponent->isSetForExit()) {
    // Read again in each round, so a changed wait time applies from the next wait on.
    unsigned int const lWait = lpComponent->getWaitTime();
    VQ_LOG(VQLL_Trace, "-T-", "SensorHeartbeatThread", cFile, "Going to wait for %u seconds", lWait);
    try {
      // The wait comes first, so the first beat follows one wait after the start. Running into the
      // timeout is the normal case and leads to a beat, as does an early signal; that is why the
      // exception is swallowed.
      lpSystem->timedWait(VQSC_Heartbeat, lWait);
    } catch (VQCTimeOutEx const&) {
    }
    // The exit flag may have been set during the wait. Without this second test, a stopping sensor
    // would update its pid file and check its peers once more.
    if (lpComponent->isSetForExit()) {
      VQ_LOG(VQLL_Assert, "-H-", "SensorHeartbeatThread", cFile,
             "Exiting Heartbeat Handler Thread as it is marked for exit.");
      break;
    }
    if (!lpComponent->beat(*lpSystem)) break;
  }
  VQ_TRACE("SensorHeartbeatThread", cFile, "Left");
  return 0;
}
