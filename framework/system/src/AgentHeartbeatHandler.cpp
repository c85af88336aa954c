// The agents' heartbeat thread: renews the agent's pid file and watches the sensor's.
#include "AgentHeartbeatHandler.h"

#include "Exceptions.h"
#include "Log.h"
#include "System.h"

namespace {
char const* const cFile = "framework/system/AgentHeartbeatHandler";
// The same number that AgentHeartbeatThread passes to timedWait; the two must stay in step.
unsigned int const gcHeartbeatConditionals[1] = {0};
}  // namespace

// The most derived class constructs the virtual bases, so the procedure, name and system must be
// given here. The short constructor of VQCConditionTimedWaitThreadComponent names a null procedure
// and system for them, which are ignored.
VQCAgentHeartbeatHandler::VQCAgentHeartbeatHandler(VQCSystemInterface* apSystem, unsigned int acTimeout,
                                                   VQSAgentHeartbeatTexts const& acrTexts)
    : VQCThreadComponent(AgentHeartbeatThread, acrTexts.mpThread, apSystem),
      VQCConditionWaitThreadComponent(AgentHeartbeatThread, acrTexts.mpThread, apSystem, gcHeartbeatConditionals, 1),
      VQCTimedWaitThreadComponent(AgentHeartbeatThread, acrTexts.mpThread, apSystem, acTimeout),
      VQCConditionTimedWaitThreadComponent(gcHeartbeatConditionals, 1, acTimeout),
      mrTexts(acrTexts) {
  VQCPointer<VQCString> lSensorPath(new (std::nothrow) VQCString(apSystem->getInstallDir() + "/quv-sn.pid"));
  VQCPointer<VQCString> lOwnPath(new (std::nothrow) VQCString(apSystem->getPidFilePathStr()));
  mOwnHeartbeat = VQCPointer<VQCSetHeartbeat>(new (std::nothrow) VQCSetHeartbeat(lOwnPath));
  mSensorHeartbeat = VQCPointer<VQCCheckHeartbeat>(new (std::nothrow) VQCCheckHeartbeat(lSensorPath, apSystem));
}

// One round: renew the agent's own pid file, then check the sensor. False means that the thread
// must end, and every path returning it has already called makeThreadsToExit.
bool VQCAgentHeartbeatHandler::beat(VQCSystem& arSystem) {
  char const* const lpMethod = mrTexts.mpThread;
  char const* const lpFile = mrTexts.mpFile;
  VQ_TRACE(lpMethod, lpFile, "Updating the status");
  try {
    // Only a failed utime is handled here. Any other exception leaves the thread procedure as
    // well, which VQCThread answers by stopping the whole system.
    mOwnHeartbeat->SetHeartbeat();
  } catch (VQCClibUtimeFailedEx const&) {
    VQ_LOG(VQLL_Assert, "-H-", lpMethod, lpFile, "%s", mrTexts.mpOwnFailed);
    arSystem.makeThreadsToExit();
    return false;
  }
  VQ_TRACE(lpMethod, lpFile, mrTexts.mpCheckingSensor);
  VQCCheckHeartbeat::Outcome const lOutcome = mSensorHeartbeat->check(mrTexts.mpCheckingProcess, lpMethod, lpFile);
  // A stuck sensor is only logged, at the level the texts choose, and the agent carries on; cEnded
  // alone stops it.
  if (lOutcome == VQCCheckHeartbeat::cStuck)
    VQ_LOG(mrTexts.mSensorStuckLevel, LogTagOf(mrTexts.mSensorStuckLevel), lpMethod, lpFile, "%s",
           mrTexts.mpSensorStuck);
  if (lOutcome != VQCCheckHeartbeat::cEnded) return true;
  VQ_LOG(VQLL_Assert, "-H-", lpMethod, lpFile, "%s", mrTexts.mpSensorGone);
  arSystem.makeThreadsToExit();
  return false;
}

void* AgentHeartbeatThread(void* apArgs) {
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "AgentHeartbeatThread", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  // The component needs dynamic_cast because VQCThreadComponent is a virtual base, from which
  // static_cast cannot go down. A null pointer in the block also ends up in the branch below.
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  VQCAgentHeartbeatHandler* lpComponent = dynamic_cast<VQCAgentHeartbeatHandler*>(lpArgs->mpComponent);
  if (lpSystem == 0 || lpComponent == 0) {
    VQ_LOG(VQLL_Alert, "-A-", "AgentHeartbeatThread", cFile,
           "Dynamic cast of base class failed, error. Exiting the thread abnormally.");
    return 0;
  }
  char const* const lpMethod = lpComponent->getTexts().mpThread;
  char const* const lpFile = lpComponent->getTexts().mpFile;
  while (!lpComponent->isSetForExit()) {
    unsigned int const lWait = lpComponent->getWaitTime();
    VQ_LOG(VQLL_Trace, "-T-", lpMethod, lpFile, "Going to wait for %u seconds", lWait);
    try {
      // A time-out is the normal end of a period, so its exception is swallowed. An earlier
      // wake-up leads to a beat too. The wait comes first, so the first beat follows about one
      // period after the start.
      lpSystem->timedWait(0, lWait);
    } catch (VQCTimeOutEx const&) {
    }
    // Exit may have been requested during the wait; without this second test the pid file would be
    // renewed once more after the request.
    if (lpComponent->isSetForExit()) {
      VQ_LOG(VQLL_Assert, "-H-", lpMethod, lpFile, "Exiting Heartbeat Handler Thread as it is marked for exit.");
      break;
    }
    if (!lpComponent->beat(*lpSystem)) return 0;
  }
  return 0;
}
