// VQCCspSetScopeParamsReq: the SetScopeParams request (type 3); it carries no
// elements of its own.
#ifndef VQ_NAP_CSPSETSCOPEPARAMSREQ_H
#define VQ_NAP_CSPSETSCOPEPARAMSREQ_H

#include "NapRequestType.h"
#include "NapTypes.h"

class VQCCspSetScopeParamsReq : public VQCNapRequestType {
 public:
  explicit VQCCspSetScopeParamsReq(unsigned char acRequestVersion) : VQCNapRequestType(VQRT_SetScopeParams, acRequestVersion) {}
  ~VQCCspSetScopeParamsReq() override {}
};

#endif
