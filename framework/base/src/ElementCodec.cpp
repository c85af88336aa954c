/*
 * Encodes and decodes tagged elements in a flat byte array, with multi-byte numbers in big-endian
 * order. An element starts with a one-byte tag; strings and octets add a 32-bit length, and
 * structures and vectors add a count of the elements that follow. The encoder reserves space
 * through __take, which checks the bounds and advances the position. The decoder checks tag and
 * size through __expect, which does not move, and advances only after the element has passed its
 * checks. Failures in either are thrown as VQCInvalidEx, and neither class allocates or frees the
 * array it works on.
 */
#include "ElementCodec.h"

#include <cstdio>
#include <cstring>

#include "Exceptions.h"

// Gives the fewest bytes an element with this tag can take, its tag included. The result 0 means
// the tag is unknown, and putVector and getVector use it as their validity test.
unsigned int VQElementMinimumSize(unsigned char acTag) {
  switch (acTag) {
    case VQET_Int8:
    case VQET_UInt8:
      return gcElementSize8;
    case VQET_Int16:
    case VQET_UInt16:
      return gcElementSize16;
    case VQET_Int32:
    case VQET_UInt32:
      return gcElementSize32;
    case VQET_Int64:
    case VQET_UInt64:
      return gcElementSize64;
    case VQET_String:
      return gcElementStringOverhead;
    case VQET_Octets:
      return gcElementOctetsOverhead;
    case VQET_Vector:
      return gcElementVectorHeaderSize;
    default:
      return VQIsStructureTag(acTag) ? gcElementStructureHeaderSize : 0;
  }
}

// ---- encoder ----

VQCElementEncoder::VQCElementEncoder(unsigned char* apData, unsigned int acSize, unsigned int acOffset)
    : mData(apData), mSize(acSize), mOffset(acOffset) {
  // An offset within the size is what keeps mSize - mOffset from wrapping later. A null array is
  // accepted only with size 0.
  if (acOffset > acSize || (apData == nullptr && acSize != 0)) throw VQCInvalidEx("Element encoder: offset outside the buffer", VQEC_Invalid);
}

void VQCElementEncoder::storeUInt16(unsigned char* apAt, unsigned short acValue) {
  apAt[0] = static_cast<unsigned char>(acValue >> 8);
  apAt[1] = static_cast<unsigned char>(acValue);
}

// Fills from the last byte back, so the most significant byte lands first: 0x01020304 is stored as
// 01 02 03 04.
void VQCElementEncoder::storeUInt32(unsigned char* apAt, unsigned int acValue) {
  for (int i = 3; i >= 0; --i) {
    apAt[i] = static_cast<unsigned char>(acValue);
    acValue >>= 8;
  }
}

void VQCElementEncoder::storeUInt64(unsigned char* apAt, unsigned long acValue) {
  for (int i = 7; i >= 0; --i) {
    apAt[i] = static_cast<unsigned char>(acValue);
    acValue >>= 8;
  }
}

unsigned char* VQCElementEncoder::__take(unsigned int acCount, char const* acpWhat) {
  // Compares against the space left instead of adding to mOffset, as that sum could wrap.
  if (acCount > mSize - mOffset) {
    char lText[128];
    snprintf(lText, sizeof lText, "Element encoder: no room for %s of %u bytes at offset %u of %u", acpWhat, acCount,
             mOffset, mSize);
    throw VQCInvalidEx(lText, VQEC_Invalid);
  }
  unsigned char* lpAt = mData + mOffset;
  // The position moves before the bytes are filled in, so the caller must write all acCount of
  // them.
  mOffset += acCount;
  return lpAt;
}

void VQCElementEncoder::__putFixed(unsigned char acTag, unsigned int acWidth, unsigned long acValue, char const* acpWhat) {
  unsigned char* p = __take(1 + acWidth, acpWhat);
  p[0] = acTag;
  // Index 0 holds the tag, so the value occupies p[1] to p[acWidth]. A u16 of 0x0102 is written as
  // the tag, then 01, then 02.
  for (unsigned int i = acWidth; i > 0; --i) {
    p[i] = static_cast<unsigned char>(acValue);
    acValue >>= 8;
  }
}

