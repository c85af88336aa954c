// VQCNapV1ResponseHelper: response bodies in format version 1.
#ifndef VQ_NAP_NAPV1RESPONSEHELPER_H
#define VQ_NAP_NAPV1RESPONSEHELPER_H

#include "NapResponseHelper.h"

// Adds no behaviour of its own: all response bodies are handled by the base class, given version
// 1.
class VQCNapV1ResponseHelper : public VQCNapResponseHelper {
 public:
  VQCNapV1ResponseHelper() : VQCNapResponseHelper(1) {}
  ~VQCNapV1ResponseHelper() override {}
};

#endif
