// The scope feature module: SetScopeParams from the Collector, its replay
// from the backup file, the worker's retries, and scope stop at shutdown.
#include "SensorScopeFeatureModule.h"

#include "CspManager.h"
#include "Exceptions.h"
#include "IpAddress.h"
#include "Log.h"
#include "SensorErrorUtility.h"
#include "SensorQAPIAdapterRegistry.h"
#include "SensorSystem.h"

namespace {
char const* const cFile = "backend/sensor/features/SensorScopeFeatureModule";
char const* const cBackupKey = "SCOPE_EN";
char const* const cBackupLine = "SCOPE_EN\n";

char const* sAddressText(VQCPointer<VQCIpAddress> const& acrAddress) {
  return acrAddress != 0 ? acrAddress->getStringForm() : "0.0.0.0";
}
}  // namespace

VQCSensorScopeFeatureModule::VQCSensorScopeFeatureModule(VQCSensorSystem* apSystem)
    : VQCSensorFeatureModule(apSystem, false), mScopeState(cNotProgrammed), mRetryFlag(0) {}

void VQCSensorScopeFeatureModule::registerFeatureModule() {
  VQ_TRACE("registerFeatureModule", cFile, "Registering the scope feature module");
  VQ_TRACE("registerFeatureModule", cFile, "Registering for the Set Scope Parameters request");
  VQCVector<unsigned int> lTypes(1);
  lTypes.add(VQRT_SetScopeParams);
  VQCSensorFeatureModule::registerFeatureModule(lTypes);
  mScopeState = cNotProgrammed;
}

void VQCSensorScopeFeatureModule::init() {
  VQ_ASSERT(true == mEnableFlag, "true == mEnableFlag", "init", cFile);
  if (mState == cInitialised) {
    VQ_LOG(VQLL_Error, "-E-", "init", cFile, "The scope feature module is already initialized");
    throw VQCRepeatEx("Scope Module already initialized", VQEC_Repeat);
  }
  VQ_TRACE("init", cFile, "Initializing the scope feature module");
  mState = cInitialised;
  mScopeState = cNotProgrammed;
}

void VQCSensorScopeFeatureModule::stop() {
  VQ_ASSERT(true == mEnableFlag, "true == mEnableFlag", "stop", cFile);
  if (mState == cStopped) {
    VQ_LOG(VQLL_Error, "-E-", "stop", cFile, "The scope feature module is already stopped");
    throw VQCRepeatEx("Sensor Module already stopped", VQEC_Repeat);
  }
  if (mState == cCreated) {
    VQ_LOG(VQLL_Error, "-E-", "stop", cFile, "Cannot stop scope module, it is in PreInit state");
    throw VQCNotAllowedEx("Sensor Module not initialized", VQEC_NotAllowed);
  }
  VQ_TRACE("stop", cFile, "Unregistering all nodes registered for scope events");
  VQCSensorSystem* lpSensorSystem = mpSystem;
  VQ_ASSERT(0 != lpSensorSystem, "0 != lpSensorSystem", "stop", cFile);
  VQCPointer<VQCSensorQapiAdapterList> lAdapters;
  try {
    lpSensorSystem->getQAPIAdapterRegistry()->getAllCapable(VQQC_StopScopeCollection, lAdapters);
  } catch (VQCNotFoundEx const&) {
    VQ_TRACE("stop", cFile, "Ignoring absence of Scope-capable QAPI adapters");
  }
  try {
    if (lAdapters != 0)
      for (VQCPointer<VQCSensorQuillonApiInterface> const& lrAdapter : *lAdapters) lrAdapter->stopScopeCollection();
  } catch (VQCException const&) {
    VQ_LOG(VQLL_Info, "-I-", "stop", cFile, "Ignoring the exception as the process is going down");
  }
  mState = cStopped;
  mScopeState = cNotProgrammed;
}

