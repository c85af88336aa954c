// VQCMultiType: the typed value of a system setting, a signed character or an
// unsigned 32-bit number. The value keeps the type it was set with; reading
// it as the other type converts when the value fits and raises VQCInvalidEx
// ("Invalid Value", 6) when it does not. On a stream the type travels as the
// element's tag: an i8 element (0x01) or a u32 element (0x06).
#ifndef VQ_FRAMEWORK_MULTITYPE_H
#define VQ_FRAMEWORK_MULTITYPE_H

#include "Encodable.h"

enum VQEMultiTypeKind : unsigned char { VQMT_SignedChar = 1, VQMT_UnsignedInt = 2 };

class VQCMultiType : public VQCEncodable {
 public:
  explicit VQCMultiType(signed char acValue) : VQCEncodable(), mKind(VQMT_SignedChar), mValue(0) { set(acValue); }
  explicit VQCMultiType(unsigned int acValue) : VQCEncodable(), mKind(VQMT_UnsignedInt), mValue(0) { set(acValue); }
  ~VQCMultiType() override {}

  void set(signed char acValue);
  void set(unsigned int acValue);

  VQEMultiTypeKind getKind() const { return mKind; }
  operator signed char() const;
  unsigned int getUnsignedInt() const;

  using VQCEncodable::encodeSize;
  unsigned int encodeSize() const override;
  void encode(VQCEncodableOutStream& arStream) const override;
  // Takes the type and value of the next element (i8 or u32); any other
  // element raises VQCInvalidEx and leaves the value as it was.
  void decode(VQCEncodableInStream& arStream) override;

 private:
  VQEMultiTypeKind mKind;
  long mValue;
};

#endif
