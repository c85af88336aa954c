/*
 * Gives callers one place to take requests apart and to build them. A received request first goes
 * through _GetRequestElements_, which decodes its element with the helper of its request version;
 * the getters then copy values out of that element. In the other direction _EncodeRequest_ turns
 * an element into message bytes. The getters dereference the pointers they are given, so these
 * must not be empty.
 */
#include "CspUtil.h"

#include "CspManager.h"
#include "Log.h"
#include "NapStream.h"
#include "NapWire.h"

namespace {
constexpr char const* cFile = "framework/nap/include/CspUtil";
}

// Outputs are assigned after decoding has succeeded, so a VQCNapException leaves the caller's
// variables as they were.
void VQCCspUtil::_GetRequestElements_(unsigned char& arType, unsigned int& arRequestNumber,
                                      unsigned int& arRequestVersion, VQCPointer<VQCIpAddress>& arSender,
                                      VQCPointer<VQCIpAddress>& arRecipient, VQCPointer<VQCNapRequestType>& arElement,
                                      VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                      VQCPointer<VQCNapMessageHandler> const& acrHandler,
                                      VQCCspManager const& acrManager) const {
  VQ_TRACE("_GetRequestElements_", cFile, "Entered");
  VQCNapRequestMessage& lrRequest = *acrRequest;
  // Decoding is done on first use and the element is stored in the message. A second call skips
  // the helper lookup and hands out the stored element. The const reference protects the pointer,
  // not the message, which is why setElement is possible here.
  if (!lrRequest.hasElement()) {
    unsigned int lVersion = lrRequest.getRequestVersion();
    // Checked before the lookup so that a version from the wire without a helper becomes a
    // VQCNapException.
    if (!acrManager.hasRequestHelper(lVersion)) NapFail("Request of a request version without request helper");
    lrRequest.setElement(acrManager.getRequestHelper(lVersion)->decodeElement(
        lrRequest.getRequestType(), lrRequest.getTypedBytes(), lrRequest.getTypedLength()));
  }
  arType = lrRequest.getRequestType();
  arRequestNumber = lrRequest.getRequestNumber();
  arRequestVersion = lrRequest.getRequestVersion();
  arSender = lrRequest.getSender();
  arRecipient = lrRequest.getRecipient();
  arElement = lrRequest.getElement();
  VQ_TRACE("_GetRequestElements_", cFile, "Left");
}

void VQCCspUtil::_GetHandshakeElements_(VQCPointer<VQCVersion>& arVersion, VQCString& arHostName,
                                        VQCPointer<VQCIpAddress>& arIpAddress, VQEOperatingSystem& arOs,
                                        VQCString& arVariant, VQCPointer<VQCNapCapability>& arCapability,
                                        VQCPointer<VQCNapHandshakeReq> const& acrElement,
                                        VQCPointer<VQCCspRequestHelper> const& acrHelper) const {
  acrElement->getIdentity(arVersion, arHostName, arIpAddress, arOs, arVariant, arCapability);
}

// For a short-form request the merge flag is VQGDMF_All and the four bounds are 0, so callers need
// not ask which form arrived.
void VQCCspUtil::_GetGetDataParams_(VQEGetDataFlags& arFlags, VQEGetDataMergeFlags& arMergeFlags, unsigned int& arS1,
                                    unsigned int& arE1, unsigned int& arS2, unsigned int& arE2,
                                    VQCPointer<VQCCspGetDataReq> const& acrElement,
                                    VQCPointer<VQCCspRequestHelper> const& acrHelper) const {
  VQCCspGetDataReq const& lcrElement = *acrElement;
  arFlags = lcrElement.getFlags();
  arMergeFlags = lcrElement.getMergeFlags();
  arS1 = lcrElement.getS1();
  arE1 = lcrElement.getE1();
  arS2 = lcrElement.getS2();
  arE2 = lcrElement.getE2();
}

