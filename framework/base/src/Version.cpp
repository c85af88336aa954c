// The version text "major.minor.revision.build" of the programs and peers.
#include "Version.h"

namespace {

// Writes acNumber in decimal at apAt; returns where the digits end.
char* sDecimal(char* apAt, unsigned int acNumber) {
  char lReversed[10];
  unsigned int lCount = 0;
  do {
    lReversed[lCount++] = static_cast<char>('0' + acNumber % 10);
    acNumber /= 10;
  } while (acNumber != 0);
  while (lCount != 0) *apAt++ = lReversed[--lCount];
  return apAt;
}

// Formatted by hand: a Handshake builds two versions, and a formatted print
// for each cost more than the rest of the object.
VQCString sText(unsigned int acMajor, unsigned int acMinor, unsigned int acRevision, unsigned int acBuild) {
  // Four numbers of at most ten digits, three dots and the NUL.
  char lText[48];
  char* lpAt = sDecimal(lText, acMajor);
  *lpAt++ = '.';
  lpAt = sDecimal(lpAt, acMinor);
  *lpAt++ = '.';
  lpAt = sDecimal(lpAt, acRevision);
  *lpAt++ = '.';
  lpAt = sDecimal(lpAt, acBuild);
  *lpAt = '\0';
  return VQCString(lText);
}

}  // namespace

VQCVersion::VQCVersion(unsigned int acMajor, unsigned int acMinor, unsigned int acRevision, unsigned int acBuild)
    : mVersion(sText(acMajor, acMinor, acRevision, acBuild)) {}
