// VQCNapMessageHandler: reads and builds the messages of one message-layer
// version (the envelope and the shape of the body); the typed content of
// requests and responses belongs to the request and response helpers.
#ifndef VQ_NAP_NAPMESSAGEHANDLER_H
#define VQ_NAP_NAPMESSAGEHANDLER_H

#include "Buffer.h"
#include "IpAddress.h"
#include "NapRequestMessage.h"
#include "NapResponseMessage.h"
#include "Pointer.h"

class VQCNapInStream;
class VQCNapOutStream;

class VQCNapMessageHandler {
 public:
  explicit VQCNapMessageHandler(unsigned char acVersion) : mVersion(acVersion) {}
  virtual ~VQCNapMessageHandler() {}

  // The message-layer version this handler speaks.
  unsigned char getVersion() const { return mVersion; }

  // Decode one message from the start of the stream. Bytes that are not a
  // request (or response) of this version raise VQCNapException.
  virtual VQCPointer<VQCNapRequestMessage> decodeRequest(VQCNapInStream& arStream) const = 0;
  virtual VQCPointer<VQCNapResponseMessage> decodeResponse(VQCNapInStream& arStream) const = 0;

  // A request from a typed element encoded on arTyped (its request version,
  // then its elements: VQCNapRequestType::encode).
  virtual VQCPointer<VQCNapRequestMessage> createRequest(VQCNapOutStream& arTyped, unsigned int acRequestNumber,
                                                         VQCPointer<VQCIpAddress> const& acrSender,
                                                         VQCPointer<VQCIpAddress> const& acrRecipient,
                                                         unsigned char acRequestType) const = 0;
  // A request that holds the typed element itself.
  virtual VQCPointer<VQCNapRequestMessage> createRequest(VQCPointer<VQCNapRequestType> const& acrElement,
                                                         unsigned int acRequestNumber,
                                                         VQCPointer<VQCIpAddress> const& acrSender,
                                                         VQCPointer<VQCIpAddress> const& acrRecipient) const = 0;
  // A response around a body made by a response helper.
  virtual VQCPointer<VQCNapResponseMessage> createResponse(unsigned char acRequestType, unsigned char acResponseType,
                                                           unsigned int acRequestNumber,
                                                           VQCPointer<VQCIpAddress> const& acrSender,
                                                           VQCPointer<VQCBuffer> const& acrBody) const = 0;

 private:
  unsigned char mVersion;
};

#endif
