// VQCAgentHeartbeatHandler: the heartbeat thread of the agents beside the
// sensor (thread 0, waiting on conditional 0). Once per heartbeat period it
// touches the agent's own pid file and checks the sensor's ("quv-sn.pid" in
// the install directory); when the sensor's heartbeat fails and its process
// is gone, or the own pid file cannot be touched, it stops the agent. A
// sensor that dies is found two to three periods after its last renewal. The
// log texts and the source file they name are each agent's own: the agent
// hands them in.
#ifndef VQ_SYSTEM_AGENTHEARTBEATHANDLER_H
#define VQ_SYSTEM_AGENTHEARTBEATHANDLER_H

#include "CommonHeartbeat.h"
#include "ConditionTimedWaitThreadComponent.h"
#include "Pointer.h"

class VQCSystem;

// The lines of an agent's heartbeat thread. The thread's name is also the
// method its lines name.
struct VQSAgentHeartbeatTexts {
  char const* mpThread;
  char const* mpFile;              // the source file the lines name
  char const* mpOwnFailed;         // "-H-": the own pid file could not be touched
  char const* mpCheckingSensor;    // trace, before the sensor's heartbeat is checked
  char const* mpCheckingProcess;   // "-N-" before the sensor's process is looked at; 0: none
  unsigned int mSensorStuckLevel;  // the level of the next line
  char const* mpSensorStuck;       // the sensor lives but does not renew its pid file
  char const* mpSensorGone;        // "-H-": the sensor's process is gone
};

void* AgentHeartbeatThread(void* apArgs);

class VQCAgentHeartbeatHandler : public VQCConditionTimedWaitThreadComponent {
 public:
  // acrTexts must outlive the component (a constant of the agent).
  VQCAgentHeartbeatHandler(VQCSystemInterface* apSystem, unsigned int acTimeout,
                           VQSAgentHeartbeatTexts const& acrTexts);
  ~VQCAgentHeartbeatHandler() override {}

  VQCPointer<VQCCheckHeartbeat>& getSensorHeartbeat() { return mSensorHeartbeat; }
  VQCPointer<VQCSetHeartbeat>& getOwnHeartbeat() { return mOwnHeartbeat; }
  VQSAgentHeartbeatTexts const& getTexts() const { return mrTexts; }

  // One period's work, after the wait: renews the own pid file, then checks
  // the sensor's. False when it has asked the system to stop every thread:
  // the own file could not be renewed, or the sensor's file went unchanged at
  // two checks in a row and its process is gone.
  bool beat(VQCSystem& arSystem);

 private:
  VQSAgentHeartbeatTexts const& mrTexts;
  VQCPointer<VQCCheckHeartbeat> mSensorHeartbeat;
  VQCPointer<VQCSetHeartbeat> mOwnHeartbeat;
};

#endif
