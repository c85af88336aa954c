// VQCCspSetLatencyParamsReq: the SetLatencyParams request (type 2), the
// latency programming. Version 1 carries the histogram only: u8 search type,
// u32 base, u32 step; it reads as flags 2 (takes effect at once) and
// activation period 0. Version 2 and later carry the whole programming: u8
// flags, u32 activation period in seconds, u8 search type, u32 base, u32 step.
#ifndef VQ_NAP_CSPSETLATENCYPARAMSREQ_H
#define VQ_NAP_CSPSETLATENCYPARAMSREQ_H

#include "NapRequestType.h"
#include "NapTypes.h"

class VQCCspSetLatencyParamsReq : public VQCNapRequestType {
 public:
  explicit VQCCspSetLatencyParamsReq(unsigned char acRequestVersion);
  // The histogram form; flags 2 and period 0.
  VQCCspSetLatencyParamsReq(unsigned char acRequestVersion, unsigned char acSearchType, unsigned int acBase,
                            unsigned int acStep);
  VQCCspSetLatencyParamsReq(unsigned char acRequestVersion, VQELatencyFlags acFlags, unsigned int acPeriod,
                            unsigned char acSearchType, unsigned int acBase, unsigned int acStep);
  ~VQCCspSetLatencyParamsReq() override {}

  VQELatencyFlags getFlags() const { return mFlags; }
  unsigned int getActivationPeriod() const { return mActivationPeriod; }
  unsigned char getSearchType() const { return mSearchType; }
  unsigned int getBase() const { return mBase; }
  unsigned int getStep() const { return mStep; }

  // True when this version carries flags and activation period.
  bool hasFullForm() const { return getRequestVersion() >= 2; }

  unsigned int numEncodedElements() const override { return hasFullForm() ? 5 : 3; }
  unsigned int encodeSize() const override;
  void encodeElements(VQCNapOutStream& arStream) const override;
  void decodeElements(VQCElementDecoder& arDecoder) override;

 private:
  VQELatencyFlags mFlags;
  unsigned int mActivationPeriod;
  unsigned char mSearchType;
  unsigned int mBase;
  unsigned int mStep;
};

#endif
