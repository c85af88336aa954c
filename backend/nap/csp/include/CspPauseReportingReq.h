// VQCCspPauseReportingReq: the PauseReporting request (type 6); it carries no
// elements of its own.
#ifndef VQ_NAP_CSPPAUSEREPORTINGREQ_H
#define VQ_NAP_CSPPAUSEREPORTINGREQ_H

#include "NapRequestType.h"
#include "NapTypes.h"

class VQCCspPauseReportingReq : public VQCNapRequestType {
 public:
  explicit VQCCspPauseReportingReq(unsigned char acRequestVersion) : VQCNapRequestType(VQRT_PauseReporting, acRequestVersion) {}
  ~VQCCspPauseReportingReq() override {}
};

#endif
