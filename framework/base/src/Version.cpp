#include "Version.h"

#include <cstdio>

VQCVersion::VQCVersion(unsigned int acMajor, unsigned int acMinor, unsigned int acRevision, unsigned int acBuild)
    : mVersion() {
  // Four numbers of at most ten digits, three dots and the NUL.
  char lText[48];
  snprintf(lText, sizeof(lText), "%u.%u.%u.%u", acMajor, acMinor, acRevision, acBuild);
  mVersion = VQCString(lText);
}
