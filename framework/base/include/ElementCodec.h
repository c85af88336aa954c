// The element codec: the one byte format of every encodable stream, every
// message to and from the Collector and the captured-data stream.
//
// An element is a one-byte tag followed by its value, most significant byte
// first:
//   0x01 / 0x02  signed / unsigned  8-bit   1 byte
//   0x03 / 0x04  signed / unsigned 16-bit   2 bytes
//   0x05 / 0x06  signed / unsigned 32-bit   4 bytes
//   0x07 / 0x08  signed / unsigned 64-bit   8 bytes
//   0x09         string: u32 length L, the L characters, one NUL
//   0x0a         octets: u32 length L, the L bytes
//   0x0b         vector: u8 element tag, u32 count, then count elements
//                that each begin with that tag
//   0x?c         structure (any tag whose low four bits are 0xc): u32
//                element count, then that many elements
//
// VQCElementEncoder and VQCElementDecoder work on a caller's byte range with
// a position inside it. Every put and get is whole or nothing: when it fails
// it raises VQCInvalidEx ("Invalid Value" family, code 6) with a message that
// says what was wrong and where, and leaves the position where it was. The
// decoder never reads outside its range and never allocates more than the
// bytes it was given.
#ifndef VQ_FRAMEWORK_ELEMENTCODEC_H
#define VQ_FRAMEWORK_ELEMENTCODEC_H

#include "VQString.h"

enum VQEElementTag : unsigned char {
  VQET_Int8 = 0x01,
  VQET_UInt8 = 0x02,
  VQET_Int16 = 0x03,
  VQET_UInt16 = 0x04,
  VQET_Int32 = 0x05,
  VQET_UInt32 = 0x06,
  VQET_Int64 = 0x07,
  VQET_UInt64 = 0x08,
  VQET_String = 0x09,
  VQET_Octets = 0x0a,
  VQET_Vector = 0x0b,
  VQET_Structure = 0x0c
};

// Encoded sizes of one element: tag included.
constexpr unsigned int gcElementSize8 = 2;
constexpr unsigned int gcElementSize16 = 3;
constexpr unsigned int gcElementSize32 = 5;
constexpr unsigned int gcElementSize64 = 9;
constexpr unsigned int gcElementStringOverhead = 6;     // tag, u32 length, NUL
constexpr unsigned int gcElementOctetsOverhead = 5;     // tag, u32 length
constexpr unsigned int gcElementStructureHeaderSize = 5;  // tag, u32 count
constexpr unsigned int gcElementVectorHeaderSize = 6;     // tag, element tag, u32 count

// True for the structure tags 0x0c, 0x1c, ... 0xfc.
inline bool VQIsStructureTag(unsigned char acTag) { return (acTag & 0x0F) == VQET_Structure; }

// The fewest bytes an element that starts with acTag can take; 0 for a byte
// that is no tag of the format.
unsigned int VQElementMinimumSize(unsigned char acTag);

class VQCElementEncoder {
 public:
  // Writes into the acSize bytes at apData, from acOffset on.
  VQCElementEncoder(unsigned char* apData, unsigned int acSize, unsigned int acOffset = 0);

  void putInt8(signed char acValue);
  void putUInt8(unsigned char acValue);
  void putInt16(short acValue);
  void putUInt16(unsigned short acValue);
  void putInt32(int acValue);
  void putUInt32(unsigned int acValue);
  void putInt64(long acValue);
  void putUInt64(unsigned long acValue);
  // acLength characters from acpText; the encoder adds the NUL.
  void putString(char const* acpText, unsigned int acLength);
  void putString(VQCString const& acrText);
  void putOctets(void const* acpBytes, unsigned int acLength);
  // Headers; the caller writes the elements that follow.
  void putStructure(unsigned char acTag, unsigned int acCount);
  void putVector(unsigned char acElementTag, unsigned int acCount);

  // Overwrites the four bytes at acOffset (inside what was written) with
  // acValue, most significant byte first; the position stays.
  void patchUInt32(unsigned int acOffset, unsigned int acValue);

  unsigned int getOffset() const { return mOffset; }

  // Big-endian images without a tag.
  static void storeUInt16(unsigned char* apAt, unsigned short acValue);
  static void storeUInt32(unsigned char* apAt, unsigned int acValue);
  static void storeUInt64(unsigned char* apAt, unsigned long acValue);

 private:
  unsigned char* __take(unsigned int acCount, char const* acpWhat);
  void __putFixed(unsigned char acTag, unsigned int acWidth, unsigned long acValue, char const* acpWhat);
  // Tag, u32 length, the bytes and, for a string, its NUL.
  void __putCounted(unsigned char acTag, void const* acpBytes, unsigned int acLength, bool acNul, char const* acpWhat);

  unsigned char* mData;
  unsigned int mSize;
  unsigned int mOffset;
};

class VQCElementDecoder {
 public:
  // Reads the acSize bytes at acpData, from acOffset on.
  VQCElementDecoder(unsigned char const* acpData, unsigned int acSize, unsigned int acOffset = 0);

  signed char getInt8();
  unsigned char getUInt8();
  short getInt16();
  unsigned short getUInt16();
  int getInt32();
  unsigned int getUInt32();
  long getInt64();
  unsigned long getUInt64();
  // A string must end in its NUL and hold no other NUL.
  void getString(VQCString& arText);
  // The octets as a view into the input: valid while the input is.
  void getOctets(unsigned char const*& arpBytes, unsigned int& arLength);
  // Reads a structure header with exactly acTag; returns its element count,
  // which must be possible in the bytes that remain.
  unsigned int getStructure(unsigned char acTag);
  // Reads a vector header whose elements carry acElementTag; returns the
  // count, which must fit in the bytes that remain.
  unsigned int getVector(unsigned char acElementTag);

  // The tag of the next element, without moving.
  unsigned char peekTag() const;
  // The element tag of the vector header at the position, without moving;
  // anything but a whole vector header there raises VQCInvalidEx.
  unsigned char peekVectorElementTag() const;
  bool atEnd() const { return mOffset == mSize; }
  unsigned int getOffset() const { return mOffset; }
  unsigned int getRemaining() const { return mSize - mOffset; }

  static unsigned short loadUInt16(unsigned char const* acpAt);
  static unsigned int loadUInt32(unsigned char const* acpAt);
  static unsigned long loadUInt64(unsigned char const* acpAt);

 private:
  // Checks the tag and that acSize bytes (tag included) remain; returns the
  // first byte after the tag. Does not move.
  unsigned char const* __expect(unsigned char acTag, unsigned int acSize, char const* acpWhat) const;
  unsigned long __getFixed(unsigned char acTag, unsigned int acWidth, char const* acpWhat);
  [[noreturn]] void __fail(char const* acpWhat, char const* acpProblem) const;

  unsigned char const* mData;
  unsigned int mSize;
  unsigned int mOffset;
};

#endif
