// The sensor's proxy of quv-sca: the scope-provider commands, the target
// registration of the tree user, and the filing of scope-data responses.
#include "SensorScopeAgentInterface.h"

#include <new>

#include "Deadline.h"
#include "EncodableStream.h"
#include "Exceptions.h"
#include "Log.h"
#include "ProcessInstanceManager.h"
#include "ScopeAgentProtocol.h"
#include "SensorCollectionHost.h"
#include "SensorFcTarget.h"
#include "SensorIoTree.h"
#include "SensorIoTreeDelta.h"
#include "SensorScopeRecord.h"
#include "System.h"

namespace {
char const* const cFile = "backend/sensor/scope/SensorScopeAgentInterface";
unsigned int const cCommandSize = 1024;

// Holds the data controller, when the system has one, while records are
// filed: the collection does not hold it during the exchange with the agent.
class FilingLock {
 public:
  explicit FilingLock(VQCSystem* apSystem) : mpController(0) {
    VQCSensorCollectionHost* lpHost = dynamic_cast<VQCSensorCollectionHost*>(apSystem);
    if (lpHost != 0 && lpHost->getDataController() != 0) mpController = lpHost->getDataController().get();
    if (mpController != 0) mpController->lock();
  }
  ~FilingLock() {
    if (mpController != 0) mpController->unlock();
  }
  FilingLock(FilingLock const&) = delete;
  FilingLock& operator=(FilingLock const&) = delete;

 private:
  VQCSensorDataController* mpController;
};
}  // namespace

VQCSensorScopeAgentInterface::VQCSensorScopeAgentInterface(VQCSystem* apSystem, std::uint32_t aReaderNumber,
                                                           std::uint32_t aWriterNumber,
                                                           unsigned int acReplyLimitSeconds)
    : VQCSensorScopeProvider(),
      VQCSensorIoTreeUser(),
      VQCSensorAgentProtocolHandler(apSystem, aReaderNumber, aWriterNumber, acReplyLimitSeconds),
      mCommandMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New) {
  if (!(mCommandMutex != 0)) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
}

VQCPointer<VQCBuffer> VQCSensorScopeAgentInterface::codeAndValue(unsigned char aCode, std::uint32_t aValue) {
  VQCEncodableOutStream lOut(cCommandSize);
  unsigned int const lValue = aValue;
  lOut << aCode << lValue;
  return lOut.getBuffer();
}

void VQCSensorScopeAgentInterface::startScope(std::uint32_t aLimit) {
  VQCMutexGuard lGuard(*mCommandMutex);
  VQ_TRACE("startScope", cFile, "Processing startScopeCollection command...");
  __followAgentRestart();
  __sendPendingTargets(true);
  processNoDataResponseCommand(codeAndValue(VQSSCAC_StartScope, aLimit));
  mScopeLimit = aLimit;
  // An agent started again gets this start; the period it was given before
  // still goes with it.
  if (mProgrammingDue && mCollectionPeriod != 0)
    processNoDataResponseCommand(codeAndValue(VQSSCAC_CollectionPeriod, mCollectionPeriod));
  mProgrammingDue = false;
}

void VQCSensorScopeAgentInterface::getScopeData(VQCPointer<VQCSensorIoTree> const& acrTree,
                                                std::uint32_t aCollectionTime) {
  VQCPointer<VQCBuffer> lResponse;
  {
    VQCMutexGuard lGuard(*mCommandMutex);
    VQ_TRACE("getScopeData", cFile, "Processing Get Scope Data command...");
    __followAgentRestart();
    __sendPendingTargets(true);
    __sendProgrammingAgain();
    processDataResponseCommand(VQSSCAC_GetScopeData, lResponse);
  }
  // The command mutex is free again before the controller is taken: the
  // tree refresher waits for it while it holds the tree, and the GetData
  // answer holds the controller while it waits for the tree.
  FilingLock const lFiling(getSystem());
  handleEventsData(lResponse, acrTree, aCollectionTime);
}

void VQCSensorScopeAgentInterface::setCollectionPeriod(unsigned int acSeconds) {
  VQCMutexGuard lGuard(*mCommandMutex);
  VQ_TRACE("setCollectionPeriod", cFile, "Processing CollectionPeriod command...");
  VQCPointer<VQCBuffer> lCommand = codeAndValue(VQSSCAC_CollectionPeriod, acSeconds);
  VQ_LOG(VQLL_Notice, "-N-", "setCollectionPeriod", cFile, "Limit set is %u", acSeconds);
  __followAgentRestart();
  __sendPendingTargets(true);
  __sendProgrammingAgain();
  processNoDataResponseCommand(lCommand);
  mCollectionPeriod = acSeconds;
}

