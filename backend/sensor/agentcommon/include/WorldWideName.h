// VQCWorldWideName: an 8-byte Fibre Channel world wide name, kept in its binary
// form (byte 0 first, as the HBA API delivers it) and in its text form. The text
// is derived from the bytes alone: two names have equal texts exactly when their
// bytes are equal, so the text serves as identity and map key.
#ifndef VQ_AGENTCOMMON_WORLDWIDENAME_H
#define VQ_AGENTCOMMON_WORLDWIDENAME_H

#include <cstring>

#include "VQString.h"

class VQCEncodableOutStream;
class VQCEncodableInStream;

class VQCWorldWideName {
 public:
  enum { cBinarySize = 8 };

  // No binary name and an empty text until setBinaryForm, setStringForm or
  // decode fills them.
  VQCWorldWideName() : mString("") { std::memset(mBinary, 0, sizeof(mBinary)); }
  explicit VQCWorldWideName(unsigned char const* acpBytes) : mString("") {
    std::memset(mBinary, 0, sizeof(mBinary));
    _init(acpBytes);
  }
  virtual ~VQCWorldWideName() {}

  virtual unsigned char const* getBinaryForm() const { return mBinary; }
  virtual VQCString const& getStringForm() const { return mString; }
  virtual void setBinaryForm(unsigned char const* acpBytes) { _init(acpBytes); }
  virtual void setStringForm(VQCString const& acrText) { _init(acrText); }

  bool operator==(VQCWorldWideName const& acrOther) const { return mString == acrOther.mString; }
  bool operator!=(VQCWorldWideName const& acrOther) const { return !(*this == acrOther); }

  // The name as one octet element of 8 bytes; decode accepts exactly that and
  // raises VQCInvalidEx for any other length.
  void encode(VQCEncodableOutStream& arOut) const;
  void decode(VQCEncodableInStream& arIn);

 protected:
  // Both forms from 8 bytes; the text is 16 lower-case hex digits.
  void _init(unsigned char const* acpBytes);
  // Both forms from a text of exactly 16 hex digits (either case); anything
  // else raises VQCInvalidEx naming the text.
  void _init(VQCString const& acrText);

 private:
  unsigned char mBinary[cBinarySize];
  VQCString mString;
};

#endif
