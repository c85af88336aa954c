// VQCNapRequestMessage: a Collector request. Its body structure (tag 0x0c)
// holds the request version (u8), the recipient's IPv4 address (u32) and then
// the typed element's elements; the response type of its envelope is 0.
//
// The message handler checks the body's shape when it decodes a request and
// keeps the typed elements as bytes; the request helper of the request
// version turns them into the typed element (VQCCspUtil::_GetRequestElements_),
// which the message then keeps. Once it holds a typed element, the message
// encodes that element, so a change made to it (new GetData flags) goes into
// every later encoding.
#ifndef VQ_NAP_NAPREQUESTMESSAGE_H
#define VQ_NAP_NAPREQUESTMESSAGE_H

#include "NapMessage.h"
#include "NapRequestType.h"

class VQCNapRequestMessage : public VQCNapMessage {
 public:
  // acrBody: the whole body structure; the typed elements are its bytes from
  // acTypedOffset to its end, acTypedCount of them.
  VQCNapRequestMessage(unsigned char acMessageVersion, unsigned char acRequestType, unsigned int acRequestNumber,
                       unsigned int acSender, unsigned char acRequestVersion, unsigned int acRecipient,
                       VQCPointer<VQCBuffer> const& acrBody, unsigned int acTypedOffset, unsigned int acTypedCount);
  ~VQCNapRequestMessage() override;

  unsigned char getRequestVersion() const { return mRequestVersion; }
  unsigned int getRecipientNumber() const { return mRecipient; }
  VQCPointer<VQCIpAddress> getRecipient() const;

  // The typed elements as received or built.
  unsigned char const* getTypedBytes() const;
  unsigned int getTypedLength() const;
  unsigned int getTypedCount() const { return mTypedCount; }

  bool hasElement() const { return mElement != 0; }
  VQCPointer<VQCNapRequestType> const& getElement() const { return mElement; }
  void setElement(VQCPointer<VQCNapRequestType> const& acrElement) { mElement = acrElement; }

  VQCPointer<VQCBuffer> getBody() const override;

  // Builds a request body structure from the typed elements' bytes.
  static VQCPointer<VQCBuffer> buildBody(unsigned char acRequestVersion, unsigned int acRecipient,
                                         unsigned char const* acpTypedBytes, unsigned int acTypedLength,
                                         unsigned int acTypedCount);

  // Offset of the typed elements in a body.
  static constexpr unsigned int cTypedOffset = 12;

 private:
  unsigned char mRequestVersion;
  unsigned int mRecipient;
  VQCPointer<VQCBuffer> mBody;
  unsigned int mTypedOffset;
  unsigned int mTypedCount;
  VQCPointer<VQCNapRequestType> mElement;
};

#endif
