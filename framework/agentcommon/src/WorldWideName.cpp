#include "WorldWideName.h"

#include <cctype>
#include <cstdio>

#include "Buffer.h"
#include "EncodableStream.h"
#include "Exceptions.h"
#include "LocalBuffer.h"

void VQCWorldWideName::_init(unsigned char const* acpBytes) {
  char lText[2 * cBinarySize + 1];
  for (int i = 0; i < cBinarySize; ++i) std::snprintf(lText + 2 * i, 3, "%02x", acpBytes[i]);
  VQCString lString(lText);
  for (int i = 0; i < cBinarySize; ++i) mBinary[i] = acpBytes[i];
  mString = lString;
}

namespace {
int sHexValue(char aChar) {
  if (aChar >= '0' && aChar <= '9') return aChar - '0';
  if (aChar >= 'a' && aChar <= 'f') return aChar - 'a' + 10;
  if (aChar >= 'A' && aChar <= 'F') return aChar - 'A' + 10;
  return -1;
}
}  // namespace

void VQCWorldWideName::_init(VQCString const& acrText) {
  char const* lpText = acrText.get();
  unsigned int const lLength = acrText.size();
  bool const lSeparated = lLength == 3 * cBinarySize - 1;
  if (lLength != 2 * cBinarySize && !lSeparated) throw VQCInvalidEx("Invalid world wide name", VQEC_Invalid);
  unsigned char lBytes[cBinarySize];
  unsigned int lPos = 0;
  for (int i = 0; i < cBinarySize; ++i) {
    if (lSeparated && i > 0) {
      if (lpText[lPos] != ':') throw VQCInvalidEx("Invalid world wide name", VQEC_Invalid);
      ++lPos;
    }
    int const lHigh = sHexValue(lpText[lPos]);
    int const lLow = sHexValue(lpText[lPos + 1]);
    if (lHigh < 0 || lLow < 0) throw VQCInvalidEx("Invalid world wide name", VQEC_Invalid);
    lBytes[i] = static_cast<unsigned char>(lHigh * 16 + lLow);
    lPos += 2;
  }
  _init(lBytes);
}

void VQCWorldWideName::encode(VQCEncodableOutStream& arOut) const {
  VQCLocalBuffer lBytes(mBinary, cBinarySize);
  arOut << static_cast<VQCBuffer const&>(lBytes);
}

void VQCWorldWideName::decode(VQCEncodableInStream& arIn) {
  VQCPointer<VQCBuffer> lBytes;
  arIn >> lBytes;
  if (lBytes->getLength() != cBinarySize) throw VQCInvalidEx("Malformed world wide name", VQEC_Invalid);
  _init(static_cast<unsigned char const*>(*lBytes));
}
