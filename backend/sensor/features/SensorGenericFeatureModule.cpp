// The generic feature module: Handshake, GetData, SetCollectionPeriod,
// PauseReporting and ResumeReporting.
#include "SensorGenericFeatureModule.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "NapStream.h"
#include "SensorCapturedDataStream.h"
#include "SensorErrorUtility.h"
#include "SensorSystem.h"

namespace {
// Answers the Collector's basic requests: it records what a handshake tells, delivers captured
// data, changes the collection period and pauses or resumes reporting. processMessage decodes the
// request, picks a handler by type and turns a refusal, thrown as an exception, into a failure
// response. Three types share one success response, while the handshake and GetData handlers fill
// the result themselves. An immediate GetData is not answered at once: it goes to the poller
// rewritten as a regular one, to be served when it comes round again.
char const* const cFile = "backend/sensor/features/SensorGenericFeatureModule";
unsigned int const cResponseStreamSize = 1024;

// The log lines of the three requests answered with a success response.
struct SSimpleRequest {
  // Both texts are used as format strings with the sender's address as the sole argument, so each
  // must hold exactly one %s.
  unsigned char mType;
  char const* mReceived;
  char const* mServiced;
};
// A new row needs its own branch in processMessage: the last branch there treats a row that is
// neither SetCollectionPeriod nor PauseReporting as ResumeReporting.
SSimpleRequest const gcSimpleRequests[] = {
    {VQRT_SetCollectionPeriod, "Received: SetCollectionPeriod from Collector @%s",
     "Serviced: SetCollectionPeriod from Collector @%s"},
    {VQRT_PauseReporting, "Received: PauseReporting from Collector @%s", "Serviced: PauseReporting from Collector @%s"},
    {VQRT_ResumeReporting, "Received: ResumeReporting from Collector @%s",
     "Serviced: ResumeReporting from Collector @%s"},
};

SSimpleRequest const* sSimpleRequest(unsigned char acType) {
  for (SSimpleRequest const& lrRequest : gcSimpleRequests)
    if (lrRequest.mType == acType) return &lrRequest;
  return 0;
}

char const* sAddressText(VQCPointer<VQCIpAddress> const& acrAddress) {
  return acrAddress != 0 ? acrAddress->getStringForm() : "0.0.0.0";
}
}  // namespace

// The flag is set through the element but the bytes come from the request, so acrElement must be
// the element decoded from acrRequest. Marked as regular, the request takes the captured-data
// branch on its second pass; left as immediate, it would be sent to the poller again. The result
// is the stream's own buffer, not an exact-size copy as in putResponse.
VQCPointer<VQCBuffer> encodeAsRegularGetData(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                             VQCPointer<VQCCspGetDataReq> const& acrElement,
                                             unsigned int acRequestVersion, VQCCspManager const& acrManager) {
  VQCPointer<VQCCspGetDataReq> lElement(acrElement);
  acrManager.getCspUtil()->_SetGetDataParams_(VQGDF_Regular, lElement, acrManager.getRequestHelper(acRequestVersion));
  VQCNapOutStream lStream(cResponseStreamSize);
  acrRequest->encode(lStream);
  return lStream.getBuffer();
}

// Starts disabled and not paused. enable has to be called before the first message, because
// processMessage asserts the flag.
VQCSensorGenericFeatureModule::VQCSensorGenericFeatureModule(VQCSensorSystem* apSystem)
    : VQCSensorFeatureModule(apSystem, false), mPausedFlag(false) {}

VQCSensorGenericFeatureModule::~VQCSensorGenericFeatureModule() {}

// These are the five types processMessage has branches for. A new type needs both: listed here
// without a branch there, it is answered as unsupported.
void VQCSensorGenericFeatureModule::registerFeatureModule() {
  VQ_TRACE("registerFeatureModule", cFile, "Entered");
  VQCVector<unsigned int> lTypes(5);
  lTypes.add(VQRT_Handshake);
  lTypes.add(VQRT_GetData);
  lTypes.add(VQRT_PauseReporting);
  lTypes.add(VQRT_ResumeReporting);
  lTypes.add(VQRT_SetCollectionPeriod);
  VQCSensorFeatureModule::registerFeatureModule(lTypes);
  VQ_TRACE("registerFeatureModule", cFile, "Left");
}

void VQCSensorGenericFeatureModule::init() {
  VQ_TRACE("init", cFile, "Entered");
  // Only a module already initialised is refused, so a stopped one can be initialised again. The
  // pause flag is left alone: a module paused before stop is still paused after the next init.
  if (mState == cInitialised) {
    VQ_LOG(VQLL_Error, "-E-", "init", cFile, "Feature module already in initialized state");
    throw VQCRepeatEx("Generic Module already initialized", VQEC_Repeat);
  }
  mState = cInitialised;
  VQ_TRACE("init", cFile, "Left");
}

