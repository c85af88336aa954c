// VQCBuffer: a counted run of bytes that the programs move between threads
// (as a queue element) and processes. A buffer either owns its storage (the
// (length, maximum) constructor) or refers to bytes its creator supplies (the
// (bytes, length) constructor; nothing is copied and the creator keeps the
// bytes alive while the buffer is used).
//
// An owning buffer grows when setLength or copy asks for more than it holds;
// a non-zero maximum bounds that growth. A buffer over supplied bytes never
// grows past the bytes it was given. Requests beyond those bounds and byte
// indexes past the length raise VQCInvalidEx ("Invalid Value", 6); a failed
// allocation raises VQCNoMemoryEx ("Out of Memory", 2).
#ifndef VQ_FRAMEWORK_BUFFER_H
#define VQ_FRAMEWORK_BUFFER_H

#include "Queueable.h"

class VQCBuffer : public VQCQueueable {
 public:
  // A buffer over acLength bytes at acpBytes, which it reads and writes in place.
  VQCBuffer(unsigned char const* acpBytes, unsigned int acLength);
  // An owning buffer of acLength zero bytes. A non-zero acMaxLength is the
  // most it may grow to; a buffer created above its maximum keeps its length
  // but does not grow.
  VQCBuffer(unsigned int acLength, unsigned int acMaxLength);
  ~VQCBuffer() override;

  VQCBuffer(VQCBuffer const&) = delete;
  VQCBuffer& operator=(VQCBuffer const&) = delete;

  // The byte at acIndex; an index at or past the length raises VQCInvalidEx.
  virtual unsigned char byte(unsigned int acIndex) const;
  // The first byte; getLength() bytes are valid from there. Never null.
  virtual operator unsigned char const*() const;
  virtual unsigned int getLength() const { return mLength; }
  virtual operator unsigned char*();
  // Makes the length acLength. Bytes that come into use are zero; bytes that
  // fall out of use are kept until overwritten (shrinking never reallocates).
  virtual void setLength(unsigned int acLength);

  // Replaces the content with acLength bytes from acpSource (which may lie
  // inside this buffer); the length becomes acLength.
  void copy(void const* acpSource, unsigned int acLength);
  // Empties the buffer: length 0.
  void erase();
  // Writes the bytes as lowercase hexadecimal, two digits a byte, and a
  // terminating NUL: apText must have room for 2 * getLength() + 1 characters.
  void writeAscii(char* apText) const;

  unsigned int getMaxLength() const { return mMaxLength; }

 private:
  void __ensureCapacity(unsigned int acLength);

  unsigned char* mData;
  unsigned int mLength;
  unsigned int mCapacity;
  unsigned int mMaxLength;
  bool mOwned;
};

#endif
