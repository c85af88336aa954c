/*
 * Decodes, checks and skips the tagged elements of NAP messages, and converts addresses and
 * versions between objects and their wire values. Input that breaks a rule ends in NapFail, whose
 * exception leaves the decoder or stream wherever reading stopped. Skipping recurses through
 * vectors and structures under one nesting limit. Envelope reading takes the fields first, then
 * checks the total size and the first bytes of the body.
 */
#include "NapWire.h"

#include <new>

#include "NapStream.h"
#include "NapTypes.h"
#include "NapUnitHeader.h"

void NapFail(char const* acpWhat) { throw VQCNapException(acpWhat, VQEC_Invalid); }

void NapSkipElement(VQCElementDecoder& arDecoder, unsigned int acDepth) {
  NapDecoding([&]() {
    unsigned char lTag = arDecoder.peekTag();
    switch (lTag) {
      case VQET_Int8:
        arDecoder.getInt8();
        break;
      case VQET_UInt8:
        arDecoder.getUInt8();
        break;
      case VQET_Int16:
        arDecoder.getInt16();
        break;
      case VQET_UInt16:
        arDecoder.getUInt16();
        break;
      case VQET_Int32:
        arDecoder.getInt32();
        break;
      case VQET_UInt32:
        arDecoder.getUInt32();
        break;
      case VQET_Int64:
        arDecoder.getInt64();
        break;
      case VQET_UInt64:
        arDecoder.getUInt64();
        break;
      case VQET_String: {
        VQCString lText;
        arDecoder.getString(lText);
        break;
      }
      case VQET_Octets: {
        unsigned char const* lpBytes = 0;
        unsigned int lLength = 0;
        arDecoder.getOctets(lpBytes, lLength);
        break;
      }
      case VQET_Vector: {
        // Tested before the container is opened, which bounds the recursion: at depth
        // gcNapMaxNesting a plain value is still skipped, but a vector or structure is refused.
        if (acDepth >= gcNapMaxNesting) NapFail("Elements nested too deep");
        unsigned char lElementTag = arDecoder.peekVectorElementTag();
        unsigned int lCount = arDecoder.getVector(lElementTag);
        for (unsigned int i = 0; i < lCount; ++i) {
          // The recursive call goes by each element's own tag, so without this test a vector of
          // mixed types would pass as well formed.
          if (arDecoder.peekTag() != lElementTag) NapFail("Vector element with another tag");
          NapSkipElement(arDecoder, acDepth + 1);
        }
        break;
      }
      default:
        // Structure tags are recognised by a predicate rather than a case label, so they arrive
        // here together with the unknown ones.
        if (!VQIsStructureTag(lTag)) NapFail("Unknown element tag");
        if (acDepth >= gcNapMaxNesting) NapFail("Elements nested too deep");
        unsigned int lCount = arDecoder.getStructure(lTag);
        for (unsigned int i = 0; i < lCount; ++i) NapSkipElement(arDecoder, acDepth + 1);
        break;
    }
  });
}

// Counts top-level elements only: a structure with three members adds one.
unsigned int NapSkipElements(VQCElementDecoder& arDecoder) {
  unsigned int lCount = 0;
  while (!arDecoder.atEnd()) {
    NapSkipElement(arDecoder);
    ++lCount;
  }
  return lCount;
}

// A null pointer gives 0, and NapMakeAddress does not turn 0 back into null.
unsigned int NapAddressNumber(VQCPointer<VQCIpAddress> const& acrAddress) {
  return acrAddress != 0 ? acrAddress->getNumberForm() : 0;
}

VQCPointer<VQCIpAddress> NapMakeAddress(unsigned int acNumberForm) {
  return VQCPointer<VQCIpAddress>::make(acNumberForm);
}

namespace {

// Sizing and encoding both take their text from here, so they agree for a null version too.
VQCString const& sVersionText(VQCPointer<VQCVersion> const& acrVersion) {
  static VQCString const scNone("0.0.0.0");
  return acrVersion != 0 ? acrVersion->getVersion() : scNone;
}

// Reads one decimal number of at most ten digits that fits in 32 bits.
bool sNumber(char const*& arpText, unsigned int& arValue) {
  unsigned long lValue = 0;
  unsigned int lDigits = 0;
  while (*arpText >= '0' && *arpText <= '9') {
    // Ten digits reach at most 9999999999, so a 64-bit lValue cannot wrap before the range test:
    // 4294967296 passes the loop and is refused after it. Leading zeros count as digits.
    if (++lDigits > 10) return false;
    lValue = lValue * 10 + static_cast<unsigned long>(*arpText - '0');
    ++arpText;
  }
  if (lDigits == 0 || lValue > 0xFFFFFFFFul) return false;
  arValue = static_cast<unsigned int>(lValue);
  return true;
}

}  // namespace

unsigned int NapVersionEncodeSize(VQCPointer<VQCVersion> const& acrVersion) {
  return sVersionText(acrVersion).size() + gcElementStringOverhead;
}

void NapEncodeVersion(VQCNapOutStream& arStream, VQCPointer<VQCVersion> const& acrVersion) {
  arStream << sVersionText(acrVersion);
}

VQCPointer<VQCVersion> NapDecodeVersion(VQCElementDecoder& arDecoder) {
  VQCString lText;
  NapDecoding([&]() { arDecoder.getString(lText); });
  unsigned int lParts[4] = {0, 0, 0, 0};
  char const* lpText = lText.get();
  for (unsigned int i = 0; i < 4; ++i) {
    // For "1.2.3" the fourth round finds the terminator instead of a dot and fails.
    if (i > 0 && *lpText++ != '.') NapFail("Version is not four numbers");
    if (!sNumber(lpText, lParts[i])) NapFail("Version is not four numbers");
  }
  // Refuses trailing text, such as the ".5" of "1.2.3.4.5".
  if (*lpText != '\0') NapFail("Version is not four numbers");
  return VQCPointer<VQCVersion>::make(lParts[0], lParts[1], lParts[2], lParts[3]);
}

void NapReadEnvelope(VQCNapInStream& arStream, VQSNapEnvelope& arEnvelope) {
  // The stream may already stand past its beginning, so the size is measured from here.
  unsigned int lStart = arStream.where();
  NapDecoding([&]() {
    if (arStream.readStructure(VQET_Structure) != gcNapEnvelopeElementCount) NapFail("Envelope without six elements");
    arStream >> arEnvelope.mMessageVersion >> arEnvelope.mRequestType >> arEnvelope.mResponseType >>
        arEnvelope.mRequestNumber >> arEnvelope.mSender >> arEnvelope.mBody;
  });
  if (arStream.where() - lStart > gcNapMaxMessageSize) NapFail("Message longer than 2048 bytes");
  VQCBuffer const& lcrBody = *arEnvelope.mBody;
  unsigned char const* lcpBody = static_cast<unsigned char const*>(lcrBody);
  // The length test comes first so that a shorter body is refused before its bytes are indexed.
  // The offsets count from the message start; subtracting gcNapBodyOffset makes them body indexes,
  // and the byte before the version value is its tag.
  if (lcrBody.getLength() < gcNapUnitHeaderSize - gcNapBodyOffset || !VQIsStructureTag(lcpBody[0]) ||
      lcpBody[gcNapBodyVersionOffset - gcNapBodyOffset - 1] != VQET_UInt8)
    NapFail("Message body does not start with a structure and its version");
}
