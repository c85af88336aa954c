// Streams over a shared buffer: a position in a VQCBuffer held through the
// smart pointer. The stream shares the buffer with its creator; it never
// copies the bytes.
//
// VQCBufferOutStream writes raw images at its position, within the buffer's
// length (a write that does not fit raises VQCInvalidEx and writes nothing):
//   - an integer (signed or unsigned char, short, int, long) as the bytes of
//     the value exactly as given: the caller puts the value in network byte
//     order first (ClibHtonl, ClibHtons) and writes any tag byte itself;
//   - a VQCString as a big-endian u32 length, the characters and a NUL;
//   - a VQCBuffer as a big-endian u32 length and the bytes;
//   - writeBytes: the bytes, nothing else.
// So a tag byte written by the caller followed by the value makes exactly one
// element of the element codec (ElementCodec.h), of VQCEncodable::encodeSize
// bytes. writeAt overwrites four bytes that were already written, again as
// given, and leaves the position where it is. getWrittenBuffer finishes the
// stream: the buffer's length becomes the written length.
//
// VQCBufferInStream holds two shares of its buffer; the encodable in stream
// reads elements from it.
#ifndef VQ_COMMON_BUFFERSTREAM_H
#define VQ_COMMON_BUFFERSTREAM_H

#include "Buffer.h"
#include "Pointer.h"
#include "VQString.h"

class VQCBufferStream {
  static constexpr char const* cFile = "backend/common/include/BufferStream";

 public:
  explicit VQCBufferStream(VQCPointer<VQCBuffer> const& acrBuffer) : mBuffer(acrBuffer), mOffset(0), mInBuffer() {}
  virtual ~VQCBufferStream() {}

  VQCBufferStream(VQCBufferStream const&) = delete;
  VQCBufferStream& operator=(VQCBufferStream const&) = delete;

  // The length of the buffer, not the position.
  virtual unsigned int getLength() const {
    VQ_ASSERT(mBuffer != nullptr, "this->mBuffer != __null", "getLength", cFile);
    VQCPointer<VQCBuffer> const& lcrBuffer = mBuffer;
    return lcrBuffer->getLength();
  }
  virtual VQCPointer<VQCBuffer> const& getBuffer() const { return mBuffer; }
  virtual VQCPointer<VQCBuffer>& getBuffer() { return mBuffer; }
  virtual unsigned int getOffset() const { return mOffset; }

  // The buffer with what the stream holds: an out stream first makes the
  // buffer's length its written length; an in stream hands it as it is.
  virtual VQCPointer<VQCBuffer>& getWrittenBuffer() = 0;
  // Moves the position; a position past the buffer's length raises VQCInvalidEx.
  virtual void setOffset(unsigned int acOffset) = 0;
  // Bytes from the position to the buffer's length.
  virtual unsigned int getRemaining() const = 0;

  virtual unsigned int where() const { return mOffset; }

 protected:
  VQCPointer<VQCBuffer> mBuffer;
  unsigned int mOffset;
  VQCPointer<VQCBuffer> mInBuffer;
};

class VQCBufferOutStream : public VQCBufferStream {
 public:
  explicit VQCBufferOutStream(VQCPointer<VQCBuffer> const& acrBuffer) : VQCBufferStream(acrBuffer) {}

  VQCBufferOutStream& operator<<(signed char const& acrValue);
  VQCBufferOutStream& operator<<(unsigned char const& acrValue);
  VQCBufferOutStream& operator<<(short const& acrValue);
  VQCBufferOutStream& operator<<(unsigned short const& acrValue);
  VQCBufferOutStream& operator<<(int const& acrValue);
  VQCBufferOutStream& operator<<(unsigned int const& acrValue);
  VQCBufferOutStream& operator<<(long const& acrValue);
  VQCBufferOutStream& operator<<(unsigned long const& acrValue);
  VQCBufferOutStream& operator<<(VQCString const& acrValue);
  VQCBufferOutStream& operator<<(VQCBuffer const& acrValue);
  VQCBufferOutStream& operator<<(VQCPointer<VQCBuffer> const& acrValue);
  void writeBytes(void const* acpBytes, unsigned int acCount);

  // Overwrites the four bytes at acOffset, which must lie within what was
  // written, with the bytes of acValue as given; the position stays.
  void writeAt(unsigned int acOffset, unsigned int acValue);

  VQCPointer<VQCBuffer>& getWrittenBuffer() override;
  void setOffset(unsigned int acOffset) override;
  unsigned int getRemaining() const override;

  // Makes sure acCount bytes can be written at the position; this stream
  // raises VQCInvalidEx when they cannot, a growing stream grows.
  virtual void makeRoom(unsigned int acCount);

 protected:
  // The bytes of the buffer, for writing.
  unsigned char* __data();
  void __write(void const* acpBytes, unsigned int acCount);
};

class VQCBufferInStream : public VQCBufferStream {
 public:
  explicit VQCBufferInStream(VQCPointer<VQCBuffer> const& acrBuffer) : VQCBufferStream(acrBuffer) {
    mInBuffer = acrBuffer;
  }

  VQCPointer<VQCBuffer>& getWrittenBuffer() override;
  void setOffset(unsigned int acOffset) override;
  unsigned int getRemaining() const override;
};

#endif
