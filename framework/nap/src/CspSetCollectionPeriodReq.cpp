/*
 * Codes the single u32 element of a SetCollectionPeriod request, alike in every request version; a
 * missing, mistyped or additional element raises VQCNapException.
 */
#include "CspSetCollectionPeriodReq.h"

#include "NapStream.h"
#include "NapWire.h"

unsigned int VQCCspSetCollectionPeriodReq::encodeSize() const { return gcElementSize32; }

void VQCCspSetCollectionPeriodReq::encodeElements(VQCNapOutStream& arStream) const { arStream << mPeriod; }

void VQCCspSetCollectionPeriodReq::decodeElements(VQCElementDecoder& arDecoder) {
  NapDecoding([&]() { mPeriod = arDecoder.getUInt32(); });
  if (!arDecoder.atEnd()) NapFail("SetCollectionPeriod carries more than its period");
}