void VQCSensorScopeAgentInterface::stop() {
  VQCMutexGuard lGuard(*mCommandMutex);
  VQ_TRACE("stop", cFile, "Processing stopScopeCollection command...");
  mScopeLimit = 0;
  mProgrammingDue = false;
  processNoDataResponseCommand(VQSSCAC_Stop);
}

void VQCSensorScopeAgentInterface::shutDown() {
  VQCMutexGuard lGuard(*mCommandMutex);
  VQ_TRACE("shutDown", cFile, "Processing shutDown command...");
  // The wait for the agent's answer goes on although the sensor is stopping:
  // its loop, and the fifo's own waits, which would otherwise give up at once.
  // It lasts at most cShutdownLimitSeconds: a stalled agent does not hold
  // the stop up.
  VQCWaitThroughStop const lThroughStop;
  setShutdownExchange();
  try {
    processNoDataResponseCommand(VQSSCAC_ShutDown);
  } catch (...) {
    clearShutdownExchange();
    throw;
  }
  clearShutdownExchange();
}

VQCSensorScopeAgentInterface::STarget VQCSensorScopeAgentInterface::targetOf(
    VQCPointer<VQCSensorIoNode> const& acrTarget) {
  VQCSensorFcTarget const* lpTarget = dynamic_cast<VQCSensorFcTarget const*>(acrTarget.get());
  if (lpTarget == 0) throw VQCInvalidEx("An FC target entry that is not an FC target", VQEC_Invalid);
  // The names in the protocol's form (octets of 8), not the captured-data one.
  return STarget{static_cast<VQCWorldWideName const&>(*lpTarget->getNodeName()),
                 static_cast<VQCWorldWideName const&>(*lpTarget->getPortName()), lpTarget->getFcAddress()};
}

void VQCSensorScopeAgentInterface::encodeTarget(STarget const& acrTarget, VQCEncodableOutStream& arOut) {
  acrTarget.mNode.encode(arOut);
  acrTarget.mPort.encode(arOut);
  arOut << acrTarget.mAddress;
}

void VQCSensorScopeAgentInterface::handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) {
  VQCMutexGuard lGuard(*mCommandMutex);
  VQ_TRACE("handleInitial", cFile, "Processing Register Targets command...");
  __followAgentRestart();
  VQCSensorIoTree const& lrTree = *acrTree;
  for (auto lIt = lrTree.beginFcTargets(); lIt != lrTree.endFcTargets(); ++lIt) __addTarget(lIt->second);
  __registerPendingTargets();
}

void VQCSensorScopeAgentInterface::handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) {
  VQCMutexGuard lGuard(*mCommandMutex);
  VQ_TRACE("handleDelta", cFile, "Processing Register Targets command...");
  __followAgentRestart();
  VQCSensorIoTreeDelta const& lrDelta = *acrDelta;
  for (auto lIt = lrDelta.beginNewFcTargets(); lIt != lrDelta.endNewFcTargets(); ++lIt) __addTarget(lIt->second);
  __registerPendingTargets();
}

void VQCSensorScopeAgentInterface::__addTarget(VQCPointer<VQCSensorIoNode> const& acrTarget) {
  mTargets.push_back(targetOf(acrTarget));
  mPendingTargets.push_back(mTargets.back());
}

void VQCSensorScopeAgentInterface::__registerPendingTargets() {
  try {
    __sendPendingTargets(false);
  } catch (VQCHaltEx const&) {
    throw;  // the sensor stopping, or out of memory: not the agent's fault
  } catch (VQCException const& acrException) {
    // A fault of the scope feature alone: neither the start nor the tree
    // refresher ends for it.
    VQ_LOG(VQLL_Error, "-E-", "registerTargets", cFile,
           "Registering FC targets with the scope agent failed, they are sent again with its next command: %s",
           acrException.what());
  }
}

void VQCSensorScopeAgentInterface::responsesLost() { mPendingTargets = mTargets; }

