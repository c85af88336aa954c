/*
 * Translates between streams and message objects for one message version. Decoding reads the
 * envelope, checks version and response type, then checks the shape of the body before a message
 * is made around it; the elements of a particular type are counted but not interpreted here.
 * Creating a request reorders typed bytes into a body with the recipient in front, while creating
 * a response takes over a body that is already complete.
 */
#include "NapV1MessageHandler.h"

#include <new>

#include "ElementCodec.h"
#include "Log.h"
#include "NapStream.h"
#include "NapTypes.h"
#include "NapUnitHeader.h"
#include "NapWire.h"

namespace {

constexpr char const* cFile = "framework/nap/include/NapV1MessageHandler";

// Reads the envelope from the start of the stream and checks its version.
void sReadEnvelope(VQCNapInStream& arStream, unsigned char acVersion, VQSNapEnvelope& arEnvelope) {
  // Makes decoding independent of how far the stream was read before, for example to find out its
  // version.
  arStream.reset();
  NapReadEnvelope(arStream, arEnvelope);
  if (arEnvelope.mMessageVersion != acVersion) NapFail("Message of another message-layer version");
}

// The shape of a body: the structure header with the tag it must have, the
// u8 version, acFixed further elements read by acrFixed, then elements up to
// the end that together with those make the structure's count. Returns the
// number of elements after the fixed ones.
template <class F>
unsigned int sCheckBody(VQCBuffer const& acrBody, unsigned char acTag, unsigned int acFixed, F const& acrFixed) {
  unsigned char const* lcpBytes = static_cast<unsigned char const*>(acrBody);
  VQCElementDecoder lDecoder(lcpBytes, acrBody.getLength());
  unsigned int lCount = 0;
  NapDecoding([&]() {
    if (lDecoder.peekTag() != acTag) NapFail("Message body with the wrong structure tag");
    lCount = lDecoder.getStructure(acTag);
    lDecoder.getUInt8();
    acrFixed(lDecoder);
  });
  // Also keeps the subtraction below from wrapping. A request has one fixed element, the
  // recipient, so its count must be at least 2; for a response 1 is enough.
  if (lCount < 1 + acFixed) NapFail("Message body with too few elements");
  // Walks over the remaining elements to the end of the body and counts them.
  unsigned int lRest = NapSkipElements(lDecoder);
  // The count in the header must match what was found: a handshake request states 8, and 8 - 1 - 1
  // = 6 elements have to follow the recipient.
  if (lRest != lCount - 1 - acFixed) NapFail("Message body element count does not match its elements");
  return lRest;
}

}  // namespace

VQCPointer<VQCNapRequestMessage> VQCNapV1MessageHandler::decodeRequest(VQCNapInStream& arStream) const {
  VQ_TRACE("decodeRequest", cFile, "Entered");
  VQSNapEnvelope lEnvelope;
  sReadEnvelope(arStream, getVersion(), lEnvelope);
  if (lEnvelope.mResponseType != VQRST_None) NapFail("Not a request: response type is set");
  unsigned int lRecipient = 0;
  // The recipient is picked up through the lambda during the check, which saves a second pass over
  // the body.
  unsigned int lTypedCount = sCheckBody(*lEnvelope.mBody, gcNapStructureTag, 1,
                                        [&](VQCElementDecoder& arDecoder) { lRecipient = arDecoder.getUInt32(); });
  // The check reads the version but does not return it, so it is taken by position: 32 - 26 = byte
  // 6 of the body. This needs the check to have passed, since it proves that the byte is there.
  unsigned char lRequestVersion = lEnvelope.mBody->byte(gcNapBodyVersionOffset - gcNapBodyOffset);
  // No typed element is attached, so getBody returns the received buffer as it is.
  VQCPointer<VQCNapRequestMessage> lRequest = VQCPointer<VQCNapRequestMessage>::make(
      lEnvelope.mMessageVersion, lEnvelope.mRequestType, lEnvelope.mRequestNumber, lEnvelope.mSender, lRequestVersion,
      lRecipient, lEnvelope.mBody, VQCNapRequestMessage::cTypedOffset, lTypedCount);
  VQ_TRACE("decodeRequest", cFile, "Left");
  return lRequest;
}

