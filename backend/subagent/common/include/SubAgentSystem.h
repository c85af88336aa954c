// VQCSubAgentSystem: the system object of quv-sa. It creates and owns the
// sub-agent's objects (message layer, request writer 0 on segment 0xdead,
// response reader 0 on segment 0xbeef, the heartbeat conditional, the
// response lists, the AgentX sub-agent and the three threads) and serves the
// sub-agent as its host.
#ifndef VQ_SUBAGENT_SUBAGENTSYSTEM_H
#define VQ_SUBAGENT_SUBAGENTSYSTEM_H

#include <atomic>

#include "AgentSystem.h"
#include "NapManager.h"
#include "Pointer.h"
#include "SubAgent.h"
#include "SubAgentNapV1Hacker.h"
#include "SubAgentResponseLists.h"
#include "VQString.h"

class VQCSubAgentSystem : public VQCAgentSystem, public VQCSubAgentHost {
 public:
  static constexpr int cRequestKey = 0xdead;
  static constexpr int cResponseKey = 0xbeef;
  static constexpr unsigned long cSegmentSize = 2048;
  // How long a request waits for the sensor to take the one before it out of
  // the request segment. Well under the master agent's AgentX time-out (1 s
  // by default): a SET that waited longer would be answered by the master
  // with an error while it still went through later, and a Collector that
  // sends it again would have it delivered twice. Once a wait has run out,
  // the sensor is taken as stuck and the next requests only look whether the
  // slot is free (no wait), until one goes through, so that the GETNEXTs
  // behind them on the one SNMP thread keep being served at once.
  static constexpr unsigned int cRequestWaitMs = 250;
  static constexpr unsigned int cStuckSensorWaitMs = 0;

  explicit VQCSubAgentSystem(VQCString const& acrName);
  ~VQCSubAgentSystem() override;

  void preInit() override;
  void init() override;
  void postDestroy() override;
  void destroy() override;
  void processCommandLine(int argc, char** argv) override;
  void setCmdLineArgDescs() override;
  void displayHelp() override;
  void applySettings() override;
  // Also ends a pause of the SNMP listener after a failed agent loop.
  void makeThreadsToExit() override;

  virtual VQCPointer<VQCSubAgent>& getSubAgent() { return mSubAgent; }
  virtual VQCPointer<VQCNapManager>& getNapManager() { return mNapManager; }
  virtual VQCPointer<VQCSubAgentNapV1Hacker>& getNapHacker() { return mNapHacker; }

  // VQCSubAgentHost
  VQCSubAgentResponseLists& getResponseLists() override { return mResponseLists; }
  unsigned int getAckNum() override;
  void setAckNum(unsigned int acAckNum) override;
  unsigned int getPrevAckNum() override;
  void setPrevAckNum(unsigned int acPrevAckNum) override;
  VQCPointer<VQCBuffer> const& getNotAvailableMessage() override;
  unsigned int getMessageVersion(VQCPointer<VQCBuffer> const& acrRequest) override;
  void writeRequest(VQCPointer<VQCBuffer> const& acrRequest) override;

 private:
  unsigned int mAckNum;
  unsigned int mPrevAckNum;
  VQCPointer<VQCSubAgent> mSubAgent;
  // The agent as the stop path sees it: makeThreadsToExit may run on the
  // signal thread while init is still filling mSubAgent.
  std::atomic<VQCSubAgent*> mpStoppableAgent{nullptr};
  VQCPointer<VQCNapManager> mNapManager;
  VQCPointer<VQCSubAgentNapV1Hacker> mNapHacker;
  VQCSubAgentResponseLists mResponseLists;
  // The last request found the request segment full for its whole wait.
  bool mSensorStuck = false;
};

#endif
