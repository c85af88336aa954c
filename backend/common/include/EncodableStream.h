// Encodable streams: typed elements in the element codec (ElementCodec.h).
// The out stream writes each element after those already written into a
// buffer of its own that grows as needed; getBuffer() hands out that buffer
// with exactly the written length. The in stream reads the elements of a
// received buffer from its start, in the order and with the types the other
// end wrote them.
//
// Reading checks every tag and length against the bytes that remain: a wrong
// tag, a length or count past the end, or a string without its NUL raises
// VQCInvalidEx ("Malformed element: ...", code 6) and leaves the position
// where it was.
#ifndef VQ_COMMON_ENCODABLESTREAM_H
#define VQ_COMMON_ENCODABLESTREAM_H

#include <new>

#include "BufferExpOutStream.h"
#include "BufferStream.h"
#include "Pointer.h"
#include "VQString.h"

class VQCEncodableOutStream {
 public:
  // acSize: the initial size of the buffer (1024 throughout the programs).
  // The stream and its count are one allocation (a stream per message).
  explicit VQCEncodableOutStream(unsigned int acSize) : mStream(VQCPointer<VQCBufferExpOutStream>::make(acSize)) {}
  virtual ~VQCEncodableOutStream() {}

  VQCEncodableOutStream(VQCEncodableOutStream const&) = delete;
  VQCEncodableOutStream& operator=(VQCEncodableOutStream const&) = delete;

  // Starts again at the beginning; a buffer handed out before keeps its bytes.
  virtual void reset();
  // The bytes written so far.
  virtual unsigned int where() const;

  VQCEncodableOutStream& operator<<(signed char const& acrValue);
  VQCEncodableOutStream& operator<<(unsigned char const& acrValue);
  VQCEncodableOutStream& operator<<(short const& acrValue);
  VQCEncodableOutStream& operator<<(unsigned short const& acrValue);
  VQCEncodableOutStream& operator<<(int const& acrValue);
  VQCEncodableOutStream& operator<<(unsigned int const& acrValue);
  VQCEncodableOutStream& operator<<(long const& acrValue);
  VQCEncodableOutStream& operator<<(unsigned long const& acrValue);
  VQCEncodableOutStream& operator<<(VQCString const& acrValue);
  // Octets.
  VQCEncodableOutStream& operator<<(VQCBuffer const& acrValue);
  VQCEncodableOutStream& operator<<(VQCPointer<VQCBuffer> const& acrValue);

  // A structure header (acTag one of 0x0c, 0x1c, ... 0xfc) or a vector
  // header; the caller writes the acCount elements that follow.
  void writeStructure(unsigned char acTag, unsigned int acCount);
  void writeVector(unsigned char acElementTag, unsigned int acCount);

  // The buffer holding every element written so far, of exactly that length.
  VQCPointer<VQCBuffer>& getBuffer();

 protected:
  VQCPointer<VQCBufferExpOutStream> mStream;
};

class VQCEncodableInStream {
 public:
  explicit VQCEncodableInStream(VQCPointer<VQCBuffer> const& acrBuffer)
      : mStream(VQCPointer<VQCBufferInStream>::make(acrBuffer)) {}
  virtual ~VQCEncodableInStream() {}

  VQCEncodableInStream(VQCEncodableInStream const&) = delete;
  VQCEncodableInStream& operator=(VQCEncodableInStream const&) = delete;

  // Back to the first element.
  virtual void reset();
  // The bytes read so far.
  virtual unsigned int where() const;

  VQCEncodableInStream& operator>>(signed char& arValue);
  VQCEncodableInStream& operator>>(unsigned char& arValue);
  VQCEncodableInStream& operator>>(short& arValue);
  VQCEncodableInStream& operator>>(unsigned short& arValue);
  VQCEncodableInStream& operator>>(int& arValue);
  VQCEncodableInStream& operator>>(unsigned int& arValue);
  VQCEncodableInStream& operator>>(long& arValue);
  VQCEncodableInStream& operator>>(unsigned long& arValue);
  VQCEncodableInStream& operator>>(VQCString& arValue);
  // Octets into the given buffer (VQCBuffer::copy), or into a new buffer of
  // their length.
  VQCEncodableInStream& operator>>(VQCBuffer& arValue);
  VQCEncodableInStream& operator>>(VQCPointer<VQCBuffer>& arValue);

  // Reads a structure header with exactly acTag, or a vector header of
  // acElementTag elements; returns the element count.
  unsigned int readStructure(unsigned char acTag);
  unsigned int readVector(unsigned char acElementTag);

  // The tag of the next element (VQCInvalidEx at the end); whether all
  // bytes have been read.
  unsigned char peekTag() const;
  bool atEnd() const;

 protected:
  VQCPointer<VQCBufferInStream> mStream;
};

#endif
