// The out-of-line part of VQCWorldWideName: the conversions between the 8
// bytes and the text of 16 lower-case hex digits, and the octet-element form
// of the encodable streams.
#include "WorldWideName.h"

#include <cctype>
#include <cstdio>
#include <cstring>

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


// The refusal names the text (cut to a bounded length) and what was expected.
[[noreturn]] void sRefuseText(char const* acpText) {
  char lMessage[128];
  std::snprintf(lMessage, sizeof(lMessage), "Invalid world wide name '%.40s%s': 16 hexadecimal digits expected",
                acpText, std::strlen(acpText) > 40 ? "..." : "");
  throw VQCInvalidEx(lMessage, VQEC_Invalid);
}
}  // namespace

void VQCWorldWideName::_init(VQCString const& acrText) {
  char const* lpText = acrText.get();
  if (acrText.size() != 2 * cBinarySize) sRefuseText(lpText);
  unsigned char lBytes[cBinarySize];
  for (int i = 0; i < cBinarySize; ++i) {
    int const lHigh = sHexValue(lpText[2 * i]);
    int const lLow = sHexValue(lpText[2 * i + 1]);
    if (lHigh < 0 || lLow < 0) sRefuseText(lpText);
    lBytes[i] = static_cast<unsigned char>(lHigh * 16 + lLow);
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