void VQCSensorGenericFeatureModule::stop() {
  VQ_TRACE("stop", cFile, "Entered");
  if (mState == cStopped) {
    VQ_LOG(VQLL_Error, "-E-", "stop", cFile, "already in the required state");
    throw VQCRepeatEx("Generic Module already stopped", VQEC_Repeat);
  }
  if (mState == cCreated) {
    VQ_LOG(VQLL_Error, "-E-", "stop", cFile, "Operation cannot be done. Its in preinit state");
    throw VQCNotAllowedEx("Generic Module not initialized", VQEC_NotAllowed);
  }
  mState = cStopped;
  VQ_TRACE("stop", cFile, "Left");
}

// The generic module keeps nothing in the Collector backup file.
void VQCSensorGenericFeatureModule::processMessage(char const* acpLine) {
  VQ_TRACE("processMessage", cFile, "Entered");
  VQ_TRACE("processMessage", cFile, "Left");
}

void VQCSensorGenericFeatureModule::processMessage(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                                   unsigned int acNapVersion, VQSFeatureModuleResult& arResult) {
  VQ_TRACE("processMessage", cFile, "Entered");
  VQ_ASSERT(true == mEnableFlag, "true == mEnableFlag", "processMessage", cFile);
  VQSDecodedRequest lDecoded;
  // This stands outside the try because a failure response needs the type and number found here.
  // When decoding throws, the exception goes to the caller and no response is made.
  decodeRequest(acrRequest, acNapVersion, lDecoded);
  VQERequestType const lType = lDecoded.mType;
  unsigned int const lRequestNo = lDecoded.mRequestNo;
  unsigned int const lRequestVersion = lDecoded.mRequestVersion;
  // The sender and the element are references into lDecoded, and lpSender is text taken from the
  // sender, so lDecoded must outlive them.
  VQCPointer<VQCIpAddress> const& lSender = lDecoded.mSender;
  VQCPointer<VQCNapRequestType> const& lElement = lDecoded.mElement;
  unsigned int const lResponseMessageVersion = lDecoded.mResponseMessageVersion;
  char const* const lpSender = sAddressText(lSender);
  try {
    SSimpleRequest const* lpSimple = sSimpleRequest(lType);
    if (lType == VQRT_Handshake) {
      VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Received: Handshake from Collector @%s", lpSender);
      VQCPointer<VQCNapHandshakeReq> lHandshake(lElement);
      handleHandshakeRequest(lHandshake, lRequestVersion, lRequestNo, lSender, arResult);
    } else if (lType == VQRT_GetData) {
      VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Received: GetData from Collector @%s", lpSender);
      VQCPointer<VQCCspGetDataReq> lGetData(lElement);
      handleGetDataRequest(acrRequest, lGetData, lRequestVersion, lRequestNo, lSender, arResult);
    } else if (lpSimple != 0) {
      VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, lpSimple->mReceived, lpSender);
      if (lType == VQRT_SetCollectionPeriod) {
        VQCPointer<VQCCspSetCollectionPeriodReq> lPeriod(lElement);
        handleSetCollectionPeriodRequest(lRequestVersion, lPeriod);
      } else if (lType == VQRT_PauseReporting) {
        VQCPointer<VQCCspPauseReportingReq> lPause(lElement);
        handlePauseReportingRequest(lRequestVersion, lPause);
      } else {
        VQCPointer<VQCCspResumeReportingReq> lResume(lElement);
        handleResumeReportingRequest(lRequestVersion, lResume);
      }
      // Reached only when the handler returned: a refusal is thrown and goes to the catch below.
      // When PauseReporting comes twice in a row, the first gets this response and the second a
      // failure response.
      putSuccessResponse(lType, lRequestNo, lResponseMessageVersion, arResult);
      VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, lpSimple->mServiced, lpSender);
    } else {
      VQ_LOG(VQLL_Error, "-E-", "processMessage", cFile, "Unsupported Request : %s", NapMessageTypeString(lType));
      throw VQCNotSupportedEx("Unsupported Request", VQEC_NotSupported);
    }
  } catch (VQCHaltEx const&) {
    // A halt passes through unanswered. Its handler stands ahead of the general one because
    // handlers are tried in order, and the general one could otherwise turn the halt into a
    // failure response.
    VQ_TRACE("processMessage", cFile, "Left");
    throw;
  } catch (VQCException const& acrException) {
    putFailureResponse(acrException, lType, lRequestNo, lResponseMessageVersion, arResult);
  }
  VQ_TRACE("processMessage", cFile, "Left");
}