// Signed values pass through the unsigned type of their own width: -1 as an i8 is stored as FF,
// and the decoder's cast turns it back into -1.
void VQCElementEncoder::putInt8(signed char acValue) { __putFixed(VQET_Int8, 1, static_cast<unsigned char>(acValue), "an i8"); }
void VQCElementEncoder::putUInt8(unsigned char acValue) { __putFixed(VQET_UInt8, 1, acValue, "a u8"); }
void VQCElementEncoder::putInt16(short acValue) { __putFixed(VQET_Int16, 2, static_cast<unsigned short>(acValue), "an i16"); }
void VQCElementEncoder::putUInt16(unsigned short acValue) { __putFixed(VQET_UInt16, 2, acValue, "a u16"); }
void VQCElementEncoder::putInt32(int acValue) { __putFixed(VQET_Int32, 4, static_cast<unsigned int>(acValue), "an i32"); }
void VQCElementEncoder::putUInt32(unsigned int acValue) { __putFixed(VQET_UInt32, 4, acValue, "a u32"); }
void VQCElementEncoder::putInt64(long acValue) { __putFixed(VQET_Int64, 8, static_cast<unsigned long>(acValue), "an i64"); }
void VQCElementEncoder::putUInt64(unsigned long acValue) { __putFixed(VQET_UInt64, 8, acValue, "a u64"); }

// Lays out the tag, four length bytes, the data and, for strings, a NUL that the length does not
// count; "hi" takes 1 + 4 + 2 + 1 = 8 bytes. The size sum can wrap here, so both callers bound
// acLength first.
void VQCElementEncoder::__putCounted(unsigned char acTag, void const* acpBytes, unsigned int acLength, bool acNul,
                                     char const* acpWhat) {
  unsigned char* p = __take(acLength + gcElementOctetsOverhead + (acNul ? 1 : 0), acpWhat);
  p[0] = acTag;
  storeUInt32(p + 1, acLength);
  if (acLength != 0) memcpy(p + 5, acpBytes, acLength);
  if (acNul) p[5 + acLength] = '\0';
}

void VQCElementEncoder::putString(char const* acpText, unsigned int acLength) {
  if (acLength > 0xFFFFFFFFu - gcElementStringOverhead) throw VQCInvalidEx("Element encoder: string too long", VQEC_Invalid);
  __putCounted(VQET_String, acpText, acLength, true, "a string");
}

void VQCElementEncoder::putString(VQCString const& acrText) { putString(acrText.get(), acrText.size()); }

void VQCElementEncoder::putOctets(void const* acpBytes, unsigned int acLength) {
  if (acLength > 0xFFFFFFFFu - gcElementOctetsOverhead) throw VQCInvalidEx("Element encoder: octets too long", VQEC_Invalid);
  __putCounted(VQET_Octets, acpBytes, acLength, false, "octets");
}

// Writes the header only. The caller puts the acCount elements afterwards, and nothing here checks
// that their number matches.
void VQCElementEncoder::putStructure(unsigned char acTag, unsigned int acCount) {
  if (!VQIsStructureTag(acTag)) throw VQCInvalidEx("Element encoder: not a structure tag", VQEC_Invalid);
  unsigned char* p = __take(gcElementStructureHeaderSize, "a structure header");
  p[0] = acTag;
  storeUInt32(p + 1, acCount);
}

void VQCElementEncoder::putVector(unsigned char acElementTag, unsigned int acCount) {
  // Checked before __take, so a bad tag leaves the position unmoved.
  if (VQElementMinimumSize(acElementTag) == 0) throw VQCInvalidEx("Element encoder: not an element tag", VQEC_Invalid);
  unsigned char* p = __take(gcElementVectorHeaderSize, "a vector header");
  p[0] = VQET_Vector;
  p[1] = acElementTag;
  storeUInt32(p + 2, acCount);
}

