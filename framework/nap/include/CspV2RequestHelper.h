// VQCCspV2RequestHelper: typed request elements in request version 2, with
// the full forms of GetData and SetLatencyParams.
#ifndef VQ_NAP_CSPV2REQUESTHELPER_H
#define VQ_NAP_CSPV2REQUESTHELPER_H

#include "CspRequestHelper.h"

class VQCCspV2RequestHelper : public VQCCspRequestHelper {
 public:
  VQCCspV2RequestHelper() : VQCCspRequestHelper(2) {}
  ~VQCCspV2RequestHelper() override {}
};

#endif
