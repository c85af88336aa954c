/*
 * Keeps a heartbeat going between this process and the sensor from one thread. The constructor
 * builds an object that marks this process's pid file and one that examines the sensor's, and the
 * thread function reaches both through the component it is given. Each round waits, renews the own
 * mark, then checks the sensor. If the own mark cannot be renewed, or the sensor is silent and its
 * process status cannot be read, the whole system is asked to stop.
 */
#include "SubAgentHeartbeatHandler.h"

#include "Exceptions.h"
#include "Log.h"
#include "SubAgentSystem.h"

namespace {
char const* const cFile = "backend/subagent/SubAgentHeartbeatHandler";
// The single entry is conditional 0, the same one the loop passes to timedWait. The count 1 given
// to the base constructors must match the length of this array.
unsigned int const gcHeartbeatConditionals[1] = {0};
}  // namespace

VQCSubAgentHeartbeatHandler::VQCSubAgentHeartbeatHandler(VQCSystemInterface* apSystem, unsigned int acTimeout)
    : VQCThreadComponent(SubAgentHeartbeatThread, cName, apSystem),
      VQCConditionWaitThreadComponent(SubAgentHeartbeatThread, cName, apSystem, gcHeartbeatConditionals, 1),
      VQCTimedWaitThreadComponent(SubAgentHeartbeatThread, cName, apSystem, acTimeout),
      VQCConditionTimedWaitThreadComponent(gcHeartbeatConditionals, 1, acTimeout),
      mSensorHeartbeat(),
      mOwnHeartbeat() {
  // The sensor's path is derived from the install directory, while the own path is taken
  // ready-made from the system, so both settings must be in place before this object is built.
  VQCPointer<VQCString> lSensorPath(new (std::nothrow) VQCString(apSystem->getInstallDir() + "/quv-sn.pid"));
  VQCPointer<VQCString> lOwnPath(new (std::nothrow) VQCString(apSystem->getPidFilePathStr()));
  VQCPointer<VQCSetHeartbeat> lOwn(new (std::nothrow) VQCSetHeartbeat(lOwnPath));
  mOwnHeartbeat = lOwn;
  VQCPointer<VQCCheckHeartbeat> lSensor(new (std::nothrow) VQCCheckHeartbeat(lSensorPath, apSystem));
  mSensorHeartbeat = lSensor;
}

VQCSubAgentHeartbeatHandler::~VQCSubAgentHeartbeatHandler() {}

void* SubAgentHeartbeatThread(void* apArgs) {
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "SubAgentHeartbeatThread", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  // A null member and an object of another class both end up as 0, so one test below covers both.
  VQCSubAgentSystem* lpSystem = lpArgs->mpSystem ? dynamic_cast<VQCSubAgentSystem*>(lpArgs->mpSystem) : 0;
  VQCSubAgentHeartbeatHandler* lpComponent =
      lpArgs->mpComponent ? dynamic_cast<VQCSubAgentHeartbeatHandler*>(lpArgs->mpComponent) : 0;
  if (lpSystem == 0 || lpComponent == 0) {
    VQ_LOG(VQLL_Alert, "-A-", "SubAgentHeartbeatThread", cFile,
           "Dynamic cast of base class failed, error. Exiting the thread abnormally.");
    return 0;
  }
  while (!lpComponent->isSetForExit()) {
    unsigned int const lWait = lpComponent->getWaitTime();
    VQ_LOG(VQLL_Trace, "-T-", "SubAgentHeartbeatThread", cFile, "Going to wait for %u seconds", lWait);
    try {
      // Running out of time is the normal tick and is swallowed. A wake-up before that takes the
      // same way down, so unless the exit flag is set it also leads to a full round.
      lpSystem->timedWait(0, lWait);
    } catch (VQCTimeOutEx const&) {
    }
    // A stop may have arrived during the wait; without this second test the thread would still
    // renew its mark and probe the sensor once more.
    if (lpComponent->isSetForExit()) {
      VQ_LOG(VQLL_Assert, "-H-", "SubAgentHeartbeatThread", cFile,
             "Exiting Heartbeat Handler Thread as it is marked for exit.");
      break;
    }
    VQ_TRACE("SubAgentHeartbeatThread", cFile, "Updating the status");
    try {
      // Done before the sensor check, so that a failing sensor does not keep this round's own mark
      // from being renewed.
      lpComponent->getOwnHeartbeat()->SetHeartbeat();
    } catch (VQCClibUtimeFailedEx const&) {
      VQ_LOG(VQLL_Assert, "-H-", "SubAgentHeartbeatThread", cFile, "Failed in updating own status");
      lpSystem->makeThreadsToExit();
      return 0;
    }
    VQ_TRACE("SubAgentHeartbeatThread", cFile, "Checking the Status of Sensor Process");
    try {
      lpComponent->getSensorHeartbeat()->CheckStatus();
    } catch (VQCHeartbeatFailedEx const&) {
      try {
        // A late heartbeat alone is not fatal: the process status decides. If it can be read, the
        // loop goes on and the sensor gets another chance in the next round.
        lpComponent->getSensorHeartbeat()->getProcStatus();
        VQ_TRACE("SubAgentHeartbeatThread", cFile, "Sensor process still running, not updating the status");
      } catch (VQCClibGetProcStatusFailedEx const&) {
        VQ_LOG(VQLL_Assert, "-H-", "SubAgentHeartbeatThread", cFile, "Failed in getting the status of Sensor process");
        lpSystem->makeThreadsToExit();
        return 0;
      }
    }
  }
  return 0;
}
