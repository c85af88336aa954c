// VQCWriter: the sending end of a channel.
#ifndef VQ_OS_COMMON_WRITER_H
#define VQ_OS_COMMON_WRITER_H

#include "Buffer.h"
#include "Pointer.h"

class VQCWriter {
 public:
  virtual ~VQCWriter() {}
  // Sends the buffer's bytes, as many as its current length, and sets arCount
  // to the number the channel reports as sent.
  virtual void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) = 0;
};

#endif
