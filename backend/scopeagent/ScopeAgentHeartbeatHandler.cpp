// The heartbeat thread: renews the agent's pid file and watches the sensor's.
#include "ScopeAgentHeartbeatHandler.h"

#include "Exceptions.h"
#include "Log.h"
#include "ScopeAgentSystem.h"

namespace {
char const* const cFile = "backend/scopeagent/ScopeAgentHeartbeatHandler";
unsigned int const gcHeartbeatConditionals[1] = {0};
}  // namespace

VQCScopeAgentHeartbeatHandler::VQCScopeAgentHeartbeatHandler(VQCSystemInterface* apSystem, unsigned int acTimeout)
    : VQCThreadComponent(ScopeAgentHeartbeatThread, cName, apSystem),
      VQCConditionWaitThreadComponent(ScopeAgentHeartbeatThread, cName, apSystem, gcHeartbeatConditionals, 1),
      VQCTimedWaitThreadComponent(ScopeAgentHeartbeatThread, cName, apSystem, acTimeout),
      VQCConditionTimedWaitThreadComponent(gcHeartbeatConditionals, 1, acTimeout) {
  // Two pid files are involved: the sensor's sits under the install directory and is only checked,
  // while the agent's own path comes from the system object and is renewed.
  VQCPointer<VQCString> lSensorPath(new (std::nothrow) VQCString(apSystem->getInstallDir() + "/quv-sn.pid"));
  VQCPointer<VQCString> lOwnPath(new (std::nothrow) VQCString(apSystem->getPidFilePathStr()));
  mOwnHeartbeat = VQCPointer<VQCSetHeartbeat>(new (std::nothrow) VQCSetHeartbeat(lOwnPath));
  mSensorHeartbeat = VQCPointer<VQCCheckHeartbeat>(new (std::nothrow) VQCCheckHeartbeat(lSensorPath, apSystem));
}

// Each round waits, renews the agent's own heartbeat and then checks the sensor's. The thread ends
// when it is marked for exit, or when a failure makes it ask the other threads to exit too.
void* ScopeAgentHeartbeatThread(void* apArgs) {
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "ScopeAgentHeartbeatThread", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCScopeAgentSystem* lpSystem = dynamic_cast<VQCScopeAgentSystem*>(lpArgs->mpSystem);
  VQCScopeAgentHeartbeatHandler* lpComponent = dynamic_cast<VQCScopeAgentHeartbeatHandler*>(lpArgs->mpComponent);
  // A pointer dynamic_cast gives null when the object is of another type. The thread then ends
  // alone, without calling makeThreadsToExit.
  if (lpSystem == 0 || lpComponent == 0) {
    VQ_LOG(VQLL_Alert, "-A-", "ScopeAgentHeartbeatThread", cFile,
           "Dynamic cast of base class failed, error. Exiting the thread abnormally.");
    return 0;
  }
  while (!lpComponent->isSetForExit()) {
    // The wait time is read again in each round, so a changed value takes effect from the next
    // wait.
    unsigned int const lWait = lpComponent->getWaitTime();
    VQ_LOG(VQLL_Trace, "-T-", "ScopeAgentHeartbeatThread", cFile, "Going to wait for %u seconds", lWait);
    try {
      // Running out of time is the normal end of this wait, so the timeout exception is swallowed
      // and the round goes on.
      lpSystem->timedWait(0, lWait);
    } catch (VQCTimeOutEx const&) {
    }
    // The exit mark may have been set during the wait. Testing it here avoids one more renewal and
    // sensor check on the way out.
    if (lpComponent->isSetForExit()) {
      VQ_LOG(VQLL_Assert, "-H-", "ScopeAgentHeartbeatThread", cFile,
             "Exiting Heartbeat Handler Thread as it is marked for exit.");
      break;
    }
    VQ_TRACE("ScopeAgentHeartbeatThread", cFile, "Updating the status");
    try {
      lpComponent->getOwnHeartbeat()->SetHeartbeat();
    } catch (VQCClibUtimeFailedEx const&) {
      VQ_LOG(VQLL_Assert, "-H-", "ScopeAgentHeartbeatThread", cFile, "Failed in updating the status");
      // An agent that cannot renew its own heartbeat would look dead to whoever watches the file,
      // so all threads are told to stop.
      lpSystem->makeThreadsToExit();
      return 0;
    }
    VQ_TRACE("ScopeAgentHeartbeatThread", cFile, "Checking the status of Sensor");
    try {
      lpComponent->getSensorHeartbeat()->CheckStatus();
    } catch (VQCHeartbeatFailedEx const&) {
      VQ_LOG(VQLL_Notice, "-N-", "ScopeAgentHeartbeatThread", cFile,
             "Checking the status of the actual sensor process/service");
      try {
        // A stale heartbeat alone does not stop the agent. The process itself is asked for its
        // status, and only when that call throws as well are the threads made to exit.
        lpComponent->getSensorHeartbeat()->getProcStatus();
        VQ_LOG(VQLL_Notice, "-N-", "ScopeAgentHeartbeatThread", cFile,
               "Sensor process still running, but not updating the heartbeat");
      } catch (VQCClibGetProcStatusFailedEx const&) {
        VQ_LOG(VQLL_Assert, "-H-", "ScopeAgentHeartbeatThread", cFile, "Failed in getting the status of Sensor");
        lpSystem->makeThreadsToExit();
        return 0;
      }
    }
  }
  return 0;
}
