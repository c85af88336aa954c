// The feature-module base: the enable flag and the one registration of a
// module for all its request types.
#include "SensorFeatureModule.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "NapStream.h"
#include "SensorErrorUtility.h"
#include "SensorSystem.h"

namespace {
// Holds what feature modules share: the enable flag, registration under several request types,
// decoding of requests and encoding of answers. A derived module calls decodeRequest first, since
// it yields the type, request number and response message version that putSuccessResponse and
// putFailureResponse need. Both of these build a message and hand it to putResponse, which encodes
// it and adds the bytes to the result for the response queue. Type versions come from the
// capability table last negotiated with the Collector.
char const* const cFile = "backend/sensor/features/SensorFeatureModule";
unsigned int const cResponseStreamSize = 1024;

// The encoded bytes in a buffer of their own size. The response goes to the
// response handler's thread, which frees it: the stream's 1024 bytes stay
// with the worker, which takes them again for its next response, instead of
// every response taking and giving back a block of that size across threads,
// which makes the allocator sort all its small free blocks each time.
VQCPointer<VQCBuffer> sExactCopy(VQCPointer<VQCBuffer> const& acrEncoded) {
  unsigned int const lLength = acrEncoded->getLength();
  VQCPointer<VQCBuffer> lCopy = VQCPointer<VQCBuffer>::make(lLength, 0u);
  // The cast to a const buffer selects its read-only view as bytes. Allocation and copy both use
  // the encoded length: a response of 60 bytes gives a buffer made for 60, not 1024.
  lCopy->copy(static_cast<unsigned char const*>(static_cast<VQCBuffer const&>(*acrEncoded)), lLength);
  return lCopy;
}
}  // namespace

VQCSensorFeatureModule::VQCSensorFeatureModule(VQCSensorSystem* apSystem, bool acEnabled)
    : mEnableFlag(acEnabled), mpSystem(apSystem), mState(cCreated) {}

// A second enable throws and leaves the flag set, so the caller can tell a repeat from a change.
// The flag is separate from mState: enabling a module does not initialise it.
void VQCSensorFeatureModule::enable() {
  VQ_TRACE("enable", cFile, "Entered");
  if (mEnableFlag) {
    VQ_TRACE("enable", cFile, "feature module already enabled");
    throw VQCRepeatEx("Repeat Operation", VQEC_Repeat);
  }
  mEnableFlag = true;
  VQ_TRACE("enable", cFile, "Left");
}

void VQCSensorFeatureModule::disable() {
  VQ_TRACE("disable", cFile, "Entered");
  if (!mEnableFlag) {
    VQ_TRACE("disable", cFile, "feature module already disabled");
    throw VQCRepeatEx("Repeat Operation", VQEC_Repeat);
  }
  mEnableFlag = false;
  VQ_TRACE("disable", cFile, "Left");
}

void VQCSensorFeatureModule::registerFeatureModule(VQCVector<unsigned int>& arRequestTypes) {
  VQ_TRACE("registerFeatureModule", cFile, "Entered");
  VQ_ASSERT(0 != this->mpSystem, "0 != this->mpSystem", "registerFeatureModule", cFile);
  VQCPointer<VQCSensorFeatureModuleRegistry> const& lrRegistry = mpSystem->getFeatureModuleRegistry();
  // All types are checked before the first is added, so a clash leaves the registry as it was.
  // With types A and B where B is taken, the second loop is not reached and A stays unregistered
  // too.
  for (unsigned int i = 0; i < arRequestTypes.numberOfElements(); ++i) {
    if (lrRegistry->has(arRequestTypes[i])) {
      VQ_LOG(VQLL_Error, "-E-", "registerFeatureModule", cFile,
             "The feature module for the message type %uis already set", arRequestTypes[i]);
      throw VQCRepeatEx("Repeat Operation", VQEC_Repeat);
    }
  }
  // Made only after the checks, because it takes ownership of this module. The same pointer is
  // added under each type, so all of them lead to one object.
  VQCPointer<VQCSensorFeatureModule> lSelf(this, VQPST_Individual, VQPAT_New);
  for (unsigned int i = 0; i < arRequestTypes.numberOfElements(); ++i) lrRegistry->add(arRequestTypes[i], lSelf);
  VQ_TRACE("registerFeatureModule", cFile, "Left");
}

void VQCSensorFeatureModule::decodeRequest(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                           unsigned int acNapVersion, VQSDecodedRequest& arDecoded) {
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  lrManager.getCspUtil()->_GetRequestElements_(arDecoded.mType, arDecoded.mRequestNo, arDecoded.mRequestVersion,
                                               arDecoded.mSender, arDecoded.mRecipient, arDecoded.mElement,
                                               acrRequest, lrManager.getMessageHandler(acNapVersion), lrManager);
  // Read at decoding time. A handshake replaces the negotiated table later, so its success
  // response takes the version from the new table instead of this one.
  arDecoded.mResponseMessageVersion =
      mpSystem->getCollectorInformation()->getNapCapability()->getResponseMessageVersion();
}

void VQCSensorFeatureModule::putResponse(VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                         VQSFeatureModuleResult& arResult) {
  VQCNapOutStream lStream(cResponseStreamSize);
  // Encoding comes before the result is touched: if it throws, the result does not yet claim to
  // hold a response.
  acrResponse->encode(lStream);
  arResult.mHasResponse = 1;
  arResult.mResponseTarget = VQSFeatureModuleResult::cResponseQueueTarget;
  arResult.mResponseBuffers.push_back(sExactCopy(lStream.getBuffer()));
}

void VQCSensorFeatureModule::putSuccessResponse(VQERequestType acType, unsigned int acRequestNo,
                                                unsigned int acResponseMessageVersion,
                                                VQSFeatureModuleResult& arResult) {
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  VQCPointer<VQCNapResponseMessage> lResponse;
  // Two versions are in play: the helper follows the negotiated version of this response type, the
  // message handler the version the caller got from decodeRequest.
  unsigned int const lHelperVersion =
      mpSystem->getCollectorInformation()->getNapCapability()->getResponseTypeVersion(VQRST_Success);
  lrManager.getNapUtil()->_CreateSuccessResponse_(acType, acRequestNo, mpSystem->getAddress(), lResponse,
                                                  lrManager.getResponseHelper(lHelperVersion),
                                                  lrManager.getMessageHandler(acResponseMessageVersion));
  putResponse(lResponse, arResult);
}

void VQCSensorFeatureModule::putFailureResponse(VQCException const& acrException, VQERequestType acType,
                                                unsigned int acRequestNo, unsigned int acResponseMessageVersion,
                                                VQSFeatureModuleResult& arResult) {
  VQCCspManager const& lrManager = *mpSystem->getNapManager();
  VQCPointer<VQCNapResponseMessage> lResponse;
  try {
    unsigned int const lHelperVersion =
        mpSystem->getCollectorInformation()->getNapCapability()->getResponseTypeVersion(VQRST_Failure);
    _CreateSensorFailedResponse_(mpSystem, acrException, acType, acRequestNo, mpSystem->getAddress(), lResponse,
                                 lrManager.getResponseHelper(lHelperVersion),
                                 lrManager.getMessageHandler(acResponseMessageVersion));
  } catch (VQCException const& acrFailure) {
    VQ_LOG(VQLL_Error, "-E-", "processMessage", cFile, "Cannot build the failure response: %s", acrFailure.what());
  }
  // No response could be built: the request goes unanswered rather than
  // ending the thread.
  if (lResponse != 0) putResponse(lResponse, arResult);
}
