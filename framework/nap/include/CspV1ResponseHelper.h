// VQCCspV1ResponseHelper: response bodies of format version 1, read on the
// requesting side.
#ifndef VQ_NAP_CSPV1RESPONSEHELPER_H
#define VQ_NAP_CSPV1RESPONSEHELPER_H

#include "CspResponseHelper.h"

class VQCCspV1ResponseHelper : public VQCCspResponseHelper {
 public:
  VQCCspV1ResponseHelper() : VQCCspResponseHelper(1) {}
  ~VQCCspV1ResponseHelper() override {}
};

#endif