void VQCSensorScopeAgentInterface::__followAgentRestart() {
  VQCSystem* lpSystem = getSystem();
  if (lpSystem == nullptr) return;
  VQCString const lPath(lpSystem->getInstallDir() + "/quv-sca.pid");
  long const lPid = VQCProcessInstanceManager::pidRecordedIn(lPath.get());
  if (lPid == 0 || lPid == mAgentPid) return;
  if (mAgentPid != 0) {
    VQ_LOG(VQLL_Notice, "-N-", "followAgentRestart", cFile,
           "The scope agent was started again (process %ld, before %ld): it is sent the targets and the scope "
           "programming again",
           lPid, mAgentPid);
    mPendingTargets = mTargets;
    mProgrammingDue = mScopeLimit != 0 || mCollectionPeriod != 0;
  }
  mAgentPid = lPid;
}

void VQCSensorScopeAgentInterface::__sendProgrammingAgain() {
  if (!mProgrammingDue) return;
  if (mScopeLimit != 0) processNoDataResponseCommand(codeAndValue(VQSSCAC_StartScope, mScopeLimit));
  if (mCollectionPeriod != 0) processNoDataResponseCommand(codeAndValue(VQSSCAC_CollectionPeriod, mCollectionPeriod));
  mProgrammingDue = false;
}

void VQCSensorScopeAgentInterface::__sendPendingTargets(bool acWait) {
  unsigned int const lCount = static_cast<unsigned int>(mPendingTargets.size());
  if (lCount == 0) return;  // the agent refuses a count of 0
  VQCEncodableOutStream lOut(cCommandSize + lCount * 32);
  unsigned char const lCode = VQSSCAC_RegisterTargets;
  lOut << lCode << lCount;
  for (STarget const& lrTarget : mPendingTargets) encodeTarget(lrTarget, lOut);
  if (acWait)
    processNoDataResponseCommand(lOut.getBuffer());
  else
    sendWithoutWaiting(lOut.getBuffer());
  mPendingTargets.clear();
}

void VQCSensorScopeAgentInterface::commitDelta() {
  VQ_TRACE("commitDelta", cFile, "Entered");
  VQ_TRACE("commitDelta", cFile, "Left");
}

void VQCSensorScopeAgentInterface::handleEventsData(VQCPointer<VQCBuffer> const& acrResponse,
                                                    VQCPointer<VQCSensorIoTree> const& acrTree,
                                                    std::uint32_t aCollectionTime) {
  VQCEncodableInStream lIn(acrResponse);
  unsigned char lType = 0;
  lIn >> lType;
  // The agent answers GetScopeData only with scope data; other bytes are
  // refused rather than trusted.
  if (lType != VQSSCAR_ScopeData) throw VQCInvalidEx("Sensor-Agent: Not a scope-data response", VQEC_Invalid);
  unsigned int lInitiators = 0;
  lIn >> lInitiators;
  if (lInitiators == 0) {
    VQ_TRACE("handleEventsData", cFile, "No initiators in scope-data response");
    return;
  }
  VQ_LOG(VQLL_Trace, "-T-", "handleEventsData", cFile, "NumberOfInitiators = %u", lInitiators);
  for (unsigned int i = 0; i < lInitiators; ++i) {
    VQCString lName;
    unsigned int lRecords = 0;
    lIn >> lName >> lRecords;
    VQCSensorIoNode* lpInitiator = acrTree->hasFcInitiator(lName) ? acrTree->getFcInitiator(lName).get() : 0;
    if (lpInitiator == 0 && lRecords > 0)
      VQ_LOG(VQLL_Warning, "-W-", "handleEventsData", cFile,
             "Dropping %u records of Initiator <%s>: not an FC initiator of the I/O tree", lRecords, lName.get());
    for (unsigned int j = 0; j < lRecords; ++j) {
      VQ_LOG(VQLL_Trace, "-T-", "handleEventsData", cFile, "Processing %u of %u Records", j, lRecords);
      VQCPointer<VQCSensorScopeRecord> lRecord(new (std::nothrow) VQCSensorScopeRecord(aCollectionTime),
                                               VQPST_Individual, VQPAT_New);
      if (!(lRecord != 0)) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
      lRecord->decode(lIn);
      if (lpInitiator != 0) lpInitiator->record(VQCPointer<VQCSensorDataRecord>(lRecord), aCollectionTime);
    }
    if (lRecords > 0 && lpInitiator != 0)
      VQ_LOG(VQLL_Notice, "-N-", "handleEventsData", cFile, "Retrieved <%u> records for Initiator <%s>", lRecords,
             lName.get());
  }
}
