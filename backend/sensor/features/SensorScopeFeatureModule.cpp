// The scope feature module: SetScopeParams from the Collector, its replay
// from the backup file, the worker's retries, and scope stop at shutdown.
#include "SensorScopeFeatureModule.h"

#include "Exceptions.h"
#include "IpAddress.h"
#include "Log.h"
#include "SensorQAPIAdapterRegistry.h"
#include "SensorSystem.h"

namespace {
// Turns scope collection on through the capable adapters and stops it at shutdown. A Collector
// request and a text line end in the same handler, which tells the adapters, sets the shared
// programmed flag, rewrites the backup line and enables the poller. A failure on either way sets
// mRetryFlag, which lets a later call with a null line try again. mScopeState guards against
// programming twice, and init() has to come before stop().
char const* const cFile = "backend/sensor/features/SensorScopeFeatureModule";
char const* const cBackupKey = "SCOPE_EN";
// Scope has no values to store, so the presence of the line is the whole record. The key above is
// the same word without the line end.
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
  // Registering also resets the scope state, as init() and stop() do.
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
  // Having no scope-capable adapter is normal at shutdown, so VQCNotFoundEx is swallowed. Other
  // exceptions from the lookup pass to the caller.
  try {
    lpSensorSystem->getQAPIAdapterRegistry()->getAllCapable(VQQC_StopScopeCollection, lAdapters);
  } catch (VQCNotFoundEx const&) {
    VQ_TRACE("stop", cFile, "Ignoring absence of Scope-capable QAPI adapters");
  }
  try {
    // When the lookup found nothing, the list pointer may still be null, and looping over it would
    // dereference null.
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
  VQSDecodedRequest lRequest;
  decodeRequest(acrRequest, acNapVersion, lRequest);
  // Taken once and used in both log lines; lRequest has to stay alive as long as this pointer is
  // in use.
  char const* const lpSender = sAddressText(lRequest.mSender);
  try {
    if (lRequest.mType != VQRT_SetScopeParams) {
      VQ_LOG(VQLL_Error, "-E-", "processMessage", cFile, "Unsupported Request : %s",
             NapMessageTypeString(lRequest.mType));
      throw VQCNotSupportedEx("Unsupported Request", VQEC_NotSupported);
    }
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Received: SetScopeParams from Collector @%s", lpSender);
    VQCPointer<VQCCspSetScopeParamsReq> lScope(lRequest.mElement);
    handleSetScopeParamsRequest(lRequest.mRequestVersion, lScope);
    putSuccessResponse(lRequest.mType, lRequest.mRequestNo, lRequest.mResponseMessageVersion, arResult);
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Serviced: SetScopeParams from Collector @%s", lpSender);
  } catch (VQCHaltEx const&) {
    throw;
  } catch (VQCException const& acrException) {
    putFailureResponse(acrException, lRequest.mType, lRequest.mRequestNo, lRequest.mResponseMessageVersion,
                       arResult);
    // The Collector gets its failure response, and the flag also lets processMessage(0) repeat the
    // attempt without a new request.
    mRetryFlag = 1;
  }
  VQ_TRACE("processMessage", cFile, "Left");
}

void VQCSensorScopeFeatureModule::processMessage(char const* acpLine) {
  VQ_ASSERT(true == mEnableFlag, "true == mEnableFlag", "processMessage", cFile);
  // A null line stands for a retry and does nothing unless a failure was noted. A real line is
  // replayed whatever the flag says: null with flag 0 returns, null with flag 1 goes on, and
  // "SCOPE_EN" goes on in both cases.
  if (acpLine == 0 && mRetryFlag == 0) return;
  try {
    // Version 0 and a null request will do, because the handler leaves both parameters unnamed and
    // reads neither. Code that starts to use them has to allow for this call.
    handleSetScopeParamsRequest(0, VQCPointer<VQCCspSetScopeParamsReq>());
  } catch (VQCException const&) {
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "ScopeAgent Registration Failed");
    // The exception stops here, so the caller of a replay or retry learns of the failure only
    // through the log and these two members.
    mScopeState = cNotProgrammed;
    mRetryFlag = 1;
  }
}

void VQCSensorScopeFeatureModule::handleSetScopeParamsRequest(std::uint32_t,
                                                              VQCPointer<VQCCspSetScopeParamsReq> const&) {
  // Without FC there are no adapters to tell and no duplicate check. The request still succeeds
  // and is recorded as programmed, and repeating it succeeds again.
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
      // Rethrown before the programmed flag, the backup line and the state are touched, so a
      // failed attempt is not recorded as programmed.
      throw;
    }
  }
  mpSystem->getProgrammedStateHandler()->setAsProgrammed(VQCSensorProgrammedStateHandler::cScopeFeature);
  mpSystem->replaceFileLine(VQCString(cBackupKey), cBackupLine);
  mScopeState = cProgrammed;
  // A start-up that has not made thread 4 (yet) has no poller to tell.
  if (mpSystem->numberOfThreadComponents() > VQSTN_QuillonDataPoller)
    mpSystem->getQuillonDataPoller()->enable(VQQF_Scope);
}