void VQCSensorScopeFeatureModule::processMessage(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                                 unsigned int acNapVersion, VQSFeatureModuleResult& arResult) {
  VQ_TRACE("processMessage", cFile, "Entered");
  VQ_ASSERT(true == mEnableFlag, "true == mEnableFlag", "processMessage", cFile);
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  VQERequestType lType = VQRT_None;
  unsigned int lRequestNo = 0;
  unsigned int lRequestVersion = 0;
  VQCPointer<VQCIpAddress> lSender;
  VQCPointer<VQCIpAddress> lRecipient;
  VQCPointer<VQCNapRequestType> lElement;
  lrManager.getCspUtil()->_GetRequestElements_(lType, lRequestNo, lRequestVersion, lSender, lRecipient, lElement,
                                               acrRequest, lrManager.getMessageHandler(acNapVersion), lrManager);
  VQCPointer<VQCNapCapability> const& lrCapability = mpSystem->getCollectorInformation()->getNapCapability();
  unsigned int const lResponseMessageVersion = lrCapability->getResponseMessageVersion();
  char const* const lpSender = sAddressText(lSender);
  try {
    if (lType != VQRT_SetScopeParams) {
      VQ_LOG(VQLL_Error, "-E-", "processMessage", cFile, "Unsupported Request : %s", NapMessageTypeString(lType));
      throw VQCNotSupportedEx("Unsupported Request", VQEC_NotSupported);
    }
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Received: SetScopeParams from Collector @%s", lpSender);
    VQCPointer<VQCCspSetScopeParamsReq> lScope(lElement);
    handleSetScopeParamsRequest(lRequestVersion, lScope);
    VQCPointer<VQCNapResponseMessage> lResponse;
    lrManager.getNapUtil()->_CreateSuccessResponse_(
        lType, lRequestNo, mpSystem->getAddress(), lResponse,
        lrManager.getResponseHelper(lrCapability->getResponseTypeVersion(VQRST_Success)),
        lrManager.getMessageHandler(lResponseMessageVersion));
    addResponse(lResponse, arResult);
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Serviced: SetScopeParams from Collector @%s", lpSender);
  } catch (VQCHaltEx const&) {
    throw;
  } catch (VQCException const& acrException) {
    VQCPointer<VQCNapResponseMessage> lResponse;
    try {
      _CreateSensorFailedResponse_(mpSystem, acrException, lType, lRequestNo, mpSystem->getAddress(), lResponse,
                                   lrManager.getResponseHelper(lrCapability->getResponseTypeVersion(VQRST_Failure)),
                                   lrManager.getMessageHandler(lResponseMessageVersion));
    } catch (VQCException const& acrFailure) {
      VQ_LOG(VQLL_Error, "-E-", "processMessage", cFile, "Cannot build the failure response: %s", acrFailure.what());
    }
    if (lResponse != 0) addResponse(lResponse, arResult);
    mRetryFlag = 1;
  }
  VQ_TRACE("processMessage", cFile, "Left");
}

void VQCSensorScopeFeatureModule::processMessage(char const* acpLine) {
  VQ_ASSERT(true == mEnableFlag, "true == mEnableFlag", "processMessage", cFile);
  if (acpLine == 0 && mRetryFlag == 0) return;
  try {
    handleSetScopeParamsRequest(0, VQCPointer<VQCCspSetScopeParamsReq>());
  } catch (VQCException const&) {
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "ScopeAgent Registration Failed");
    mScopeState = cNotProgrammed;
    mRetryFlag = 1;
  }
}

void VQCSensorScopeFeatureModule::handleSetScopeParamsRequest(std::uint32_t,
                                                              VQCPointer<VQCCspSetScopeParamsReq> const&) {
  if (mpSystem->hasFc()) {
    if (mScopeState == cProgrammed) {
      VQ_LOG(VQLL_Error, "-E-", "handleSetScopeParamsRequest", cFile,
             "Duplicate Set Scope Params.. already programmed!");
      throw VQCRepeatEx("Refused Set Scope Params.. Already programmed", VQEC_Repeat);
    }
    VQCPointer<VQCSensorQapiAdapterList> lAdapters;
    mpSystem->getQAPIAdapterRegistry()->getAllCapable(VQQC_SetScopeParams, lAdapters);
    try {
      for (VQCPointer<VQCSensorQuillonApiInterface> const& lrAdapter : *lAdapters) lrAdapter->setScopeParams(cScopeLimit);
    } catch (VQCException const& acrException) {
      VQ_LOG(VQLL_Error, "-E-", "handleSetScopeParamsRequest", cFile, "Caught an exception: %s ",
             acrException.what());
      throw;
    }
  }
  mpSystem->getProgrammedStateHandler()->setAsProgrammed(VQCSensorProgrammedStateHandler::cScopeFeature);
  mpSystem->replaceFileLine(VQCString(cBackupKey), cBackupLine);
  mScopeState = cProgrammed;
  VQCSensorImmediateCollector* lpPoller = mpSystem->getImmediateCollector();
  if (lpPoller != 0) lpPoller->enable(VQCSensorProgrammedStateHandler::cScopeFeature);
}
