// VQCKeyValueFormatParser: reader of "key = value" configuration files.
// Lines starting with '#' and empty lines are skipped.
#ifndef VQ_SYSTEM_KEYVALUEFORMATPARSER_H
#define VQ_SYSTEM_KEYVALUEFORMATPARSER_H

#include <string>
#include <vector>

#include "VQMap.h"
#include "VQString.h"

// One "key = value" line of a file, with its line number.
struct VQSKeyValueLine {
  std::string mKey;
  std::string mValue;
  unsigned int mLine;
};

class VQCKeyValueFormatParser {
 public:
  // A configuration file holds a few lines: a larger one is not one.
  static constexpr long cMaxFileSize = 64 * 1024;

  VQCKeyValueFormatParser();
  virtual ~VQCKeyValueFormatParser();

  // Reads the file; VQCOpenFailedEx when it cannot be opened or is not a
  // regular file (a fifo is refused without waiting, a link is not
  // followed), VQCInvalidEx naming the line for a line without '=' or with
  // an empty key, and for a file larger than cMaxFileSize.
  void parse(VQCString const& acrPath);
  // The value of the key; VQCNotFoundEx when the file had none.
  VQCString const& getValue(VQCString const& acrKey) const;
  // Every key and value in the file's order (a repeated key twice).
  std::vector<VQSKeyValueLine> const& getLines() const { return mLines; }

 private:
  VQCMap<VQCString, VQCString> mValues;
  std::vector<VQSKeyValueLine> mLines;
};

#endif
