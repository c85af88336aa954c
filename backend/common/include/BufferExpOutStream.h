// VQCBufferExpOutStream: an output stream over a buffer of its own that grows
// as elements are written. Once the buffer has been handed out
// (getWrittenBuffer, getBuffer) and someone keeps a share of it, the next
// change goes to a fresh copy: a buffer that was handed out never changes
// under its holder.
#ifndef VQ_COMMON_BUFFEREXPOUTSTREAM_H
#define VQ_COMMON_BUFFEREXPOUTSTREAM_H

#include "BufferStream.h"

class VQCBufferExpOutStream : public VQCBufferOutStream {
 public:
  // acSize: the initial size of the buffer.
  explicit VQCBufferExpOutStream(unsigned int acSize);
  ~VQCBufferExpOutStream() override;

  void makeRoom(unsigned int acCount) override;
  VQCPointer<VQCBuffer>& getWrittenBuffer() override;

 private:
  // Replaces a buffer that others share with a private copy of at least
  // acLength bytes holding what was written.
  void __own(unsigned int acLength);
};

#endif
