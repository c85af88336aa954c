// The message layer's streams: encodable streams for Collector messages.
#ifndef VQ_COMMON_NAPSTREAM_H
#define VQ_COMMON_NAPSTREAM_H

#include "EncodableStream.h"

// Both streams only forward their constructor argument to the encodable base, a size for output
// and a counted buffer pointer for input, adding no state.
class VQCNapOutStream : public VQCEncodableOutStream {
 public:
  explicit VQCNapOutStream(unsigned int acSize) : VQCEncodableOutStream(acSize) {}
  ~VQCNapOutStream() override {}
};

class VQCNapInStream : public VQCEncodableInStream {
 public:
  // Explicit, so a buffer pointer passed where a stream is expected does not silently become one.
  explicit VQCNapInStream(VQCPointer<VQCBuffer> const& acrBuffer) : VQCEncodableInStream(acrBuffer) {}
  ~VQCNapInStream() override {}
};

#endif
