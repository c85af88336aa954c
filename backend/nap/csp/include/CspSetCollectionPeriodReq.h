// VQCCspSetCollectionPeriodReq: the SetCollectionPeriod request (type 5):
// one u32, the collection period in seconds.
#ifndef VQ_NAP_CSPSETCOLLECTIONPERIODREQ_H
#define VQ_NAP_CSPSETCOLLECTIONPERIODREQ_H

#include "NapRequestType.h"
#include "NapTypes.h"

// Holds the period between the wire and its user. A sender passes it to the constructor; a
// receiver starts from the default 0 and has decodeElements replace it.
class VQCCspSetCollectionPeriodReq : public VQCNapRequestType {
 public:
  VQCCspSetCollectionPeriodReq(unsigned char acRequestVersion, unsigned int acPeriod = 0)
      : VQCNapRequestType(VQRT_SetCollectionPeriod, acRequestVersion), mPeriod(acPeriod) {}
  ~VQCCspSetCollectionPeriodReq() override {}

  unsigned int getPeriod() const { return mPeriod; }

  // Counts the period alone; encode in the base class writes the request version separately.
  unsigned int numEncodedElements() const override { return 1; }
  unsigned int encodeSize() const override;
  void encodeElements(VQCNapOutStream& arStream) const override;
  void decodeElements(VQCElementDecoder& arDecoder) override;

 private:
  unsigned int mPeriod;
};

#endif
