// Thread 0 of quv-sa: once per heartbeat period touches the sub-agent's pid
// file and checks the sensor's; when the sensor's heartbeat fails and the
// sensor process is gone, or the own pid file cannot be touched, it stops the
// daemon.
#ifndef VQ_SUBAGENT_SUBAGENTHEARTBEATHANDLER_H
#define VQ_SUBAGENT_SUBAGENTHEARTBEATHANDLER_H

#include "CommonHeartbeat.h"
#include "ConditionTimedWaitThreadComponent.h"
#include "Pointer.h"

void* SubAgentHeartbeatThread(void* apArgs);

class VQCSubAgentHeartbeatHandler : public VQCConditionTimedWaitThreadComponent {
 public:
  static constexpr char const* cName = "SubAgentHeartbeatThread";

  VQCSubAgentHeartbeatHandler(VQCSystemInterface* apSystem, unsigned int acTimeout);
  ~VQCSubAgentHeartbeatHandler() override;

  VQCPointer<VQCCheckHeartbeat>& getSensorHeartbeat() { return mSensorHeartbeat; }
  VQCPointer<VQCSetHeartbeat>& getOwnHeartbeat() { return mOwnHeartbeat; }

 private:
  VQCPointer<VQCCheckHeartbeat> mSensorHeartbeat;
  VQCPointer<VQCSetHeartbeat> mOwnHeartbeat;
};

#endif
