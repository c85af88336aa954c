// The thread-safe error text (see ErrorText.h).

#include "ErrorText.h"

#include <cstdio>
#include <cstring>

VQCErrorText::VQCErrorText(int acError) : mBuffer(), mpText(mBuffer) {
  // The GNU strerror_r returns its text, in the buffer or a static one.
  char const* lpText = strerror_r(acError, mBuffer, sizeof mBuffer);
  if (lpText != nullptr) {
    mpText = lpText;
  } else {
    snprintf(mBuffer, sizeof mBuffer, "error %d", acError);
  }
}
