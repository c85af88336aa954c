// VQCEncodable: the abstract base of values that write themselves onto an
// encodable stream and read themselves back. encodeSize gives the bytes one
// tagged element of a type takes in the element codec (ElementCodec.h): a tag
// byte plus the value for the integers; a string takes its length + 6 (tag,
// u32 length, NUL), a buffer its length + 5 (tag, u32 length).
#ifndef VQ_COMMON_ENCODABLE_H
#define VQ_COMMON_ENCODABLE_H

#include "Buffer.h"
#include "ElementCodec.h"
#include "VQString.h"

class VQCEncodableOutStream;
class VQCEncodableInStream;

class VQCEncodable {
 public:
  VQCEncodable() {}
  virtual ~VQCEncodable() {}

  // The bytes encode writes.
  virtual unsigned int encodeSize() const = 0;
  virtual void encode(VQCEncodableOutStream& arStream) const = 0;
  virtual void decode(VQCEncodableInStream& arStream) = 0;

  static unsigned int encodeSize(signed char) { return gcElementSize8; }
  static unsigned int encodeSize(unsigned char) { return gcElementSize8; }
  static unsigned int encodeSize(short) { return gcElementSize16; }
  static unsigned int encodeSize(unsigned short) { return gcElementSize16; }
  static unsigned int encodeSize(int) { return gcElementSize32; }
  static unsigned int encodeSize(unsigned int) { return gcElementSize32; }
  static unsigned int encodeSize(long) { return gcElementSize64; }
  static unsigned int encodeSize(unsigned long) { return gcElementSize64; }
  static unsigned int encodeSize(VQCString const& acrValue) { return acrValue.size() + gcElementStringOverhead; }
  static unsigned int encodeSize(VQCBuffer const& acrValue) { return acrValue.getLength() + gcElementOctetsOverhead; }
};

#endif
