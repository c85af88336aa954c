// The sensor's commands that reach its feature modules and its Collector
// information: GetData, PauseReporting, ResumeReporting and StartModule
// (served on this thread by the module of their request type, as the worker
// serves a Collector's request, without recording a Collector or sniffing),
// SetCollectionPeriod (queued for the worker in the Collector's own format),
// GetCollector and SetDummyCollector.
#include "Exceptions.h"
#include "Log.h"
#include "NapTypes.h"
#include "SensorCommandRequests.h"
#include "SensorCommands.h"
#include "SensorSystem.h"

namespace {

// Each handler first gets the sensor object from the system pointer, then reads its arguments and
// fills the reply that the listener sends. Commands for a feature module build an element, wrap it
// in a request and run the module to completion before returning, so a slow module holds up the
// listener. The collection period is queued instead, and the two Collector commands build no
// request at all.
constexpr char const* cFile = "backend/sensor/commands/SensorControlCommands";

// Every command of this file needs the sensor itself.
VQCSensorSystem* sSensorOf(VQCSystem* apSystem) {
  // The command table hands every handler a plain VQCSystem, while the registry, the NAP manager
  // and the Collector information are reached through the derived class, hence the checked cast.
  VQCSensorSystem* lpSensor = dynamic_cast<VQCSensorSystem*>(apSystem);
  VQ_ASSERT(lpSensor != 0, "lpSensor != 0", "sSensorOf", cFile);
  return lpSensor;
}

// Serves the request through the feature module of its type and sets the
// reply from the module's first response. A type without module raises
// VQCNotFoundEx, which ends the command thread.
void sHandleControlRequest(VQCSensorSystem* apSystem, std::string& arReply, unsigned char acRequestType,
                           VQCPointer<VQCNapRequestMessage>& arRequest) {
  VQCPointer<VQCSensorFeatureModule> lModule;
  apSystem->getFeatureModuleRegistry()->get(acRequestType, lModule);
  VQSFeatureModuleResult lResult;
  lModule->processMessage(arRequest, 1, lResult);
  // This default is set after the module has run and stands when a response exists but is not
  // meant for the response queue, or carries no buffer. A module without a response gives "Got no
  // output" instead.
  arReply = "Error processing message!";
  VQ_LOG(VQLL_Notice, "-N-", "sHandleControlRequest", cFile, "Before processing Response");
  if (!lResult.mHasResponse) {
    arReply = "Got no output";
    return;
  }
  if (lResult.mResponseTarget != VQSFeatureModuleResult::cResponseQueueTarget || lResult.mResponseBuffers.isEmpty())
    return;
  arReply = sReplyOfResponse(*apSystem->getNapManager(), lResult.mResponseBuffers.front());
}

// Builds the request around the element and serves it.
void sControlRequest(VQCSensorSystem* apSystem, VQCPointer<VQCNapRequestType> const& acrElement,
                     unsigned char acRequestType, std::string& arReply) {
  VQCPointer<VQCNapRequestMessage> lRequest =
      sBuildCommandRequest(*apSystem->getNapManager(), acrElement, acRequestType, apSystem->getAddress());
  sHandleControlRequest(apSystem, arReply, acRequestType, lRequest);
}

// The version chooses the helper that builds the element: GetData asks for 2, the other callers
// here for 1. The message around the element comes from message handler 1 in either case.
VQCCspRequestHelper const& sBuilder(VQCSensorSystem* apSystem, unsigned int acVersion) {
  return *apSystem->getNapManager()->getRequestHelper(acVersion);
}

}  // namespace

void sHandleGetData(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  VQ_LOG(VQLL_Trace, "-T-", "sHandleGetData", cFile, "Going to process get data command");
  VQCSensorSystem* lpSensor = sSensorOf(apSystem);
  bool lImmediate = false;
  std::string lPath;
  sParseGetDataArgs(arArgs, lImmediate, lPath);
  VQCPointer<VQCNapRequestType> lElement(sBuilder(lpSensor, 2).createGetDataReq(
      lImmediate ? VQGDF_Immediate : VQGDF_Regular, VQGDMF_Merge, 0, 0, 0, 0));
  sControlRequest(lpSensor, lElement, VQRT_GetData, arReply);
  // The module's outcome, a failure text included, goes to the file. The reply is then
  // overwritten, so the user sees only the path: with /tmp/a and the immediate flag, "Wrote the
  // o/p to /tmp/a Immediate".
  sWriteReplyFile(lPath, arReply);
  arReply = "Wrote the o/p to " + lPath;
  if (lImmediate) arReply += " Immediate";
}

