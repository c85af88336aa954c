// VQCNapHacker: reads the two type bytes of a raw message without decoding
// it: byte 8, the request type (in a response, the type of the request
// answered), and byte 10, the response type. A message too short to hold the
// byte raises VQCNapException; nothing is read past its length.
#ifndef VQ_NAP_NAPHACKER_H
#define VQ_NAP_NAPHACKER_H

#include "Buffer.h"
#include "Pointer.h"

class VQCNapHacker {
 public:
  VQCNapHacker() {}
  virtual ~VQCNapHacker() {}

  unsigned char getRequestType(VQCPointer<VQCBuffer> const& acrMessage) const;
  unsigned char getResponseType(VQCPointer<VQCBuffer> const& acrMessage) const;
  // Byte 6, the message-layer version.
  unsigned char getMessageVersion(VQCPointer<VQCBuffer> const& acrMessage) const;
};

#endif
