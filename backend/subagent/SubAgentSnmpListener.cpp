#include "SubAgentSnmpListener.h"

#include "Exceptions.h"
#include "Log.h"
#include "SubAgentAgentX.h"
#include "SubAgentSystem.h"

namespace {
char const* const cFile = "backend/subagent/SubAgentSnmpListener";
}  // namespace

// Runs the agent loop. Each turn waits for SNMP traffic, the library's next
// timer or the stop request, which wakes it, so the exit flag is seen at once
// also when no request comes and when the master agent is gone.
void* SubAgentSnmpListenerThread(void* apArgs) {
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "SubAgentSnmpListenerThread", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSnmpListenerThread* lpComponent = dynamic_cast<VQCSnmpListenerThread*>(lpArgs->mpComponent);
  VQ_ASSERT(0 != lpComponent, "0 != lpSnmpListenerThreadComponent", "SubAgentSnmpListenerThread", cFile);
  VQCSubAgentSystem* lpSystem = dynamic_cast<VQCSubAgentSystem*>(lpArgs->mpSystem);
  VQ_ASSERT(0 != lpSystem, "0 != lpSystem", "SubAgentSnmpListenerThread", cFile);

  VQCPointer<VQCSubAgent> lSubAgent = lpSystem->getSubAgent();
  try {
    for (;;) {
      lSubAgent->snmpListen();
      if (lpComponent->isSetForExit()) {
        VQ_LOG(VQLL_Assert, "-H-", "SubAgentSnmpListenerThread", cFile,
               "Snmp Listener Thread is marked for exiting... exiting");
        break;
      }
    }
  } catch (VQCListenFailedEx const& e) {
    VQ_LOG(VQLL_Assert, "-H-", "SubAgentSnmpListenerThread", cFile, "Failed to listen, error : %s", e.what());
    lpSystem->makeThreadsToExit();
  } catch (VQCHaltEx const& e) {
    VQ_LOG(VQLL_Assert, "-H-", "SubAgentSnmpListenerThread", cFile, "Exiting Snmp Listener with error: %s", e.what());
    lpSystem->makeThreadsToExit();
  } catch (VQCException const& e) {
    VQ_LOG(VQLL_Error, "-E-", "SubAgentSnmpListenerThread", cFile, "Existing Snmp Listener with error: %s", e.what());
    lpSystem->makeThreadsToExit();
  }
  return 0;
}
