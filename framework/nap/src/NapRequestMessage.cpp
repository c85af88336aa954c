/*
 * Represents a request whose body is a structure of request version, recipient and the typed
 * elements of its request type. The body is either the stored buffer or, once a typed element is
 * attached, encoded anew from that element. buildBody makes the layout for both getBody and the
 * message handler.
 */
#include "NapRequestMessage.h"

#include <cstring>
#include <new>

#include "ElementCodec.h"
#include "NapStream.h"
#include "NapTypes.h"
#include "NapWire.h"

VQCNapRequestMessage::VQCNapRequestMessage(unsigned char acMessageVersion, unsigned char acRequestType,
                                           unsigned int acRequestNumber, unsigned int acSender,
                                           unsigned char acRequestVersion, unsigned int acRecipient,
                                           VQCPointer<VQCBuffer> const& acrBody, unsigned int acTypedOffset,
                                           unsigned int acTypedCount)
    : VQCNapMessage(acMessageVersion, acRequestType, VQRST_None, acRequestNumber, acSender),
      mRequestVersion(acRequestVersion),
      mRecipient(acRecipient),
      mBody(acrBody),
      mTypedOffset(acTypedOffset),
      mTypedCount(acTypedCount),
      mElement() {}

VQCNapRequestMessage::~VQCNapRequestMessage() {}

VQCPointer<VQCIpAddress> VQCNapRequestMessage::getRecipient() const { return NapMakeAddress(mRecipient); }

// Points into the stored body, so it does not show changes made to an attached element since then.
unsigned char const* VQCNapRequestMessage::getTypedBytes() const {
  return static_cast<unsigned char const*>(*mBody) + mTypedOffset;
}

// The unsigned difference relies on a body of at least mTypedOffset bytes, which buildBody and the
// handler's check of received bodies both ensure.
unsigned int VQCNapRequestMessage::getTypedLength() const { return mBody->getLength() - mTypedOffset; }

VQCPointer<VQCBuffer> VQCNapRequestMessage::getBody() const {
  if (!hasElement()) return mBody;
  // The typed element may have changed since the body was made.
  VQCNapOutStream lTyped(256);
  mElement->encodeElements(lTyped);
  VQCPointer<VQCBuffer>& lrTyped = lTyped.getBuffer();
  return buildBody(mRequestVersion, mRecipient, static_cast<unsigned char const*>(*lrTyped), lrTyped->getLength(),
                   mElement->numEncodedElements());
}

VQCPointer<VQCBuffer> VQCNapRequestMessage::buildBody(unsigned char acRequestVersion, unsigned int acRecipient,
                                                      unsigned char const* acpTypedBytes, unsigned int acTypedLength,
                                                      unsigned int acTypedCount) {
  // Checked before the sum below, so that cTypedOffset + acTypedLength cannot wrap. The exact
  // limit for the whole message is applied in encode.
  if (acTypedLength > gcNapMaxMessageSize) NapFail("Message longer than 2048 bytes");
  VQCPointer<VQCBuffer> lBody = VQCPointer<VQCBuffer>::make(cTypedOffset + acTypedLength, 0u);
  VQCElementEncoder lEncoder(static_cast<unsigned char*>(*lBody), lBody->getLength());
  // The count covers version and recipient too: a handshake with six typed elements gives 8.
  // Header, u8 and u32 take 5 + 2 + 5 = 12 bytes, and cTypedOffset has to match that.
  lEncoder.putStructure(VQET_Structure, 2 + acTypedCount);
  lEncoder.putUInt8(acRequestVersion);
  lEncoder.putUInt32(acRecipient);
  // With no typed elements the source may be null, which memcpy does not allow even for zero
  // bytes.
  if (acTypedLength != 0) memcpy(static_cast<unsigned char*>(*lBody) + cTypedOffset, acpTypedBytes, acTypedLength);
  return lBody;
}
