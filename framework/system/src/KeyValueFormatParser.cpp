/*
 * Reads a text file of key=value lines into a lookup table and into a list that keeps file order
 * and line numbers. Parsing opens the path, checks on the open descriptor that it is a regular
 * file within the size bound, and then reads it line by line, splitting each at its first '='. A
 * file that cannot be opened or is not regular raises VQCOpenFailedEx; one that is too large or
 * malformed raises VQCInvalidEx.
 */
#include "KeyValueFormatParser.h"

#include <fcntl.h>
#include <sys/stat.h>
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

VQCKeyValueFormatParser::VQCKeyValueFormatParser() : mValues(), mLines() {}

VQCKeyValueFormatParser::~VQCKeyValueFormatParser() {}

void VQCKeyValueFormatParser::parse(VQCString const& acrPath) {
  char lMessage[VQCException::cMessageSize];
  SLineReader lReader;
  // Without blocking, so that a fifo at the path cannot hold the reader.
  int lFd = open(acrPath.get(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (lFd < 0) {
    snprintf(lMessage, sizeof lMessage, "Cannot open %s: %s", acrPath.get(), OsErrorText(errno).get());
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
  struct stat lInfo;
  if (fstat(lFd, &lInfo) != 0 || !S_ISREG(lInfo.st_mode)) {
    close(lFd);
    snprintf(lMessage, sizeof lMessage, "Cannot read %s: not a regular file", acrPath.get());
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
  if (lInfo.st_size > cMaxFileSize) {
    close(lFd);
    snprintf(lMessage, sizeof lMessage, "%s is larger than %ld bytes", acrPath.get(), cMaxFileSize);
    throw VQCInvalidEx(lMessage, VQEC_Invalid);
  }
  // Until fdopen succeeds the descriptor must be closed by hand on each failure; from then on
  // lReader owns it and closes it, also when a line throws.
  lReader.mpFile = fdopen(lFd, "r");
  if (lReader.mpFile == 0) {
    snprintf(lMessage, sizeof lMessage, "Cannot open %s: %s", acrPath.get(), OsErrorText(errno).get());
    close(lFd);
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
  // Cleared only once the file is open, so a failed open keeps the earlier results, while a bad
  // line leaves the lines before it stored.
  mValues.clear();
  mLines.clear();
  // Lines are read whole; the file's size bounds them (a file that grows
  // while it is read is cut at the bound).
  unsigned int lNumber = 0;
  long lRead = 0;
  ssize_t lLength;
  while ((lLength = getline(&lReader.mpLine, &lReader.mCapacity, lReader.mpFile)) >= 0) {
    lRead += lLength;
    if (lRead > cMaxFileSize) {
      snprintf(lMessage, sizeof lMessage, "%s is larger than %ld bytes", acrPath.get(), cMaxFileSize);
      throw VQCInvalidEx(lMessage, VQEC_Invalid);
    }
    ++lNumber;
    std::string lText = sTrim(lReader.mpLine);
    // Skipped lines are already counted, so reported numbers match the file. A '#' after other
    // text stays part of that text.
    if (lText.empty() || lText[0] == '#') continue;
    std::string::size_type lEqual = lText.find('=');
    if (lEqual == std::string::npos) {
      snprintf(lMessage, sizeof lMessage, "%s line %u: no '='", acrPath.get(), lNumber);
      throw VQCInvalidEx(lMessage, VQEC_Invalid);
    }
    // Only the first '=' splits: " a = b=c " gives key "a" and value "b=c". "a=" is accepted with
    // an empty value, "=b" is refused below.
    VQSKeyValueLine lLine = {sTrim(lText.substr(0, lEqual)), sTrim(lText.substr(lEqual + 1)), lNumber};
    if (lLine.mKey.empty()) {
      snprintf(lMessage, sizeof lMessage, "%s line %u: no key before '='", acrPath.get(), lNumber);
      throw VQCInvalidEx(lMessage, VQEC_Invalid);
    }
    mValues.set(VQCString(lLine.mKey.c_str()), VQCString(lLine.mValue.c_str()));
    mLines.push_back(lLine);
  }
}

VQCString const& VQCKeyValueFormatParser::getValue(VQCString const& acrKey) const { return mValues.get(acrKey); }
