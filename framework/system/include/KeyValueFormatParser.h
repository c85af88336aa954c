// VQCKeyValueFormatParser: reader of "key = value" configuration files.
// Lines starting with '#' and empty lines are skipped.
#ifndef VQ_SYSTEM_KEYVALUEFORMATPARSER_H
#define VQ_SYSTEM_KEYVALUEFORMATPARSER_H

#include "VQMap.h"
#include "VQString.h"

class VQCKeyValueFormatParser {
 public:
  VQCKeyValueFormatParser();
  virtual ~VQCKeyValueFormatParser();

  // Reads the file; VQCOpenFailedEx when it cannot be opened, VQCInvalidEx
  // naming the line for a line without '='.
  void parse(VQCString const& acrPath);
  // The value of the key; VQCNotFoundEx when the file had none.
  VQCString const& getValue(VQCString const& acrKey) const;

 private:
  VQCMap<VQCString, VQCString> mValues;
};

#endif
