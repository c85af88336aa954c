// VQCCspGetDataReq: the GetData request (type 4). Version 1 carries the
// flags only (u8: 1 regular, 2 immediate); it reads as merge flags 1 (every
// record regardless of time) and four zero window values. Version 2 and later
// carry u8 flags, u8 merge flags and four u32 values S1, E1, S2, E2 (the
// begin and end of two time windows, in seconds).
//
// The flags can be changed after decoding (an immediate request is served
// later as a regular one); a request message that holds the element encodes
// the changed flags from then on.
#ifndef VQ_NAP_CSPGETDATAREQ_H
#define VQ_NAP_CSPGETDATAREQ_H

#include "NapRequestType.h"
#include "NapTypes.h"

class VQCCspGetDataReq : public VQCNapRequestType {
 public:
  explicit VQCCspGetDataReq(unsigned char acRequestVersion);
  VQCCspGetDataReq(unsigned char acRequestVersion, VQEGetDataFlags acFlags, VQEGetDataMergeFlags acMergeFlags,
                   unsigned int acS1, unsigned int acE1, unsigned int acS2, unsigned int acE2);
  ~VQCCspGetDataReq() override {}

  VQEGetDataFlags getFlags() const { return mFlags; }
  void setFlags(VQEGetDataFlags acFlags) { mFlags = acFlags; }
  VQEGetDataMergeFlags getMergeFlags() const { return mMergeFlags; }
  unsigned int getS1() const { return mS1; }
  unsigned int getE1() const { return mE1; }
  unsigned int getS2() const { return mS2; }
  unsigned int getE2() const { return mE2; }

  bool hasFullForm() const { return getRequestVersion() >= 2; }

  unsigned int numEncodedElements() const override { return hasFullForm() ? 6 : 1; }
  unsigned int encodeSize() const override;
  void encodeElements(VQCNapOutStream& arStream) const override;
  void decodeElements(VQCElementDecoder& arDecoder) override;

 private:
  VQEGetDataFlags mFlags;
  VQEGetDataMergeFlags mMergeFlags;
  unsigned int mS1;
  unsigned int mE1;
  unsigned int mS2;
  unsigned int mE2;
};

#endif
