/*
 * Reads the type and version bytes at fixed offsets of an encoded message, without decoding the
 * rest of it.
 */
#include "NapHacker.h"

#include "NapTypes.h"
#include "NapWire.h"

namespace {

unsigned char sByteAt(VQCPointer<VQCBuffer> const& acrMessage, unsigned int acOffset) {
  // Offset n needs at least n + 1 bytes. The null test comes first, so getLength is not called on
  // a null pointer.
  if (!(acrMessage != 0) || acrMessage->getLength() <= acOffset) NapFail("Message too short for its type bytes");
  return acrMessage->byte(acOffset);
}

}  // namespace

unsigned char VQCNapHacker::getRequestType(VQCPointer<VQCBuffer> const& acrMessage) const {
  return sByteAt(acrMessage, gcNapRequestTypeOffset);
}

unsigned char VQCNapHacker::getResponseType(VQCPointer<VQCBuffer> const& acrMessage) const {
  return sByteAt(acrMessage, gcNapResponseTypeOffset);
}

unsigned char VQCNapHacker::getMessageVersion(VQCPointer<VQCBuffer> const& acrMessage) const {
  return sByteAt(acrMessage, gcNapMessageVersionOffset);
}
