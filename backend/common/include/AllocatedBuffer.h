// VQCAllocatedBuffer: an owning buffer of a requested length (a unit of
// captured data, for example). A use length of 0, or a non-zero maximum below
// the use length, is a programming error and ends the process.
#ifndef VQ_COMMON_ALLOCATEDBUFFER_H
#define VQ_COMMON_ALLOCATEDBUFFER_H

#include "Buffer.h"
#include "Log.h"

class VQCAllocatedBuffer : public VQCBuffer {
  static constexpr char const* cFile = "backend/common/include/AllocatedBuffer";

 public:
  VQCAllocatedBuffer(unsigned int acUseLength, unsigned int acMaxLength) : VQCBuffer(acUseLength, acMaxLength) {
    VQ_ASSERT(acUseLength != 0, "acUseLength != 0", "VQCAllocatedBuffer", cFile);
    VQ_ASSERT(acMaxLength == 0 || acUseLength <= acMaxLength, "acMaxLength == 0 || acUseLength <= acMaxLength",
              "VQCAllocatedBuffer", cFile);
  }
  ~VQCAllocatedBuffer() override {}
};

#endif
