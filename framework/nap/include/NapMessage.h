// VQCNapMessage: what every Collector message has, its envelope (message
// version, request type, response type, request number, sender address) and
// its body, one structure carried as the envelope's octets element. A message
// writes itself onto a VQCNapOutStream with the 33-byte header layout of
// NapUnitHeader.h. A message is at most 2048 bytes: a longer one raises
// VQCNapException when it is encoded.
#ifndef VQ_NAP_NAPMESSAGE_H
#define VQ_NAP_NAPMESSAGE_H

#include "Buffer.h"
#include "IpAddress.h"
#include "Pointer.h"

class VQCNapOutStream;

class VQCNapMessage {
 public:
  VQCNapMessage(unsigned char acMessageVersion, unsigned char acRequestType, unsigned char acResponseType,
                unsigned int acRequestNumber, unsigned int acSender);
  virtual ~VQCNapMessage();

  unsigned char getMessageVersion() const { return mMessageVersion; }
  unsigned char getRequestType() const { return mRequestType; }
  unsigned char getResponseType() const { return mResponseType; }
  unsigned int getRequestNumber() const { return mRequestNumber; }
  unsigned int getSenderNumber() const { return mSender; }
  VQCPointer<VQCIpAddress> getSender() const;

  // The body structure, as it goes into the envelope.
  virtual VQCPointer<VQCBuffer> getBody() const = 0;

  // The bytes of the whole message.
  unsigned int encodeSize() const;
  void encode(VQCNapOutStream& arStream) const;

 private:
  unsigned char mMessageVersion;
  unsigned char mRequestType;
  unsigned char mResponseType;
  unsigned int mRequestNumber;
  unsigned int mSender;
};

#endif
