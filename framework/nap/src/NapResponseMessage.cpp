/*
 * Gives access to a response body by position, without decoding it. Byte 0 is the structure tag,
 * bytes 1 to 4 the element count, byte 5 the version's tag and byte 6 the version; the other
 * elements start at 7. The body must be at least that long, as decodeResponse and the response
 * helper make it.
 */
#include "NapResponseMessage.h"

#include "ElementCodec.h"

VQCNapResponseMessage::VQCNapResponseMessage(unsigned char acMessageVersion, unsigned char acRequestType,
                                             unsigned char acResponseType, unsigned int acRequestNumber,
                                             unsigned int acSender, VQCPointer<VQCBuffer> const& acrBody)
    : VQCNapMessage(acMessageVersion, acRequestType, acResponseType, acRequestNumber, acSender), mBody(acrBody) {}

VQCNapResponseMessage::~VQCNapResponseMessage() {}

unsigned char VQCNapResponseMessage::getBodyTag() const { return mBody->byte(0); }

unsigned int VQCNapResponseMessage::getBodyCount() const {
  return VQCElementDecoder::loadUInt32(static_cast<unsigned char const*>(*mBody) + 1);
}

unsigned char VQCNapResponseMessage::getBodyVersion() const { return mBody->byte(cElementOffset - 1); }

unsigned char const* VQCNapResponseMessage::getElementBytes() const {
  return static_cast<unsigned char const*>(*mBody) + cElementOffset;
}

unsigned int VQCNapResponseMessage::getElementLength() const { return mBody->getLength() - cElementOffset; }