void VQCCspUtil::_SetGetDataParams_(VQEGetDataFlags acFlags, VQCPointer<VQCCspGetDataReq>& arElement,
                                    VQCPointer<VQCCspRequestHelper> const& acrHelper) const {
  // Changes the object itself, not a copy, so everyone sharing this element sees the new flags.
  arElement->setFlags(acFlags);
}

void VQCCspUtil::_GetCollectionPeriod_(unsigned int& arPeriod,
                                       VQCPointer<VQCCspSetCollectionPeriodReq> const& acrElement,
                                       VQCPointer<VQCCspRequestHelper> const& acrHelper) const {
  arPeriod = acrElement->getPeriod();
}

// A short-form request reports VQLF_AtOnce and period 0 here, the values set by its decoding.
void VQCCspUtil::_GetLatencyParams_(VQELatencyFlags& arFlags, unsigned int& arPeriod, unsigned char& arSearchType,
                                    unsigned int& arBase, unsigned int& arStep,
                                    VQCPointer<VQCCspSetLatencyParamsReq> const& acrElement,
                                    VQCPointer<VQCCspRequestHelper> const& acrHelper) const {
  VQCCspSetLatencyParamsReq const& lcrElement = *acrElement;
  arFlags = lcrElement.getFlags();
  arPeriod = lcrElement.getActivationPeriod();
  arSearchType = lcrElement.getSearchType();
  arBase = lcrElement.getBase();
  arStep = lcrElement.getStep();
}

// Leaves out the flags and the activation period. For a full-form request use the overload above,
// or a change meant for a later period looks like any other.
void VQCCspUtil::_GetLatencyParams_(unsigned char& arSearchType, unsigned int& arBase, unsigned int& arStep,
                                    VQCPointer<VQCCspSetLatencyParamsReq> const& acrElement,
                                    VQCPointer<VQCCspRequestHelper> const& acrHelper) const {
  VQCCspSetLatencyParamsReq const& lcrElement = *acrElement;
  arSearchType = lcrElement.getSearchType();
  arBase = lcrElement.getBase();
  arStep = lcrElement.getStep();
}

void VQCCspUtil::_GetHandshakeResponseElements_(VQCPointer<VQCVersion>& arVersion, VQCString& arHostName,
                                                VQCPointer<VQCIpAddress>& arIpAddress, VQEOperatingSystem& arOs,
                                                VQCString& arVariant, VQCPointer<VQCNapCapability>& arCapability,
                                                VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                                VQCCspManager const& acrManager) const {
  // The body version (byte 32) selects the helper; it is separate from the message-layer version
  // in byte 6, which selects the message handler.
  unsigned int lVersion = acrResponse->getBodyVersion();
  if (!acrManager.hasCspResponseHelper(lVersion)) NapFail("Response body of an unknown version");
  // The element returned by the helper is a temporary that lives until the end of this statement,
  // long enough for getIdentity to fill the outputs.
  acrManager.getCspResponseHelper(lVersion)->getHandshakeElements(*acrResponse)->getIdentity(
      arVersion, arHostName, arIpAddress, arOs, arVariant, arCapability);
}

// The request type comes from acrElement, so the caller passes just the number and the addresses.
// The six envelope elements include the sender but no recipient.
VQCPointer<VQCBuffer> VQCCspUtil::_EncodeRequest_(VQCPointer<VQCNapRequestType> const& acrElement,
                                                  unsigned int acRequestNumber,
                                                  VQCPointer<VQCIpAddress> const& acrSender,
                                                  VQCPointer<VQCIpAddress> const& acrRecipient,
                                                  VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  // The handler decides the message layout, while the element's own request version decides the
  // form of the body; the two are chosen independently.
  VQCPointer<VQCNapRequestMessage> lRequest =
      acrHandler->createRequest(acrElement, acRequestNumber, acrSender, acrRecipient);
  VQCNapOutStream lStream(1024);
  lRequest->encode(lStream);
  return lStream.getBuffer();
}
