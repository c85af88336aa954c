/*
 * Keeps the envelope fields that requests and responses have in common and writes them in front of
 * the body, which the derived class supplies through getBody.
 */
#include "NapMessage.h"

#include "ElementCodec.h"
#include "NapStream.h"
#include "NapTypes.h"
#include "NapUnitHeader.h"
#include "NapWire.h"

VQCNapMessage::VQCNapMessage(unsigned char acMessageVersion, unsigned char acRequestType,
                             unsigned char acResponseType, unsigned int acRequestNumber, unsigned int acSender)
    : mMessageVersion(acMessageVersion),
      mRequestType(acRequestType),
      mResponseType(acResponseType),
      mRequestNumber(acRequestNumber),
      mSender(acSender) {}

VQCNapMessage::~VQCNapMessage() {}

VQCPointer<VQCIpAddress> VQCNapMessage::getSender() const { return NapMakeAddress(mSender); }

unsigned int VQCNapMessage::encodeSize() const { return gcNapBodyOffset + getBody()->getLength(); }

void VQCNapMessage::encode(VQCNapOutStream& arStream) const {
  // Fetched once, because a request with a typed element builds a new body on each call; the
  // length checked is then that of the body written.
  VQCPointer<VQCBuffer> lBody = getBody();
  // With 26 bytes of envelope, the body may take 2048 - 26 = 2022 bytes.
  if (lBody->getLength() > gcNapMaxMessageSize - gcNapBodyOffset) NapFail("Message longer than 2048 bytes");
  arStream.writeStructure(VQET_Structure, gcNapEnvelopeElementCount);
  arStream << mMessageVersion << mRequestType << mResponseType << mRequestNumber << mSender << lBody;
}
