// VQCNapResponseMessage: a response to a Collector request. Its body
// structure starts with a u8 version, the version of the response helper
// that formatted it (for captured data and end of data, the captured-data
// version), followed by the elements of its response type. The tag of the
// body is 0x8c for captured data (23) and end of data (24), else 0x0c.
#ifndef VQ_NAP_NAPRESPONSEMESSAGE_H
#define VQ_NAP_NAPRESPONSEMESSAGE_H

#include "NapMessage.h"

class VQCNapResponseMessage : public VQCNapMessage {
 public:
  // acrBody: the whole body structure, already checked.
  VQCNapResponseMessage(unsigned char acMessageVersion, unsigned char acRequestType, unsigned char acResponseType,
                        unsigned int acRequestNumber, unsigned int acSender, VQCPointer<VQCBuffer> const& acrBody);
  ~VQCNapResponseMessage() override;

  VQCPointer<VQCBuffer> getBody() const override { return mBody; }
  unsigned char getBodyTag() const;
  unsigned int getBodyCount() const;
  unsigned char getBodyVersion() const;

  // The elements after the version.
  unsigned char const* getElementBytes() const;
  unsigned int getElementLength() const;

  // Offset of the elements after the version in a body.
  static constexpr unsigned int cElementOffset = 7;

 private:
  VQCPointer<VQCBuffer> mBody;
};

#endif
