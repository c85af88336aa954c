// The version text "major.minor.revision.build" of the programs and peers.
#include "Version.h"

#include "DecimalText.h"

namespace {

// Formatted by hand: a Handshake builds two versions, and a formatted print
// for each cost more than the rest of the object. Written from its end.
VQCString sText(unsigned int acMajor, unsigned int acMinor, unsigned int acRevision, unsigned int acBuild) {
  // Four numbers of at most ten digits, three dots and the NUL.
  char lText[48];
  char* lpAt = lText + sizeof lText - 1;
  *lpAt = '\0';
  lpAt = DecimalTextBefore(lpAt, acBuild);
  *--lpAt = '.';
  lpAt = DecimalTextBefore(lpAt, acRevision);
  *--lpAt = '.';
  lpAt = DecimalTextBefore(lpAt, acMinor);
  *--lpAt = '.';
  return VQCString(DecimalTextBefore(lpAt, acMajor));
}

}  // namespace

VQCVersion::VQCVersion(unsigned int acMajor, unsigned int acMinor, unsigned int acRevision, unsigned int acBuild)
    : mVersion(sText(acMajor, acMinor, acRevision, acBuild)) {}
