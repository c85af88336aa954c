#include "Exception.h"

#include <cstring>

namespace {

// Copies at most cMessageSize - 1 bytes and always terminates; a longer text is
// cut at a UTF-8 character boundary so the stored message stays valid text.
void sCopyMessage(char* apTarget, char const* acpSource) {
  if (acpSource == nullptr) {
    apTarget[0] = '\0';
    return;
  }
  size_t lLen = strnlen(acpSource, VQCException::cMessageSize);
  if (lLen >= VQCException::cMessageSize) {
    lLen = VQCException::cMessageSize - 1;
    while (lLen > 0 && (static_cast<unsigned char>(acpSource[lLen]) & 0xC0) == 0x80) --lLen;
  }
  memcpy(apTarget, acpSource, lLen);
  apTarget[lLen] = '\0';
}

}  // namespace

VQCException::VQCException(char const* acpMessage, unsigned int acCode) : mCode(acCode) {
  sCopyMessage(mMessage, acpMessage);
}

VQCException::VQCException(VQCException const& acrCopy) : mCode(acrCopy.mCode) {
  memcpy(mMessage, acrCopy.mMessage, sizeof mMessage);
}

VQCException::~VQCException() = default;
