// The latency feature module: SetLatencyParams from the Collector, its
// backup-file line and replay, and the stop of latency collection.
#include "SensorLatencyFeatureModule.h"

#include <cstdio>

#include "Exceptions.h"
#include "Log.h"
#include "SensorQuillonApiInterface.h"
#include "SensorQuillonDataPoller.h"
#include "SensorSampleLatencyPoller.h"
#include "SensorSystem.h"

namespace {
// Programs latency collection from two sources, a Collector request and a stored backup line, and
// ends it at shutdown. The request path decodes, validates, tells the capable adapters, rewrites
// the stored line, hands the values to the system and then records them. The replay path parses
// the line and goes straight to the adapters and the mark. Both share mLatencyState and the three
// remembered values, which the duplicate check compares with. init() has to come before stop(),
// and each leaves the state at VQLFMS_NotProgrammed.
char const* const cFile = "backend/sensor/features/SensorLatencyFeatureModule";
// The line built in handleSetLatencyRequest() begins with this same word; keep the two equal, so
// that the key still names the line it replaces.
char const* const cBackupKey = "LATENCY_EN";

char const* sAddressText(VQCPointer<VQCIpAddress> const& acrAddress) {
  // A request without a sender still gets a printable text, because passing a null pointer to %s
  // is undefined behaviour.
  return acrAddress != 0 ? acrAddress->getStringForm() : "0.0.0.0";
}
}  // namespace

// The zeros are no programming. They are compared with a request only once mLatencyState is
// VQLFMS_Programmed, so a first request for 0, 0, 0 is not taken for a duplicate.
VQCSensorLatencyFeatureModule::VQCSensorLatencyFeatureModule(VQCSensorSystem* apSystem)
    : VQCSensorFeatureModule(apSystem, false),
      mLatencyState(VQLFMS_NotProgrammed),
      mSearchType(0),
      mBase(0),
      mStep(0) {}

void VQCSensorLatencyFeatureModule::registerFeatureModule() {
  VQ_LOG(VQLL_Trace, "-T-", "registerFeatureModule", cFile, "Registering the latency feature module.");
  VQ_LOG(VQLL_Trace, "-T-", "registerFeatureModule", cFile,
         "Registering the latency feature module for set latency params ");
  VQCVector<unsigned int> lTypes(1);
  lTypes.add(VQRT_SetLatencyParams);
  VQCSensorFeatureModule::registerFeatureModule(lTypes);
}

void VQCSensorLatencyFeatureModule::init() {
  VQ_ASSERT(this->mEnableFlag == true, "this->mEnableFlag == true", "init", cFile);
  // Just a repeated init() is refused; a module in cStopped passes this check and can be
  // initialised again.
  if (mState == cInitialised) {
    VQ_LOG(VQLL_Error, "-E-", "init", cFile, "The latency feature module is already initialized");
    throw VQCRepeatEx("Latency Module already initialized", VQEC_Repeat);
  }
  mState = cInitialised;
  mLatencyState = VQLFMS_NotProgrammed;
}

// Refuses a module that is already stopped or was never initialised, with a different exception
// for each. A start that got only part of the way is accepted, and just the parts that exist are
// shut down.
void VQCSensorLatencyFeatureModule::stop() {
  if (mState == cStopped) {
    VQ_LOG(VQLL_Error, "-E-", "stop", cFile, "The latency feature module is already stopped");
    throw VQCRepeatEx("Latency Module stopped already", VQEC_Repeat);
  }
  if (mState == cCreated) {
    VQ_LOG(VQLL_Error, "-E-", "stop", cFile, "Stopping the latency feature modle is not allowed.");
    throw VQCNotAllowedEx("Latency Module not initialized", VQEC_NotAllowed);
  }
  // A start that failed before the poller existed has nothing to disable.
  if (mpSystem->numberOfThreadComponents() > VQSTN_QuillonDataPoller) {
    // The thread number is an index, so the count has to exceed it: a poller at index 4 exists
    // only from a count of 5 on.
    mpSystem->getQuillonDataPoller()->disable(VQQF_Latency);
  }
  // Nor one that failed before the adapter registry existed (no adapter).
  if (!(mpSystem->getQAPIAdapterRegistry() != 0)) {
    // The module still ends as stopped on this short way out, so a second stop() is refused here
    // as well.
    mState = cStopped;
    mLatencyState = VQLFMS_NotProgrammed;
    return;
  }
  VQCPointer<VQCSensorQapiAdapterList> lList;
  mpSystem->getQAPIAdapterRegistry()->getAllCapable(VQQC_StopLatencyCollection, lList);
  // A failing adapter must not hold up the shutdown: its exception is logged and dropped, and the
  // state below still becomes cStopped.
  try {
    for (VQCPointer<VQCSensorQuillonApiInterface> const& lrAdapter : *lList) lrAdapter->stopLatencyCollection();
  } catch (VQCException const&) {
    VQ_LOG(VQLL_Info, "-I-", "stop", cFile, "Ignoring the exception as the process is going down");
  }
  mState = cStopped;
  mLatencyState = VQLFMS_NotProgrammed;
}

