#include "KeyValueFormatParser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ErrorText.h"
#include "Exceptions.h"

namespace {

std::string sTrim(std::string const& acrText) {
  std::string::size_type lFirst = acrText.find_first_not_of(" \t\r\n");
  if (lFirst == std::string::npos) return std::string();
  std::string::size_type lLast = acrText.find_last_not_of(" \t\r\n");
  return acrText.substr(lFirst, lLast - lFirst + 1);
}

// The open file and the line buffer, released on every way out.
struct SLineReader {
  FILE* mpFile = 0;
  char* mpLine = 0;
  size_t mCapacity = 0;
  ~SLineReader() {
    free(mpLine);
    if (mpFile != 0) fclose(mpFile);
  }
};

}  // namespace

VQCKeyValueFormatParser::VQCKeyValueFormatParser() : mValues() {}

VQCKeyValueFormatParser::~VQCKeyValueFormatParser() {}

void VQCKeyValueFormatParser::parse(VQCString const& acrPath) {
  char lMessage[VQCException::cMessageSize];
  SLineReader lReader;
  int lFd = open(acrPath.get(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  lReader.mpFile = lFd >= 0 ? fdopen(lFd, "r") : 0;
  if (lReader.mpFile == 0) {
    snprintf(lMessage, sizeof lMessage, "Cannot open %s: %s", acrPath.get(), OsErrorText(errno).get());
    if (lFd >= 0) close(lFd);
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
  // Lines are read whole, whatever their length.
  unsigned int lNumber = 0;
  while (getline(&lReader.mpLine, &lReader.mCapacity, lReader.mpFile) >= 0) {
    ++lNumber;
    std::string lText = sTrim(lReader.mpLine);
    if (lText.empty() || lText[0] == '#') continue;
    std::string::size_type lEqual = lText.find('=');
    if (lEqual == std::string::npos) {
      snprintf(lMessage, sizeof lMessage, "%s line %u: no '='", acrPath.get(), lNumber);
      throw VQCInvalidEx(lMessage, VQEC_Invalid);
    }
    mValues.set(VQCString(sTrim(lText.substr(0, lEqual)).c_str()), VQCString(sTrim(lText.substr(lEqual + 1)).c_str()));
  }
}

VQCString const& VQCKeyValueFormatParser::getValue(VQCString const& acrKey) const { return mValues.get(acrKey); }