void VQCSensorGenericFeatureModule::handleHandshakeRequest(VQCPointer<VQCNapHandshakeReq> const& acrElement,
                                                           unsigned int acRequestVersion, unsigned int acRequestNo,
                                                           VQCPointer<VQCIpAddress> const& acrSender,
                                                           VQSFeatureModuleResult& arResult) {
  VQ_TRACE("handleHandshakeRequest", cFile, "Entered");
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  VQCPointer<VQCVersion> lVersion;
  VQCString lHostName("");
  VQCPointer<VQCIpAddress> lIpAddress;
  VQEOperatingSystem lOs = VQOS_Unknown;
  VQCString lVariant("");
  VQCPointer<VQCNapCapability> lCapability;
  lrManager.getCspUtil()->_GetHandshakeElements_(lVersion, lHostName, lIpAddress, lOs, lVariant, lCapability,
                                                 acrElement, lrManager.getRequestHelper(acRequestVersion));
  VQ_LOG(VQLL_Notice, "-N-", "handleHandshakeRequest", cFile,
         "Received Handshake: from Collector @%s { RequestNo - %u, RequestType - %s }, Version - %s, HostName - %s, "
         "IpAddress - %s, Os - %u, Variant - %s, Fragment Version - %u, Request Message Version - %u, Response "
         "Message Version - %u",
         sAddressText(acrSender), acRequestNo, NapMessageTypeString(VQRT_Handshake),
         lVersion != 0 ? lVersion->getVersion().get() : "", lHostName.get(), sAddressText(lIpAddress),
         static_cast<unsigned int>(lOs), lVariant.get(), lCapability->getFragmentVersion(),
         lCapability->getRequestMessageVersion(), lCapability->getResponseMessageVersion());
  VQCPointer<VQCSensorCollectorInformation> const& lrInfo = mpSystem->getCollectorInformation();
  // Version and address may come out empty, and then the values stored earlier stay. Host name,
  // operating system and variant are replaced each time, even when they are still at the defaults
  // set above.
  if (lVersion != 0) lrInfo->setVersion(lVersion);
  lrInfo->setHostName(lHostName);
  if (lIpAddress != 0) lrInfo->setIpAddress(lIpAddress);
  lrInfo->setOs(lOs);
  lrInfo->setVariant(lVariant);
  // Must come before the response is built. For each negotiated type the lower version wins: a
  // Collector at 3 and a sensor at 2 settle on 2. What is stored is this settled table, not the
  // capability the Collector sent.
  lrInfo->setNapCapability(lCapability, mpSystem->getNapCapability());

  // Read back so that the response both announces the settled table and is encoded by it. If the
  // handshake fails, processMessage answers with the message version read before it.
  VQCPointer<VQCNapCapability> lNegotiated = lrInfo->getNapCapability();
  VQCPointer<VQCNapResponseMessage> lResponse;
  lrManager.getNapUtil()->_CreateHandshakeResponse_(
      VQRT_Handshake, acRequestNo, mpSystem->getAddress(), mpSystem->getVersion(), mpSystem->getHostName(),
      mpSystem->getAddress(), mpSystem->getOs(), mpSystem->getOsVariant(), lNegotiated, lResponse,
      lrManager.getResponseHelper(lNegotiated->getResponseTypeVersion(VQRST_Handshake)),
      lrManager.getMessageHandler(lNegotiated->getResponseMessageVersion()));
  putResponse(lResponse, arResult);
  // The next answer sends every context again, those without records too.
  gGetDataServed.store(0);
  VQ_TRACE("handleHandshakeRequest", cFile, "Left");
}

