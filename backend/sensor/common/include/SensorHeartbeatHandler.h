// Thread 0 of quv-sn: once per heartbeat period touches the sensor's pid
// file and checks the sub-agent's and, with FC support and vendor-API
// adapters, the scope agent's; a peer found dead, or an own pid file that
// cannot be touched, stops the sensor. A peer that dies is found two to
// three periods after its last renewal.
#ifndef VQ_SENSOR_SENSORHEARTBEATHANDLER_H
#define VQ_SENSOR_SENSORHEARTBEATHANDLER_H

#include "CommonHeartbeat.h"
#include "ConditionTimedWaitThreadComponent.h"
#include "Pointer.h"

class VQCSensorSystem;

void* SensorHeartbeatThread(void* apArgs);

class VQCSensorHeartbeatHandler : public VQCConditionTimedWaitThreadComponent {
 public:
  static constexpr char const* cName = "SensorHeartbeatThread";

  VQCSensorHeartbeatHandler(VQCSystemInterface* apSystem, unsigned int acWaitTime);
  ~VQCSensorHeartbeatHandler() override;

  VQCPointer<VQCCheckHeartbeat>& getSubAgentHeartbeat() { return mSubAgentHeartbeat; }
  VQCPointer<VQCCheckHeartbeat>& getScopeAgentHeartbeat() { return mScopeAgentHeartbeat; }
  VQCPointer<VQCSetHeartbeat>& getOwnHeartbeat() { return mOwnHeartbeat; }

  // One period's work, after the wait: touches the own pid file, then checks
  // the sub-agent's and, while the sensor has FC support and vendor-API
  // adapters, the scope agent's. False when it has asked every thread to
  // end: the own file could not be touched, or a peer's file went unchanged
  // at two checks in a row and its process is gone.
  bool beat(VQCSensorSystem& arSystem);

 private:
  VQCPointer<VQCCheckHeartbeat> mSubAgentHeartbeat;
  VQCPointer<VQCCheckHeartbeat> mScopeAgentHeartbeat;
  VQCPointer<VQCSetHeartbeat> mOwnHeartbeat;
};

#endif