// Replaces four written bytes without moving the position, for instance a count that becomes known
// late. That count sits 1 byte after the start of a structure header and 2 bytes after the start
// of a vector header.
void VQCElementEncoder::patchUInt32(unsigned int acOffset, unsigned int acValue) {
  if (acOffset > mOffset || mOffset - acOffset < 4) throw VQCInvalidEx("Element encoder: patch outside what was written", VQEC_Invalid);
  storeUInt32(mData + acOffset, acValue);
}

// ---- decoder ----

VQCElementDecoder::VQCElementDecoder(unsigned char const* acpData, unsigned int acSize, unsigned int acOffset)
    : mData(acpData), mSize(acSize), mOffset(acOffset) {
  // Same rule as in the encoder: the remaining size, mSize - mOffset, must never wrap.
  if (acOffset > acSize || (acpData == nullptr && acSize != 0)) throw VQCInvalidEx("Element decoder: offset outside the input", VQEC_Invalid);
}

unsigned short VQCElementDecoder::loadUInt16(unsigned char const* acpAt) {
  return static_cast<unsigned short>((acpAt[0] << 8) | acpAt[1]);
}

unsigned int VQCElementDecoder::loadUInt32(unsigned char const* acpAt) {
  unsigned int lValue = 0;
  for (int i = 0; i < 4; ++i) lValue = (lValue << 8) | acpAt[i];
  return lValue;
}

unsigned long VQCElementDecoder::loadUInt64(unsigned char const* acpAt) {
  unsigned long lValue = 0;
  for (int i = 0; i < 8; ++i) lValue = (lValue << 8) | acpAt[i];
  return lValue;
}

// Always throws, and callers rely on that by carrying on without a return. The offset in the
// message is the start of the failing element, because mOffset has not moved yet.
void VQCElementDecoder::__fail(char const* acpWhat, char const* acpProblem) const {
  char lText[160];
  snprintf(lText, sizeof lText, "Malformed element: %s: %s at offset %u of %u", acpWhat, acpProblem, mOffset, mSize);
  throw VQCInvalidEx(lText, VQEC_Invalid);
}

// acSize includes the tag, but the returned pointer is just past it. The end test must come before
// the tag is read, and the tag is compared before the size, so a different element is reported as
// a wrong tag and not as truncated.
unsigned char const* VQCElementDecoder::__expect(unsigned char acTag, unsigned int acSize, char const* acpWhat) const {
  if (mOffset >= mSize) __fail(acpWhat, "end of input");
  if (mData[mOffset] != acTag) {
    char lProblem[48];
    snprintf(lProblem, sizeof lProblem, "tag 0x%02x where 0x%02x belongs", mData[mOffset], acTag);
    __fail(acpWhat, lProblem);
  }
  if (acSize > mSize - mOffset) __fail(acpWhat, "truncated");
  return mData + mOffset + 1;
}

unsigned long VQCElementDecoder::__getFixed(unsigned char acTag, unsigned int acWidth, char const* acpWhat) {
  unsigned char const* p = __expect(acTag, 1 + acWidth, acpWhat);
  unsigned long lValue = 0;
  for (unsigned int i = 0; i < acWidth; ++i) lValue = (lValue << 8) | p[i];
  // Moves only now, so a failed read can be tried again as another type.
  mOffset += 1 + acWidth;
  return lValue;
}

signed char VQCElementDecoder::getInt8() { return static_cast<signed char>(__getFixed(VQET_Int8, 1, "i8")); }
unsigned char VQCElementDecoder::getUInt8() { return static_cast<unsigned char>(__getFixed(VQET_UInt8, 1, "u8")); }
short VQCElementDecoder::getInt16() { return static_cast<short>(__getFixed(VQET_Int16, 2, "i16")); }
unsigned short VQCElementDecoder::getUInt16() { return static_cast<unsigned short>(__getFixed(VQET_UInt16, 2, "u16")); }
int VQCElementDecoder::getInt32() { return static_cast<int>(__getFixed(VQET_Int32, 4, "i32")); }
unsigned int VQCElementDecoder::getUInt32() { return static_cast<unsigned int>(__getFixed(VQET_UInt32, 4, "u32")); }
long VQCElementDecoder::getInt64() { return static_cast<long>(__getFixed(VQET_Int64, 8, "i64")); }
unsigned long VQCElementDecoder::getUInt64() { return __getFixed(VQET_UInt64, 8, "u64"); }

