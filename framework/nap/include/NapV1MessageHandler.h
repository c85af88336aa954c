// VQCNapV1MessageHandler: the messages of message-layer version 1 (byte 6 of
// the message is 1). See NapUnitHeader.h for the header and
// docs/wire-formats.md for the bodies.
#ifndef VQ_NAP_NAPV1MESSAGEHANDLER_H
#define VQ_NAP_NAPV1MESSAGEHANDLER_H

#include "NapMessageHandler.h"

// Handles messages whose byte 6 is 1. The decode methods turn a stream into a message, and the
// create methods build messages that are encoded later. It adds no data members of its own.
class VQCNapV1MessageHandler : public VQCNapMessageHandler {
 public:
  // The base class receives the same number as gcNapMessageVersion, so both must change together
  // if version 1 stops being the spoken one.
  VQCNapV1MessageHandler() : VQCNapMessageHandler(1) {}
  ~VQCNapV1MessageHandler() override {}

  VQCPointer<VQCNapRequestMessage> decodeRequest(VQCNapInStream& arStream) const override;
  VQCPointer<VQCNapResponseMessage> decodeResponse(VQCNapInStream& arStream) const override;
  // Takes the type separately because arTyped holds bare elements; the overload below needs no
  // type, since its element carries one.
  VQCPointer<VQCNapRequestMessage> createRequest(VQCNapOutStream& arTyped, unsigned int acRequestNumber,
                                                 VQCPointer<VQCIpAddress> const& acrSender,
                                                 VQCPointer<VQCIpAddress> const& acrRecipient,
                                                 unsigned char acRequestType) const override;
  VQCPointer<VQCNapRequestMessage> createRequest(VQCPointer<VQCNapRequestType> const& acrElement,
                                                 unsigned int acRequestNumber,
                                                 VQCPointer<VQCIpAddress> const& acrSender,
                                                 VQCPointer<VQCIpAddress> const& acrRecipient) const override;
  // Type and number repeat those of the request answered, in bytes 8 and 12.
  VQCPointer<VQCNapResponseMessage> createResponse(unsigned char acRequestType, unsigned char acResponseType,
                                                   unsigned int acRequestNumber,
                                                   VQCPointer<VQCIpAddress> const& acrSender,
                                                   VQCPointer<VQCBuffer> const& acrBody) const override;
};

#endif