VQCPointer<VQCNapResponseMessage> VQCNapV1MessageHandler::decodeResponse(VQCNapInStream& arStream) const {
  VQ_TRACE("decodeResponse", cFile, "Entered");
  VQSNapEnvelope lEnvelope;
  sReadEnvelope(arStream, getVersion(), lEnvelope);
  // Accepts the unbroken range 17 to 24, so a response type numbered outside it needs a change
  // here.
  if (lEnvelope.mResponseType < VQRST_Handshake || lEnvelope.mResponseType > VQRST_EndOfData)
    NapFail("Not a response: unknown response type");
  bool lData = lEnvelope.mResponseType == VQRST_CapturedData || lEnvelope.mResponseType == VQRST_EndOfData;
  // No fixed elements beyond the version, so the reader is empty. What the elements mean is left
  // to the response helper.
  sCheckBody(*lEnvelope.mBody, lData ? gcNapCapturedDataTag : gcNapStructureTag, 0, [](VQCElementDecoder&) {});
  VQCPointer<VQCNapResponseMessage> lResponse(new (std::nothrow) VQCNapResponseMessage(
      lEnvelope.mMessageVersion, lEnvelope.mRequestType, lEnvelope.mResponseType, lEnvelope.mRequestNumber,
      lEnvelope.mSender, lEnvelope.mBody));
  VQ_TRACE("decodeResponse", cFile, "Left");
  return lResponse;
}

// arTyped must hold the request version as a u8 followed by the typed elements, which is what
// VQCNapRequestType::encode writes.
VQCPointer<VQCNapRequestMessage> VQCNapV1MessageHandler::createRequest(VQCNapOutStream& arTyped,
                                                                      unsigned int acRequestNumber,
                                                                      VQCPointer<VQCIpAddress> const& acrSender,
                                                                      VQCPointer<VQCIpAddress> const& acrRecipient,
                                                                      unsigned char acRequestType) const {
  VQCPointer<VQCBuffer>& lrTyped = arTyped.getBuffer();
  unsigned char const* lcpBytes = static_cast<unsigned char const*>(*lrTyped);
  VQCElementDecoder lDecoder(lcpBytes, lrTyped->getLength());
  unsigned char lRequestVersion = 0;
  NapDecoding([&]() { lRequestVersion = lDecoder.getUInt8(); });
  // The version is an element of its own in the new body, ahead of the recipient, so the typed
  // part starts after it, at offset 2.
  unsigned int lOffset = lDecoder.getOffset();
  // The elements are counted because the body's structure header has to state their number.
  unsigned int lCount = NapSkipElements(lDecoder);
  unsigned int lRecipient = NapAddressNumber(acrRecipient);
  VQCPointer<VQCBuffer> lBody =
      VQCNapRequestMessage::buildBody(lRequestVersion, lRecipient, lcpBytes + lOffset, lrTyped->getLength() - lOffset, lCount);
  return VQCPointer<VQCNapRequestMessage>(new (std::nothrow) VQCNapRequestMessage(
      getVersion(), acRequestType, acRequestNumber, NapAddressNumber(acrSender), lRequestVersion, lRecipient, lBody,
      VQCNapRequestMessage::cTypedOffset, lCount));
}

VQCPointer<VQCNapRequestMessage> VQCNapV1MessageHandler::createRequest(VQCPointer<VQCNapRequestType> const& acrElement,
                                                                      unsigned int acRequestNumber,
                                                                      VQCPointer<VQCIpAddress> const& acrSender,
                                                                      VQCPointer<VQCIpAddress> const& acrRecipient) const {
  VQCNapOutStream lTyped(256);
  acrElement->encode(lTyped);
  VQCPointer<VQCNapRequestMessage> lRequest =
      createRequest(lTyped, acRequestNumber, acrSender, acrRecipient, acrElement->getType());
  // From here on getBody encodes the element again, so changes made to it after this call still
  // reach the wire. The body built above serves the accessors for the typed bytes.
  lRequest->setElement(acrElement);
  return lRequest;
}

// acrBody has to be a complete body with header and version, as the response helper builds it, and
// its tag has to suit acResponseType; it goes into the message as it stands.
VQCPointer<VQCNapResponseMessage> VQCNapV1MessageHandler::createResponse(unsigned char acRequestType,
                                                                        unsigned char acResponseType,
                                                                        unsigned int acRequestNumber,
                                                                        VQCPointer<VQCIpAddress> const& acrSender,
                                                                        VQCPointer<VQCBuffer> const& acrBody) const {
  return VQCPointer<VQCNapResponseMessage>::make(getVersion(), acRequestType, acResponseType, acRequestNumber,
                                                NapAddressNumber(acrSender), acrBody);
}