void sHandlePauseReporting(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  VQ_LOG(VQLL_Trace, "-T-", "sHandlePauseReporting", cFile, "Going to process Pause Reporting data command");
  VQCSensorSystem* lpSensor = sSensorOf(apSystem);
  VQCPointer<VQCNapRequestType> lElement(sBuilder(lpSensor, 1).createPauseReportingReq());
  sControlRequest(lpSensor, lElement, VQRT_PauseReporting, arReply);
}

void sHandleResumeReporting(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  VQ_LOG(VQLL_Trace, "-T-", "sHandleResumeReporting", cFile, "Going to process Resume Reporting command");
  VQCSensorSystem* lpSensor = sSensorOf(apSystem);
  VQCPointer<VQCNapRequestType> lElement(sBuilder(lpSensor, 1).createResumeReportingReq());
  sControlRequest(lpSensor, lElement, VQRT_ResumeReporting, arReply);
}

void sHandleStartModule(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  VQCSensorSystem* lpSensor = sSensorOf(apSystem);
  std::string lName;
  arArgs >> lName;
  // The module name is matched without regard to case. A missing name leaves lName empty, matches
  // neither module and ends in the exception below.
  if (ClibStrcasecmp(lName.c_str(), "latency") == 0) {
    // These values are set before parsing and so are the starting point for
    // sProcessStartLatencyParams, which receives them along with the rest of the line.
    unsigned int lSearchType = 2;
    unsigned int lBase = 0;
    unsigned int lStep = 1;
    sProcessStartLatencyParams(arArgs, lSearchType, lBase, lStep, arReply);
    VQCPointer<VQCNapRequestType> lElement(
        sBuilder(lpSensor, 1).createSetLatencyParamsReq((unsigned char)lSearchType, lBase, lStep));
    sControlRequest(lpSensor, lElement, VQRT_SetLatencyParams, arReply);
    return;
  }
  if (ClibStrcasecmp(lName.c_str(), "scope") == 0) {
    VQCPointer<VQCNapRequestType> lElement(sBuilder(lpSensor, 1).createSetScopeParamsReq());
    sControlRequest(lpSensor, lElement, VQRT_SetScopeParams, arReply);
    return;
  }
  VQ_LOG(VQLL_Error, "-E-", "sHandleStartModule", cFile, "The arguments specified are invalid");
  arReply = "The arguments specified are invalid";
  // VQCInvalidEx is the one exception the listener survives: it sends the exception's text as the
  // reply and waits for the next command.
  throw VQCInvalidEx(arReply.c_str(), VQEC_Invalid);
}

void sHandleSetCollectionPeriod(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  VQCSensorSystem* lpSensor = sSensorOf(apSystem);
  unsigned short lPeriod = sReadShortArgument(arArgs, arReply);
  // An empty refusal means the period is acceptable. Otherwise the refusal is returned as an
  // ordinary reply, without an exception, and nothing is queued.
  arReply = sCollectionPeriodRefusal(lPeriod);
  if (!arReply.empty()) return;
  sQueueCollectionPeriodRequest(lpSensor, *lpSensor->getNapManager(), lPeriod, arReply);
}

void sHandleGetCollector(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  VQCPointer<VQCIpAddress> lAddress = sSensorOf(apSystem)->getCollectorInformation()->getIpAddress();
  // Without a Collector address the pointer is null and the reply reads "COLLECTOR IP: NOT SET".
  arReply = std::string("COLLECTOR IP: ") + (lAddress != 0 ? lAddress->getStringForm() : "NOT SET") + "\n";
}

void sHandleSetDummyCollector(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  VQCSensorSystem* lpSensor = sSensorOf(apSystem);
  unsigned short lVersion = sReadShortArgument(arArgs, arReply);
  VQ_LOG(VQLL_Notice, "-N-", "sHandleSetDummyCollector", cFile, "Version got is %d\n", lVersion);
  // The version goes straight to the sensor object on the listener's thread, with no request built
  // and no queue in between.
  lpSensor->setDummyCollector((unsigned char)(lVersion & 0xFF));
  arReply = "Dummy Collector set with version: " + std::to_string(lVersion);
}
