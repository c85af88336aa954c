// VQCCspV1RequestHelper: typed request elements in request version 1.
#ifndef VQ_NAP_CSPV1REQUESTHELPER_H
#define VQ_NAP_CSPV1REQUESTHELPER_H

#include "CspRequestHelper.h"

class VQCCspV1RequestHelper : public VQCCspRequestHelper {
 public:
  VQCCspV1RequestHelper() : VQCCspRequestHelper(1) {}
  ~VQCCspV1RequestHelper() override {}
};

#endif
