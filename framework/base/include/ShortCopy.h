// Copies of short pieces of text (log lines, trace texts), where a call to
// memcpy costs more than the copy.
#ifndef VQ_FRAMEWORK_SHORT_COPY_H
#define VQ_FRAMEWORK_SHORT_COPY_H

#include <cstddef>
#include <cstring>

// Copies aLength characters. Up to 64 are copied with two moves of a fixed
// size that overlap, never reading or writing outside the piece; longer
// pieces go to memcpy.
inline void ShortCopy(char* apTo, char const* acpFrom, std::size_t aLength) {
  if (aLength >= 16) {
    if (aLength > 32) {
      if (aLength > 64) {
        std::memcpy(apTo, acpFrom, aLength);
        return;
      }
      std::memcpy(apTo, acpFrom, 32);
      std::memcpy(apTo + aLength - 32, acpFrom + aLength - 32, 32);
      return;
    }
    std::memcpy(apTo, acpFrom, 16);
    std::memcpy(apTo + aLength - 16, acpFrom + aLength - 16, 16);
  } else if (aLength >= 8) {
    std::memcpy(apTo, acpFrom, 8);
    std::memcpy(apTo + aLength - 8, acpFrom + aLength - 8, 8);
  } else if (aLength >= 4) {
    std::memcpy(apTo, acpFrom, 4);
    std::memcpy(apTo + aLength - 4, acpFrom + aLength - 4, 4);
  } else if (aLength > 0) {
    apTo[0] = acpFrom[0];
    apTo[aLength / 2] = acpFrom[aLength / 2];
    apTo[aLength - 1] = acpFrom[aLength - 1];
  }
}

#endif
