/*
 * Holds and codes the latency parameters in two forms. The full form puts the flags and the
 * activation period before the search type, base and step; the short form has just the last three
 * and means an immediate change. Size, encoding and decoding each ask hasFullForm(), so a change
 * to one needs the same change in the others.
 */
#include "CspSetLatencyParamsReq.h"

#include "NapStream.h"
#include "NapWire.h"

VQCCspSetLatencyParamsReq::VQCCspSetLatencyParamsReq(unsigned char acRequestVersion)
    : VQCCspSetLatencyParamsReq(acRequestVersion, VQLF_AtOnce, 0, 0, 0, 0) {}

VQCCspSetLatencyParamsReq::VQCCspSetLatencyParamsReq(unsigned char acRequestVersion, unsigned char acSearchType,
                                                     unsigned int acBase, unsigned int acStep)
    : VQCCspSetLatencyParamsReq(acRequestVersion, VQLF_AtOnce, 0, acSearchType, acBase, acStep) {}

VQCCspSetLatencyParamsReq::VQCCspSetLatencyParamsReq(unsigned char acRequestVersion, VQELatencyFlags acFlags,
                                                     unsigned int acPeriod, unsigned char acSearchType,
                                                     unsigned int acBase, unsigned int acStep)
    : VQCNapRequestType(VQRT_SetLatencyParams, acRequestVersion),
      mFlags(acFlags),
      mActivationPeriod(acPeriod),
      mSearchType(acSearchType),
      mBase(acBase),
      mStep(acStep) {}

unsigned int VQCCspSetLatencyParamsReq::encodeSize() const {
  // Short form: 2 + 2 * 5 = 12 bytes. The full form adds 2 + 5, giving 19.
  unsigned int lSize = gcElementSize8 + 2 * gcElementSize32;
  if (hasFullForm()) lSize += gcElementSize8 + gcElementSize32;
  return lSize;
}

void VQCCspSetLatencyParamsReq::encodeElements(VQCNapOutStream& arStream) const {
  // These two go first because decodeElements reads by position.
  if (hasFullForm()) arStream << static_cast<unsigned char>(mFlags) << mActivationPeriod;
  arStream << mSearchType << mBase << mStep;
}

void VQCCspSetLatencyParamsReq::decodeElements(VQCElementDecoder& arDecoder) {
  NapDecoding([&]() {
    if (hasFullForm()) {
      mFlags = static_cast<VQELatencyFlags>(arDecoder.getUInt8());
      mActivationPeriod = arDecoder.getUInt32();
    } else {
      // Sets both explicitly, so values given to a constructor cannot outlive the decoding of a
      // short form that does not carry them.
      mFlags = VQLF_AtOnce;
      mActivationPeriod = 0;
    }
    mSearchType = arDecoder.getUInt8();
    mBase = arDecoder.getUInt32();
    mStep = arDecoder.getUInt32();
  });
  if (!arDecoder.atEnd()) NapFail("SetLatencyParams carries more elements than its form has");
}