void VQCSensorGenericFeatureModule::handleGetDataRequest(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                                         VQCPointer<VQCCspGetDataReq> const& acrElement,
                                                         unsigned int acRequestVersion, unsigned int acRequestNo,
                                                         VQCPointer<VQCIpAddress> const& acrSender,
                                                         VQSFeatureModuleResult& arResult) {
  VQ_TRACE("handleGetDataRequest", cFile, "Entered");
  char const* const lpSender = sAddressText(acrSender);
  // A paused sensor stays silent: returning without a throw means that no failure response is made
  // either. This check comes first, so while paused not even the out-of-sequence answer is sent.
  if (mPausedFlag.load()) {
    VQ_LOG(VQLL_Notice, "-N-", "handleGetDataRequest", cFile, "Cannot Service GetData: System Paused");
    arResult.mHasResponse = 0;
    VQ_TRACE("handleGetDataRequest", cFile, "Left");
    return;
  }
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  // One copy of the pointer serves the whole request. A handshake puts a new table in place rather
  // than changing this one, so the versions read below belong together.
  VQCPointer<VQCNapCapability> lCapability = mpSystem->getCollectorInformation()->getNapCapability();
  unsigned int const lResponseMessageVersion = lCapability->getResponseMessageVersion();
  // This is an ordinary answer, not an exception, and it is given before the request's parameters
  // are read. Returning here also leaves gGetDataServed as it was, since no context has been
  // offered.
  if (!mpSystem->getProgrammedStateHandler()->isLatencyProgrammed()) {
    VQ_LOG(VQLL_Notice, "-N-", "handleGetDataRequest", cFile,
           "Cannot Service GetData: Sensor Not Programmed for Data Collection");
    VQCPointer<VQCNapResponseMessage> lResponse;
    lrManager.getNapUtil()->_CreateOutOfSequenceResponse_(
        VQRT_GetData, acRequestNo, mpSystem->getAddress(), lResponse,
        lrManager.getResponseHelper(lCapability->getResponseTypeVersion(VQRST_OutOfSequence)),
        lrManager.getMessageHandler(lResponseMessageVersion));
    putResponse(lResponse, arResult);
    VQ_LOG(VQLL_Notice, "-N-", "handleGetDataRequest", cFile, "Serviced: GetData (OutOfSequence) from Collector @%s",
           lpSender);
    VQ_TRACE("handleGetDataRequest", cFile, "Left");
    return;
  }
  VQEGetDataFlags lFlags = VQGDF_None;
  VQEGetDataMergeFlags lMergeFlags = VQGDMF_None;
  unsigned int lS1 = 0, lE1 = 0, lS2 = 0, lE2 = 0;
  lrManager.getCspUtil()->_GetGetDataParams_(lFlags, lMergeFlags, lS1, lE1, lS2, lE2, acrElement,
                                             lrManager.getRequestHelper(acRequestVersion));
  if (lFlags == VQGDF_Regular) {
    VQ_LOG(VQLL_Notice, "-N-", "handleGetDataRequest", cFile, "lRespMsgVersion = %d LatencyFlag == %d",
           lResponseMessageVersion, static_cast<int>(lMergeFlags));
    unsigned int const lCapturedDataVersion = lCapability->getResponseTypeVersion(VQRST_CapturedData);
    VQ_LOG(VQLL_Info, "-I-", "handleGetDataRequest", cFile, "Captured Data Version = %d", lCapturedDataVersion);
    VQCPointer<VQCSensorCapturedDataSource> const& lrSource = mpSystem->getCapturedDataSource();
    if (!(lrSource != 0))
      throw VQCNotImplementedEx("No captured data: the sensor has no data manager", VQEC_NotImplemented);
    // The source is given the result's buffer list to fill, so putResponse and its exact copy play
    // no part. The response fields are set only after it returns; an exception goes to
    // processMessage, which answers with a failure response.
    lrSource->getCapturedData(lS1, lE1, lS2, lE2, lMergeFlags, lResponseMessageVersion, lCapturedDataVersion,
                              acRequestNo, mpSystem->getAddress(), arResult.mResponseBuffers);
    arResult.mHasResponse = 1;
    arResult.mResponseTarget = VQSFeatureModuleResult::cResponseQueueTarget;
    VQ_LOG(VQLL_Notice, "-N-", "handleGetDataRequest", cFile, "Serviced: GetData (Regular) from Collector @%s",
           lpSender);
  } else if (lFlags == VQGDF_Immediate) {
    // With no poller this call throws, and the Collector gets a failure response. Only a request
    // the poller has taken is marked as having no response for now.
    __handleImmediateGetData(acrRequest, acrElement, acRequestVersion, acrSender);
    arResult.mHasResponse = 0;
  }
  // From now on a context already offered is left out while it has no
  // records (the captured-data stream reads the flag).
  gGetDataServed.store(1);
  VQ_TRACE("handleGetDataRequest", cFile, "Left");
}

