// VQCCspResumeReportingReq: the ResumeReporting request (type 7); it carries no
// elements of its own.
#ifndef VQ_NAP_CSPRESUMEREPORTINGREQ_H
#define VQ_NAP_CSPRESUMEREPORTINGREQ_H

#include "NapRequestType.h"
#include "NapTypes.h"

class VQCCspResumeReportingReq : public VQCNapRequestType {
 public:
  explicit VQCCspResumeReportingReq(unsigned char acRequestVersion) : VQCNapRequestType(VQRT_ResumeReporting, acRequestVersion) {}
  ~VQCCspResumeReportingReq() override {}
};

#endif
