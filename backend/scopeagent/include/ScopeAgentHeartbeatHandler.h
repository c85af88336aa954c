// Thread 0 of quv-sca: once per heartbeat period touches the agent's pid file
// and checks the sensor's; when the sensor's heartbeat fails and its process
// is gone, or the own pid file cannot be touched, it stops the agent.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTHEARTBEATHANDLER_H
#define VQ_SCOPEAGENT_SCOPEAGENTHEARTBEATHANDLER_H

#include "CommonHeartbeat.h"
#include "ConditionTimedWaitThreadComponent.h"
#include "Pointer.h"

void* ScopeAgentHeartbeatThread(void* apArgs);

class VQCScopeAgentHeartbeatHandler : public VQCConditionTimedWaitThreadComponent {
 public:
  static constexpr char const* cName = "ScopeAgentHeartbeatThread";

  VQCScopeAgentHeartbeatHandler(VQCSystemInterface* apSystem, unsigned int acTimeout);
  ~VQCScopeAgentHeartbeatHandler() override {}

  VQCPointer<VQCCheckHeartbeat>& getSensorHeartbeat() { return mSensorHeartbeat; }
  VQCPointer<VQCSetHeartbeat>& getOwnHeartbeat() { return mOwnHeartbeat; }

 private:
  VQCPointer<VQCCheckHeartbeat> mSensorHeartbeat;
  VQCPointer<VQCSetHeartbeat> mOwnHeartbeat;
};

#endif
