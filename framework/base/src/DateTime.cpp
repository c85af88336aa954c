/*
 * Converts a time, held as whole seconds and milliseconds, from text, to text, and to and from an
 * encodable stream. Parsing and decoding work in local variables and assign the members last, so
 * rejected input leaves the old value in place. Both refuse or cannot produce milliseconds above
 * 999.
 */
#include "DateTime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "EncodableStream.h"
#include "Exceptions.h"

namespace {

// An empty range counts as no digits, which is why "12." and ".5" are both refused by the parser.
bool sIsDigits(char const* acpBegin, char const* acpEnd) {
  if (acpBegin == acpEnd) return false;
  for (char const* p = acpBegin; p != acpEnd; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

}  // namespace

void VQCDateTime::__set(char const* acpText) {
  if (acpText == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  // A lone dot asks for the current time and must be caught here, since the parse below would
  // refuse it.
  if (strcmp(acpText, ".") == 0) {
    struct timespec lNow;
    clock_gettime(CLOCK_REALTIME, &lNow);
    mTime = lNow.tv_sec < 0 ? 0 : static_cast<unsigned long>(lNow.tv_sec);
    mMilliseconds = static_cast<unsigned short>(lNow.tv_nsec / 1000000);
    return;
  }
  char const* lpEnd = acpText + strlen(acpText);
  char const* lpDot = strchr(acpText, '.');
  char const* lpSecondsEnd = lpDot != nullptr ? lpDot : lpEnd;
  // Refuses the leading blanks and signs that strtoul would accept, such as "-1".
  if (!sIsDigits(acpText, lpSecondsEnd)) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  unsigned int lMilliseconds = 0;
  if (lpDot != nullptr) {
    size_t lDigits = static_cast<size_t>(lpEnd - lpDot - 1);
    if (lDigits > 3 || !sIsDigits(lpDot + 1, lpEnd)) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
    // Pads the fraction on the right to three digits: ".2" gives 200 and ".07" gives 70.
    for (size_t i = 0; i < 3; ++i) lMilliseconds = lMilliseconds * 10 + (i < lDigits ? unsigned(lpDot[1 + i] - '0') : 0);
  }
  // strtoul reports overflow through errno and does not clear it on success, so an old ERANGE
  // would be mistaken for a new one.
  errno = 0;
  char* lpParsed = nullptr;
  unsigned long lSeconds = strtoul(acpText, &lpParsed, 10);
  if (errno == ERANGE || lpParsed != lpSecondsEnd) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  mTime = lSeconds;
  mMilliseconds = static_cast<unsigned short>(lMilliseconds);
}

VQCString VQCDateTime::getString() const {
  char lText[64];
  time_t lSeconds = static_cast<time_t>(mTime);
  struct tm lTm;
  // Counts above LONG_MAX would turn into negative times, so they go to the fallback. The calendar
  // form is local time and is not accepted by __set.
  if (static_cast<long>(mTime) >= 0 && localtime_r(&lSeconds, &lTm) != nullptr &&
      strftime(lText, sizeof lText, "%Y-%m-%d %H:%M:%S", &lTm) != 0) {
    size_t lUsed = strlen(lText);
    snprintf(lText + lUsed, sizeof lText - lUsed, ".%03u", static_cast<unsigned int>(mMilliseconds));
  } else {
    // Beyond what the calendar functions take: the plain count.
    snprintf(lText, sizeof lText, "%lu.%03u", mTime, static_cast<unsigned int>(mMilliseconds));
  }
  return VQCString(lText);
}

// The result runs from 1 to acPeriod, never 0: with a period of 60, time 130 gives 50 and time 120
// gives 60.
unsigned int VQCDateTime::getSecondstoAlignedTime(unsigned int acPeriod) const {
  if (acPeriod == 0) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  unsigned long lInto = mTime % acPeriod;
  return static_cast<unsigned int>(acPeriod - lInto);
}

void VQCDateTime::encode(VQCEncodableOutStream& arStream) const { arStream << mTime << mMilliseconds; }

void VQCDateTime::decode(VQCEncodableInStream& arStream) {
  unsigned long lTime = 0;
  unsigned short lMilliseconds = 0;
  arStream >> lTime >> lMilliseconds;
  // The stream has already moved past both elements when this throws; only this object stays
  // unchanged.
  if (lMilliseconds > 999) throw VQCInvalidEx("Malformed element: date-time milliseconds above 999", VQEC_Invalid);
  mTime = lTime;
  mMilliseconds = lMilliseconds;
}
