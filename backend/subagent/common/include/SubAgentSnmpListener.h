// Thread 2 of quv-sa: runs the AgentX agent loop, on which every SET and
// GETNEXT of the Collector is handled, one at a time.
#ifndef VQ_SUBAGENT_SUBAGENTSNMPLISTENER_H
#define VQ_SUBAGENT_SUBAGENTSNMPLISTENER_H

#include "TimedWaitThreadComponent.h"

void* SubAgentSnmpListenerThread(void* apArgs);

class VQCSnmpListenerThread : public VQCTimedWaitThreadComponent {
 public:
  VQCSnmpListenerThread(VQCSystemInterface* apSystem, unsigned int acWaitSeconds)
      : VQCThreadComponent(SubAgentSnmpListenerThread, "Snmp Handler Thread", apSystem),
        VQCTimedWaitThreadComponent(SubAgentSnmpListenerThread, "Snmp Handler Thread", apSystem, acWaitSeconds) {}
  ~VQCSnmpListenerThread() override {}
};

#endif
