/*
 * Encodes and decodes response bodies for one body version. Creating a body means writing the
 * structure header and version, then the elements of the response type; reading starts after that
 * version, once the response type has been checked. The envelope around the body is added
 * elsewhere, by the message handler and the message itself.
 */
#include "NapResponseHelper.h"

#include <cstring>
#include <new>

#include "ElementCodec.h"
#include "Encodable.h"
#include "NapStream.h"
#include "NapUnitHeader.h"
#include "NapWire.h"

namespace {

// Starts a body: the structure header and the version.
void sStartBody(VQCNapOutStream& arStream, unsigned char acTag, unsigned int acElements, unsigned char acVersion) {
  // The version is an element too, so callers pass the number of elements that follow it.
  arStream.writeStructure(acTag, 1 + acElements);
  arStream << acVersion;
}

// A decoder over the elements after the version of a response of acType.
VQCElementDecoder sElementsOf(VQCNapResponseMessage const& acrResponse, VQEResponseType acType) {
  // Elements carry no mark of the response they belong to, so the type is compared before they are
  // read as something else.
  if (acrResponse.getResponseType() != acType) NapFail("Response of another type");
  return VQCElementDecoder(acrResponse.getElementBytes(), acrResponse.getElementLength());
}

}  // namespace

VQCPointer<VQCBuffer> VQCNapResponseHelper::createEmptyBody(VQEResponseType acType) const {
  unsigned char lTag = gcNapStructureTag;
  switch (acType) {
    case VQRST_Success:
    case VQRST_NotAvailable:
    case VQRST_OutOfSequence:
      break;
    case VQRST_EndOfData:
      // End of data shares the structure tag of captured data, and decodeResponse rejects it under
      // the plain tag.
      lTag = gcNapCapturedDataTag;
      break;
    default:
      // Such a body would lack its elements, so the caller gets an exception instead of an
      // incomplete body.
      throw VQCInvalidEx("Response type with elements of its own", VQEC_Invalid);
  }
  VQCNapOutStream lStream(16);
  sStartBody(lStream, lTag, 0, mVersion);
  return lStream.getBuffer();
}

VQCPointer<VQCBuffer> VQCNapResponseHelper::createFailureBody(unsigned int acCode, VQCString const& acrText) const {
  VQCNapOutStream lStream(64 + acrText.size());
  sStartBody(lStream, gcNapStructureTag, 2, mVersion);
  lStream << acCode;
  // A long text is cut to gcNapMaxFailureText, not refused, so the failure code still gets
  // through.
  if (acrText.size() > gcNapMaxFailureText) {
    VQCString lCut;
    acrText.substr(lCut, 0, gcNapMaxFailureText);
    lStream << lCut;
  } else {
    lStream << acrText;
  }
  return lStream.getBuffer();
}

VQCPointer<VQCBuffer> VQCNapResponseHelper::createHandshakeBody(VQCNapHandshakeReq const& acrIdentity) const {
  VQCNapOutStream lStream(64 + acrIdentity.encodeSize());
  // Six identity elements plus the version make a structure count of 7.
  sStartBody(lStream, gcNapStructureTag, acrIdentity.numEncodedElements(), mVersion);
  acrIdentity.encodeElements(lStream);
  return lStream.getBuffer();
}

void VQCNapResponseHelper::getFailureElements(VQCNapResponseMessage const& acrResponse, unsigned int& arCode,
                                              VQCString& arText) const {
  VQCElementDecoder lDecoder = sElementsOf(acrResponse, VQRST_Failure);
  NapDecoding([&]() {
    arCode = lDecoder.getUInt32();
    lDecoder.getString(arText);
  });
  // Checked after both values are stored, so arCode and arText may have changed even when this
  // fails.
  if (!lDecoder.atEnd()) NapFail("Failure response with more than code and text");
}

VQCPointer<VQCNapHandshakeReq> VQCNapResponseHelper::getHandshakeElements(VQCNapResponseMessage const& acrResponse) const {
  VQCElementDecoder lDecoder = sElementsOf(acrResponse, VQRST_Handshake);
  // The helper's own version goes in, which equals the body's version when the helper was looked
  // up by it.
  VQCPointer<VQCNapHandshakeReq> lIdentity = VQCPointer<VQCNapHandshakeReq>::make(mVersion);
  lIdentity->decodeElements(lDecoder);
  return lIdentity;
}
