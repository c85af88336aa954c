/*
 * Keeps one number together with the kind it was set as. The kind alone picks the encoded element,
 * while the two readers check only the number's range; decoding goes through the setters, so the
 * kind follows the received tag.
 */
#include "MultiType.h"

#include "EncodableStream.h"
#include "Exceptions.h"

void VQCMultiType::set(signed char acValue) {
  mKind = VQMT_SignedChar;
  mValue = acValue;
}

void VQCMultiType::set(unsigned int acValue) {
  mKind = VQMT_UnsignedInt;
  mValue = acValue;
}

// The kind is not consulted: 100 set as an unsigned int converts, 200 throws.
VQCMultiType::operator signed char() const {
  if (mValue < -128 || mValue > 127) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  return static_cast<signed char>(mValue);
}

unsigned int VQCMultiType::getUnsignedInt() const {
  if (mValue < 0) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  return static_cast<unsigned int>(mValue);
}

// The zeros only select the overload by type, so the size depends on the kind, matching the choice
// in encode.
unsigned int VQCMultiType::encodeSize() const {
  return mKind == VQMT_SignedChar ? VQCEncodable::encodeSize(static_cast<signed char>(0)) : VQCEncodable::encodeSize(0u);
}

void VQCMultiType::encode(VQCEncodableOutStream& arStream) const {
  if (mKind == VQMT_SignedChar)
    arStream << static_cast<signed char>(mValue);
  else
    arStream << static_cast<unsigned int>(mValue);
}

// The value is set only after its element has been read, so a throw leaves the previous kind and
// number in place.
void VQCMultiType::decode(VQCEncodableInStream& arStream) {
  unsigned char lTag = arStream.peekTag();
  if (lTag == VQET_Int8) {
    signed char lValue = 0;
    arStream >> lValue;
    set(lValue);
  } else if (lTag == VQET_UInt32) {
    unsigned int lValue = 0;
    arStream >> lValue;
    set(lValue);
  } else {
    throw VQCInvalidEx("Malformed element: a setting value is an i8 or a u32 element", VQEC_Invalid);
  }
}
