// VQCLocalBuffer: a buffer over bytes that its creator supplies and keeps
// alive; nothing is copied (a fixed field, such as the 8 bytes of a world
// wide name, written as octets).
#ifndef VQ_COMMON_LOCALBUFFER_H
#define VQ_COMMON_LOCALBUFFER_H

#include "Buffer.h"

class VQCLocalBuffer : public VQCBuffer {
 public:
  VQCLocalBuffer(unsigned char const* acpBytes, unsigned int acLength) : VQCBuffer(acpBytes, acLength) {}
  ~VQCLocalBuffer() override {}
};

#endif
