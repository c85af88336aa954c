/*
 * Holds and codes the elements of a GetData request in two forms. hasFullForm() chooses the form
 * in the constructor, in the size calculation and in both coding directions, so the four must stay
 * in step.
 */
#include "CspGetDataReq.h"

#include "NapStream.h"
#include "NapWire.h"

VQCCspGetDataReq::VQCCspGetDataReq(unsigned char acRequestVersion)
    : VQCCspGetDataReq(acRequestVersion, VQGDF_None, VQGDMF_None, 0, 0, 0, 0) {}

VQCCspGetDataReq::VQCCspGetDataReq(unsigned char acRequestVersion, VQEGetDataFlags acFlags,
                                   VQEGetDataMergeFlags acMergeFlags, unsigned int acS1, unsigned int acE1,
                                   unsigned int acS2, unsigned int acE2)
    : VQCNapRequestType(VQRT_GetData, acRequestVersion),
      mFlags(acFlags),
      mMergeFlags(acMergeFlags),
      mS1(acS1),
      mE1(acE1),
      mS2(acS2),
      mE2(acE2) {
  // Also discards what the caller passed: a short-form request built with VQGDMF_Merge and windows
  // ends up with VQGDMF_All and zeros.
  if (!hasFullForm()) {
    // The short form has no windows: every record, whatever its time.
    mMergeFlags = VQGDMF_All;
    mS1 = mE1 = mS2 = mE2 = 0;
  }
}

unsigned int VQCCspGetDataReq::encodeSize() const {
  // Must match encodeElements: 2 * 2 + 4 * 5 = 24 bytes in full form, 2 in short form.
  return hasFullForm() ? 2 * gcElementSize8 + 4 * gcElementSize32 : gcElementSize8;
}

void VQCCspGetDataReq::encodeElements(VQCNapOutStream& arStream) const {
  arStream << static_cast<unsigned char>(mFlags);
  if (hasFullForm()) arStream << static_cast<unsigned char>(mMergeFlags) << mS1 << mE1 << mS2 << mE2;
}

void VQCCspGetDataReq::decodeElements(VQCElementDecoder& arDecoder) {
  NapDecoding([&]() {
    mFlags = static_cast<VQEGetDataFlags>(arDecoder.getUInt8());
    // In short form the merge flag and windows keep their constructor values.
    if (hasFullForm()) {
      mMergeFlags = static_cast<VQEGetDataMergeFlags>(arDecoder.getUInt8());
      mS1 = arDecoder.getUInt32();
      mE1 = arDecoder.getUInt32();
      mS2 = arDecoder.getUInt32();
      mE2 = arDecoder.getUInt32();
    }
  });
  if (!arDecoder.atEnd()) NapFail("GetData carries more elements than its form has");
}
