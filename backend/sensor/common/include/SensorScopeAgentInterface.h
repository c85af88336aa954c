// VQCSensorScopeAgentInterface: the sensor's proxy of the scope agent
// quv-sca. It builds the commands of the scope-agent protocol, sends them
// through its protocol-handler base (one exchange at a time, under
// mCommandMutex) and files the records of a scope-data response into the
// scope datasets of the I/O tree's FC initiators, under the data
// controller's lock, which it takes only once the exchange is over. As an I/O
// tree user it registers the FC targets with the agent: all of them at
// start-up, the new ones after each refresh, without waiting for the answer.
// Targets the agent did not take (it stalled, or their command was lost) are
// kept and sent again before its next command, so that they reach it once it
// answers again. A quv-sca started again while the sensor runs (a service
// manager restarting it after a crash) knows nothing of what the one before
// was told: when the agent's pid file names another process, the targets,
// the scope start and the collection period go to it again before its next
// command.
#ifndef VQ_SENSOR_SENSORSCOPEAGENTINTERFACE_H
#define VQ_SENSOR_SENSORSCOPEAGENTINTERFACE_H

#include <cstdint>
#include <vector>

#include "Buffer.h"
#include "Mutex.h"
#include "Pointer.h"
#include "SensorAgentProtocolHandler.h"
#include "SensorIoTreeUser.h"
#include "SensorScopeProvider.h"
#include "WorldWideName.h"

class VQCSystem;
class VQCEncodableOutStream;
class VQCSensorIoNode;

class VQCSensorScopeAgentInterface : public VQCSensorScopeProvider,
                                     public VQCSensorIoTreeUser,
                                     public VQCSensorAgentProtocolHandler {
 public:
  // The sensor's channels to the agent: reader 2 ("quvscaout.fifo") and
  // writer 2 ("quvscacmd.fifo").
  static constexpr std::uint32_t cReaderNumber = 2;
  static constexpr std::uint32_t cWriterNumber = 2;

  explicit VQCSensorScopeAgentInterface(VQCSystem* apSystem, std::uint32_t aReaderNumber = cReaderNumber,
                                        std::uint32_t aWriterNumber = cWriterNumber,
                                        unsigned int acReplyLimitSeconds = cDefaultReplyLimitSeconds);
  ~VQCSensorScopeAgentInterface() override {}

  void startScope(std::uint32_t aLimit) override;
  void getScopeData(VQCPointer<VQCSensorIoTree> const& acrTree, std::uint32_t aCollectionTime) override;
  void setCollectionPeriod(unsigned int acSeconds) override;
  void stop() override;
  void shutDown() override;

  // RegisterTargets with every FC target of the tree; nothing for none.
  void handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) override;
  // RegisterTargets with the FC targets new in the delta; nothing for none.
  void handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) override;
  void commitDelta() override;

  // Files the records of a scope-data response into the tree's initiators,
  // in the order the agent wrote them. An initiator the tree does not hold
  // has its records read and dropped, so that the entries after it decode.
  // A response of another type, or bytes that do not decode, raise a
  // VQCException; records filed before the fault stay filed.
  void handleEventsData(VQCPointer<VQCBuffer> const& acrResponse, VQCPointer<VQCSensorIoTree> const& acrTree,
                        std::uint32_t aCollectionTime);

 private:
  // The owed responses were taken as lost: every target is sent again.
  void responsesLost() override;

  // Before an exchange: when the agent's pid file names another process than
  // at the last exchange, every target, and the scope start and collection
  // period it had been given, are to be sent again. Call with mCommandMutex
  // held.
  void __followAgentRestart();
  // Sends the scope start and collection period again to an agent started
  // again; they stay due when it fails. Call with mCommandMutex held.
  void __sendProgrammingAgain();

  // Keeps a target of the tree (a copy) to be sent.
  void __addTarget(VQCPointer<VQCSensorIoNode> const& acrTarget);
  // Sends the kept targets without waiting; a failure is logged, not raised.
  void __registerPendingTargets();
  // RegisterTargets with the targets not yet sent, before a command
  // (waiting for the answer) or from a tree user (not waiting); they stay
  // pending when it fails. Call with mCommandMutex held.
  void __sendPendingTargets(bool acWait);

  // A command of a code and one u32 (StartScope, SetCollectionPeriod).
  static VQCPointer<VQCBuffer> codeAndValue(unsigned char aCode, std::uint32_t aValue);
  // One target of RegisterTargets as the tree held it when it was given:
  // node WWN, port WWN, FC address. A copy, so that sending it again later
  // reads nothing of the tree without its lock.
  struct STarget {
    VQCWorldWideName mNode;
    VQCWorldWideName mPort;
    unsigned int mAddress;
  };
  static STarget targetOf(VQCPointer<VQCSensorIoNode> const& acrTarget);
  static void encodeTarget(STarget const& acrTarget, VQCEncodableOutStream& arOut);

  VQCPointer<VQCMutex> mCommandMutex;
  // Every FC target given to the interface, and those the agent has not
  // been sent yet (or lost). Under mCommandMutex.
  std::vector<STarget> mTargets;
  std::vector<STarget> mPendingTargets;
  // The agent's process at the last exchange (0: not known yet), the limit
  // of the scope start it was given (0: scope not started) and the
  // collection period it was given (0: none), and whether an agent started
  // again is still to be sent those. Under mCommandMutex.
  long mAgentPid = 0;
  std::uint32_t mScopeLimit = 0;
  unsigned int mCollectionPeriod = 0;
  bool mProgrammingDue = false;
};

#endif