void VQCSensorLatencyFeatureModule::processMessage(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                                   unsigned int acNapVersion, VQSFeatureModuleResult& arResult) {
  VQ_ASSERT(true == mEnableFlag, "true == mEnableFlag", "processMessage", cFile);
  VQSDecodedRequest lRequest;
  // Decoding stays outside the try because the failure response needs the type, number and version
  // that it fills in.
  decodeRequest(acrRequest, acNapVersion, lRequest);
  try {
    if (lRequest.mType != VQRT_SetLatencyParams) {
      VQ_LOG(VQLL_Error, "-E-", "processMessage", cFile, "Unsupported Request : %s",
             NapMessageTypeString(lRequest.mType));
      throw VQCNotSupportedEx("Unsupported Request", VQEC_NotSupported);
    }
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Received: SetLatencyParams from Collector @%s",
           sAddressText(lRequest.mSender));
    // The element is viewed as a latency request only after the type check above has ruled out the
    // other types.
    handleSetLatencyRequest(lRequest.mRequestVersion, VQCPointer<VQCCspSetLatencyParamsReq>(lRequest.mElement));
    putSuccessResponse(lRequest.mType, lRequest.mRequestNo, lRequest.mResponseMessageVersion, arResult);
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Serviced: SetLatencyParams from Collector @%s",
           sAddressText(lRequest.mSender));
  } catch (VQCHaltEx const&) {
    // A halt goes on to the caller and no response is put for it; this handler has to stand before
    // the general one.
    throw;
  } catch (VQCException const& acrException) {
    // The remaining VQCException cases end as an answer to the Collector. A duplicate, for
    // example, raises VQCRepeatEx below and comes back as a failure response.
    putFailureResponse(acrException, lRequest.mType, lRequest.mRequestNo, lRequest.mResponseMessageVersion,
                       arResult);
  }
}

// Applies a Collector request. The checks come first and the adapters next, so a refusal or an
// adapter's exception leaves the backup line, the system's parameters and the remembered values as
// they were.
void VQCSensorLatencyFeatureModule::handleSetLatencyRequest(uint32_t aRequestVersion,
                                                            VQCPointer<VQCCspSetLatencyParamsReq> const& acrRequest) {
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  VQELatencyFlags lFlags = static_cast<VQELatencyFlags>(0);
  unsigned int lPeriod = 0;
  unsigned char lSearchType = 0;
  unsigned int lBase = 0;
  unsigned int lStep = 0;
  lrManager.getCspUtil()->_GetLatencyParams_(lFlags, lPeriod, lSearchType, lBase, lStep, acrRequest,
                                             lrManager.getRequestHelper(aRequestVersion));
  // A bad programming is refused now, whether it is to apply now or at a
  // later boundary: the programming in force keeps running, and the backup
  // file never holds a line that its replay would refuse.
  char lFault[cLatencyFaultSize];
  if (VQLatencyProgrammingFault(lSearchType, lBase, lStep, lFault)) {
    VQ_LOG(VQLL_Error, "-E-", "handleSetLatencyRequest", cFile, "%s", lFault);
    throw VQCInvalidEx(lFault, VQEC_Invalid);
  }
  bool lReprogramming = false;
  if (mLatencyState == VQLFMS_Programmed) {
    // Flags and period take no part in this comparison: a request that changes only those two is
    // refused as a duplicate.
    if (areLatencyParamsSame(aRequestVersion, acrRequest)) {
      VQ_LOG(VQLL_Error, "-E-", "handleSetLatencyRequest", cFile, "Duplicate Set Latency Params.. already set!");
      throw VQCRepeatEx("Refused Duplicate Set Latency Params", VQEC_Repeat);
    }
    lReprogramming = true;
  }
  // A first programming goes to the adapters whatever its flags are. A reprogramming reaches them
  // here only with flag value 2; with flag value 1, say, the new values are just stored and passed
  // to the system below.
  if (!lReprogramming || static_cast<unsigned int>(lFlags) == 2) __programProviders(lSearchType, lBase, lStep);
  char lLine[VQCSensorSystem::cCollectorLineSize];
  // The replay reads this text by position, so each label has to stay one word with a blank on
  // both sides of its number. Search type 1, base 100 and step 10 give "LATENCY_EN SearchType: 1
  // Base: 100 Step: 10".
  snprintf(lLine, sizeof lLine, "LATENCY_EN SearchType: %d Base: %d Step: %d\n", lSearchType, lBase, lStep);
  mpSystem->replaceFileLine(cBackupKey, lLine);
  mpSystem->setLatencyParams(static_cast<unsigned char>(lFlags), lPeriod, lSearchType, lBase, lStep);
  if (!lReprogramming) {
    VQ_LOG(VQLL_Trace, "-T-", "handleSetLatencyRequest", cFile, "Enabling the Quillon poller for latency collection");
    __markProgrammed(lSearchType, lBase, lStep);
    VQ_LOG(VQLL_Info, "-I-", "handleSetLatencyRequest", cFile, "Marked Latency Feature as Programmed");
  } else {
    // The poller and the programmed mark are already on from the first programming. Only the
    // values change, so that the next duplicate check compares with the latest request.
    mSearchType = lSearchType;
    mBase = lBase;
    mStep = lStep;
  }
}

