// VQCSubAgentAgentX: the sub-agent joined to the host's master agent over
// AgentX with the Net-SNMP agent libraries. It registers the one read-write
// object "vqRawData" under the base OID and runs the agent loop, in which
// Net-SNMP calls NetsnmpMibHandler for every request under the object.
//
// Net-SNMP is used from one thread at a time: init on the starting thread
// before the listener runs, then snmpListen on the listener thread only.
#ifndef VQ_SUBAGENT_SUBAGENTAGENTX_H
#define VQ_SUBAGENT_SUBAGENTAGENTX_H

#include <atomic>

#include "Exceptions.h"
#include "SubAgent.h"

// The agent loop failed five times in a row ("Listening for SNMP failed", 485).
class VQCListenFailedEx : public virtual VQCOpsException {
 public:
  VQCListenFailedEx(char const* acpMessage, unsigned int acCode)
      : VQCException(acpMessage, acCode), VQCOpsException(acpMessage, acCode) {}
  ~VQCListenFailedEx() override {}
};

class VQCSubAgentAgentX : public VQCSubAgent {
 public:
  static constexpr unsigned int cListenFailedCode = 485;
  // Without the stop descriptor (Deadline.h), one turn of the agent loop waits
  // at most this long for SNMP traffic, so that the listener sees a request to
  // stop within that time; with it, a turn waits for traffic, the library's
  // next timer or the stop.
  static constexpr unsigned int cListenWaitMs = 250;
  // How often Net-SNMP looks for a master that went away, unless the
  // configuration (agentxPingInterval) says otherwise.
  static constexpr int cDefaultPingIntervalSeconds = 5;

  VQCSubAgentAgentX(VQCString const& acrName, VQCSubAgentHost* apSystem);
  ~VQCSubAgentAgentX() override;

  void close() override;
  // Joins the master agent and registers the object; throws VQCNotFoundEx
  // ("Couldn't register") when the registration is refused.
  void init() override;
  // Processes the SNMP traffic of one turn of the agent loop (none is fine);
  // VQCListenFailedEx after five failures in a row.
  void snmpListen() override;
  void registerMibHandlers();

  // Asks a listener that pauses after a failure to give up the pause.
  void requestExit() { mExitRequested = true; }

 private:
  int __checkAndProcess(unsigned int acWaitMs);

  std::atomic<bool> mExitRequested;
};

#endif