void VQCSensorGenericFeatureModule::__handleImmediateGetData(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                                             VQCPointer<VQCCspGetDataReq> const& acrElement,
                                                             unsigned int acRequestVersion,
                                                             VQCPointer<VQCIpAddress> const& acrSender) {
  VQCSensorImmediateCollector* lpPoller = mpSystem->getImmediateCollector();
  if (lpPoller == 0)
    throw VQCNotImplementedEx("No immediate collection: the sensor has no data poller", VQEC_NotImplemented);
  VQ_LOG(VQLL_Notice, "-N-", "handleGetDataRequest", cFile, "Processed: GetData (Immediate) from Collector @%s",
         sAddressText(acrSender));
  // The poller puts the request back on the task queue after its next
  // collection: it gets the bytes the task queue holds, now a regular GetData.
  lpPoller->doImmediateCollection(
      encodeAsRegularGetData(acrRequest, acrElement, acRequestVersion, *mpSystem->getNapManager()));
}

void VQCSensorGenericFeatureModule::handleSetCollectionPeriodRequest(
    unsigned int acRequestVersion, VQCPointer<VQCCspSetCollectionPeriodReq> const& acrElement) {
  VQ_TRACE("handleSetCollectionPeriodRequest", cFile, "Entered");
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  unsigned int lPeriod = 0;
  lrManager.getCspUtil()->_GetCollectionPeriod_(lPeriod, acrElement, lrManager.getRequestHelper(acRequestVersion));
  // A period equal to the minimum passes. One below it is refused here, before the poller or the
  // scope provider has been given anything.
  if (lPeriod < cMinimumCollectionPeriod) {
    VQ_LOG(VQLL_Notice, "-N-", "handleSetCollectionPeriodRequest", cFile,
           "Cannot Service SetCollectionPeriod: Specified Period %u is less than the minimum %u", lPeriod,
           cMinimumCollectionPeriod);
    throw VQCInvalidEx("Specified Collection Period less than Minimum", VQEC_Invalid);
  }
  VQCSensorImmediateCollector* lpPoller = mpSystem->getImmediateCollector();
  if (lpPoller == 0)
    throw VQCNotImplementedEx("No collection period: the sensor has no data poller", VQEC_NotImplemented);
  lpPoller->setCollectionPeriod(lPeriod);
  VQ_LOG(VQLL_Notice, "-N-", "handleSetCollectionPeriodRequest", cFile,
         "Processing: SetCollectionPeriod - new period %u sec", lPeriod);
  // Sent after the new period is set, so that whoever wakes on it finds the new value and not the
  // old one.
  mpSystem->signal(VQSC_DataPoller);
  // The scope provider exists only with FC support; an empty one is never used.
  VQCPointer<VQCSensorScopeProvider> const& lrScope = mpSystem->getScopeProvider();
  if (mpSystem->hasFc() && lrScope != 0) {
    try {
      lrScope->setCollectionPeriod(lPeriod);
    } catch (VQCException const& acrException) {
      // A failing scope provider does not undo the change: the poller already has the new period,
      // so the failure is only logged and the request still gets its success response.
      VQ_LOG(VQLL_Notice, "-N-", "handleSetCollectionPeriodRequest", cFile, "Caught an exception %s ",
             acrException.what());
    }
  }
  VQ_TRACE("handleSetCollectionPeriodRequest", cFile, "Left");
}

void VQCSensorGenericFeatureModule::handlePauseReportingRequest(unsigned int acRequestVersion,
                                                                VQCPointer<VQCCspPauseReportingReq> const& acrElement) {
  VQ_TRACE("handlePauseReportingRequest", cFile, "Entered");
  // exchange sets the flag and returns its old value in one step, so of two pauses arriving
  // together just one sees false and succeeds. With a separate load and store both could. Of the
  // handlers only GetData's looks at the flag to refuse service; a handshake or a new period is
  // still handled while paused.
  if (mPausedFlag.exchange(true)) {
    VQ_LOG(VQLL_Notice, "-N-", "handlePauseReportingRequest", cFile, "Cannot Service PauseReporting: Already Paused");
    throw VQCRepeatEx("Received PauseReporting when already Paused", VQEC_Repeat);
  }
  VQ_TRACE("handlePauseReportingRequest", cFile, "Left");
}

void VQCSensorGenericFeatureModule::handleResumeReportingRequest(
    unsigned int acRequestVersion, VQCPointer<VQCCspResumeReportingReq> const& acrElement) {
  VQ_TRACE("handleResumeReportingRequest", cFile, "Entered");
  // An old value of true means a pause has just ended. False means there was none to end: the flag
  // stays false and the throw leads to a failure response.
  if (!mPausedFlag.exchange(false)) {
    VQ_LOG(VQLL_Notice, "-N-", "handleResumeReportingRequest", cFile,
           "Cannot Service ResumeReporting: Running already");
    throw VQCRepeatEx("Received ResumeReporting when already Running", VQEC_Repeat);
  }
  VQ_TRACE("handleResumeReportingRequest", cFile, "Left");
}
