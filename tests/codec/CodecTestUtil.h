// Small helpers of the codec tests: hex texts and buffers of exact size.
#ifndef QUV_TESTS_CODEC_UTIL_H
#define QUV_TESTS_CODEC_UTIL_H

#include <string>
#include <vector>

#include "Buffer.h"
#include "Pointer.h"

namespace codectest {

// "09 00000003 616263 00" -> bytes; spaces are ignored.
inline std::vector<unsigned char> bytes(std::string const& acrHex) {
  std::vector<unsigned char> lOut;
  std::string lDigits;
  for (char c : acrHex)
    if (c != ' ') lDigits += c;
  for (size_t i = 0; i + 1 < lDigits.size(); i += 2) lOut.push_back(static_cast<unsigned char>(std::stoul(lDigits.substr(i, 2), nullptr, 16)));
  return lOut;
}

inline std::string hex(unsigned char const* acpBytes, unsigned int acLength) {
  static char const scDigits[] = "0123456789abcdef";
  std::string lOut;
  for (unsigned int i = 0; i < acLength; ++i) {
    lOut += scDigits[acpBytes[i] >> 4];
    lOut += scDigits[acpBytes[i] & 15];
  }
  return lOut;
}

inline std::string hex(VQCBuffer const& acrBuffer) {
  return hex(static_cast<unsigned char const*>(acrBuffer), acrBuffer.getLength());
}

inline std::string hex(std::string const& acrSpaced) {
  std::string lOut;
  for (char c : acrSpaced)
    if (c != ' ') lOut += c;
  return lOut;
}

// An owning buffer of exactly the given bytes, so that AddressSanitizer sees
// any read past them.
inline VQCPointer<VQCBuffer> buffer(std::vector<unsigned char> const& acrBytes) {
  VQCPointer<VQCBuffer> lBuffer(new VQCBuffer(static_cast<unsigned int>(acrBytes.size()), 0));
  if (!acrBytes.empty()) lBuffer->copy(acrBytes.data(), static_cast<unsigned int>(acrBytes.size()));
  return lBuffer;
}

}  // namespace codectest

#endif