// The replay form. It neither rewrites the backup line, which is where its values come from, nor
// calls the system's setLatencyParams().
void VQCSensorLatencyFeatureModule::handleSetLatencyRequest(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) {
  __programProviders(aSearchType, aBase, aStep);
  VQ_LOG(VQLL_Notice, "-N-", "handleSetLatencyRequest", cFile, "Enabling the Quillon poller for latency collection");
  __markProgrammed(aSearchType, aBase, aStep);
}

// Meaningful only while programmed, since the members hold no accepted values before that. It
// reads the request again through the shorter form of _GetLatencyParams_, which leaves out flags
// and period.
bool VQCSensorLatencyFeatureModule::areLatencyParamsSame(uint32_t aRequestVersion,
                                                         VQCPointer<VQCCspSetLatencyParamsReq> const& acrRequest) {
  VQ_ASSERT(VQLFMS_Programmed == this->mLatencyState, "VQLFMS_Programmed == this->mLatencyState",
            "areLatencyParamsSame", cFile);
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  unsigned char lSearchType = 0;
  unsigned int lBase = 0;
  unsigned int lStep = 0;
  lrManager.getCspUtil()->_GetLatencyParams_(lSearchType, lBase, lStep, acrRequest,
                                             lrManager.getRequestHelper(aRequestVersion));
  return lSearchType == mSearchType && lBase == mBase && lStep == mStep;
}

bool VQReadLatencyBackupLine(char const* acpLine, uint8_t& arSearchType, uint32_t& arBase, uint32_t& arStep) {
  unsigned int lSearchType = 0;
  unsigned int lBase = 0;
  unsigned int lStep = 0;
  // Skipped words do not count, so a full line returns 3. In "LATENCY_EN SearchType: 1 Base: 100
  // Step: 10" two words are skipped before 1, then one before 100 and one before 10. An empty line
  // returns EOF, which is below 3 as well.
  if (sscanf(acpLine, "%*s%*s%u%*s%u%*s%u", &lSearchType, &lBase, &lStep) < 3) return false;
  // The module writes a search type of one byte: a larger one (or a negative
  // one, which %u wraps) is no programming it wrote, and taking its low byte
  // would program another search type than the line names.
  if (lSearchType > 0xFF) return false;
  // The outputs are written only after both checks, so a refused line leaves the caller's
  // variables untouched.
  arSearchType = static_cast<uint8_t>(lSearchType);
  arBase = lBase;
  arStep = lStep;
  return true;
}

void VQCSensorLatencyFeatureModule::processMessage(char const* acpLine) {
  VQ_ASSERT(true == mEnableFlag, "true == mEnableFlag", "processMessage", cFile);
  if (acpLine == 0) return;
  uint8_t lSearchType = 0;
  uint32_t lBase = 0;
  uint32_t lStep = 0;
  if (!VQReadLatencyBackupLine(acpLine, lSearchType, lBase, lStep)) {
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile,
           "Skipping a latency line of the Collector backup file that holds no programming: %.64s", acpLine);
    return;
  }
  try {
    handleSetLatencyRequest(lSearchType, lBase, lStep);
  } catch (VQCException const&) {
    VQ_LOG(VQLL_Notice, "-N-", "processMessage", cFile, "Failure while setting Latency Parameters");
    // Falling back to this state makes the next Collector request count as a first programming,
    // which goes to the adapters whatever its flags are.
    mLatencyState = VQLFMS_NotProgrammed;
  }
}

// Tells the adapters one after the other. An exception ends the round and passes to the caller,
// which has not yet marked anything.
void VQCSensorLatencyFeatureModule::__programProviders(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) {
  VQCPointer<VQCSensorQapiAdapterList> lList;
  mpSystem->getQAPIAdapterRegistry()->getAllCapable(VQQC_SetLatencyParams, lList);
  for (VQCPointer<VQCSensorQuillonApiInterface> const& lrAdapter : *lList) {
    lrAdapter->setLatencyParams(aSearchType, aBase, aStep);
  }
}

// The request form and the replay each announce this step with their own
// lines (only the request form logs the mark).
void VQCSensorLatencyFeatureModule::__markProgrammed(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) {
  // The state is set after these two calls, so an exception from either of them leaves
  // mLatencyState unchanged.
  mpSystem->getQuillonDataPoller()->enable(VQQF_Latency);
  mpSystem->getProgrammedStateHandler()->setAsProgrammed(VQCSensorProgrammedStateHandler::cLatencyFeature);
  mLatencyState = VQLFMS_Programmed;
  mSearchType = aSearchType;
  mBase = aBase;
  mStep = aStep;
}