void VQCElementDecoder::getString(VQCString& arText) {
  unsigned char const* p = __expect(VQET_String, gcElementStringOverhead, "string");
  unsigned int lLength = loadUInt32(p);
  // __expect has shown that the fixed part is present, so this subtraction cannot wrap. The test
  // must come before lpText[lLength] is read.
  if (lLength > mSize - mOffset - gcElementStringOverhead) __fail("string", "length past the end");
  char const* lpText = reinterpret_cast<char const*>(p + 4);
  if (lpText[lLength] != '\0') __fail("string", "missing NUL");
  // The string is built from the pointer alone and would end at an inner NUL, silently losing the
  // rest.
  if (memchr(lpText, '\0', lLength) != nullptr) __fail("string", "NUL inside the text");
  arText = VQCString(lpText);
  mOffset += lLength + gcElementStringOverhead;
}

// Hands out a pointer into the input, not a copy, so it is good only while the input array stays
// in place.
void VQCElementDecoder::getOctets(unsigned char const*& arpBytes, unsigned int& arLength) {
  unsigned char const* p = __expect(VQET_Octets, gcElementOctetsOverhead, "octets");
  unsigned int lLength = loadUInt32(p);
  if (lLength > mSize - mOffset - gcElementOctetsOverhead) __fail("octets", "length past the end");
  arpBytes = p + 4;
  arLength = lLength;
  mOffset += lLength + gcElementOctetsOverhead;
}

unsigned int VQCElementDecoder::getStructure(unsigned char acTag) {
  if (!VQIsStructureTag(acTag)) throw VQCInvalidEx("Element decoder: not a structure tag", VQEC_Invalid);
  unsigned char const* p = __expect(acTag, gcElementStructureHeaderSize, "structure");
  unsigned int lCount = loadUInt32(p);
  // Every element takes at least two bytes.
  unsigned long lLeast = static_cast<unsigned long>(lCount) * gcElementSize8;
  // Bounds the count by the bytes left, so a caller may size things by it. The product is made in
  // unsigned long because twice 0xFFFFFFFF does not fit in 32 bits. A count of 5 needs at least 10
  // bytes after the header.
  if (lLeast > mSize - mOffset - gcElementStructureHeaderSize) __fail("structure", "count cannot fit");
  mOffset += gcElementStructureHeaderSize;
  return lCount;
}

unsigned int VQCElementDecoder::getVector(unsigned char acElementTag) {
  unsigned int lElementSize = VQElementMinimumSize(acElementTag);
  if (lElementSize == 0) throw VQCInvalidEx("Element decoder: not an element tag", VQEC_Invalid);
  unsigned char const* p = __expect(VQET_Vector, gcElementVectorHeaderSize, "vector");
  // __expect returns the place after the vector tag, so p[0] is the element tag and the count
  // starts at p[1].
  if (p[0] != acElementTag) __fail("vector", "wrong element tag");
  unsigned int lCount = loadUInt32(p + 1);
  unsigned long lLeast = static_cast<unsigned long>(lCount) * lElementSize;
  // Same bound as for structures, but with the least size of this element type, its own tag
  // included.
  if (lLeast > mSize - mOffset - gcElementVectorHeaderSize) __fail("vector", "count cannot fit");
  mOffset += gcElementVectorHeaderSize;
  return lCount;
}

unsigned char VQCElementDecoder::peekTag() const {
  if (mOffset >= mSize) __fail("element", "end of input");
  return mData[mOffset];
}

// Requires the whole vector header to be present, not just the two tags, and leaves the position
// where it is.
unsigned char VQCElementDecoder::peekVectorElementTag() const {
  return *__expect(VQET_Vector, gcElementVectorHeaderSize, "vector");
}
