// VQCCspRequestHelper: creates and decodes the typed elements of Collector
// requests in one request version. The elements it creates carry its
// version; it decodes the typed elements of requests of its version. GetData
// and SetLatencyParams have a short form in version 1 and a full form from
// version 2 on (CspGetDataReq.h, CspSetLatencyParamsReq.h); the other types
// are the same in every version.
#ifndef VQ_NAP_CSPREQUESTHELPER_H
#define VQ_NAP_CSPREQUESTHELPER_H

#include "CspGetDataReq.h"
#include "CspPauseReportingReq.h"
#include "CspResumeReportingReq.h"
#include "CspSetCollectionPeriodReq.h"
#include "CspSetLatencyParamsReq.h"
#include "CspSetScopeParamsReq.h"
#include "NapHandshakeReq.h"
#include "Pointer.h"

class VQCCspRequestHelper {
 public:
  explicit VQCCspRequestHelper(unsigned char acVersion) : mVersion(acVersion) {}
  virtual ~VQCCspRequestHelper() {}

  unsigned char getVersion() const { return mVersion; }

  VQCPointer<VQCNapHandshakeReq> createHandshakeReq(VQCPointer<VQCVersion> const& acrVersion,
                                                    VQCString const& acrHostName,
                                                    VQCPointer<VQCIpAddress> const& acrIpAddress,
                                                    VQEOperatingSystem acOs, VQCString const& acrVariant,
                                                    VQCPointer<VQCNapCapability> const& acrCapability) const;
  // The histogram form (flags 2, period 0) and the whole programming; a
  // version-1 helper encodes only search type, base and step.
  VQCPointer<VQCCspSetLatencyParamsReq> createSetLatencyParamsReq(unsigned char acSearchType, unsigned int acBase,
                                                                  unsigned int acStep) const;
  VQCPointer<VQCCspSetLatencyParamsReq> createSetLatencyParamsReq(VQELatencyFlags acFlags, unsigned int acPeriod,
                                                                  unsigned char acSearchType, unsigned int acBase,
                                                                  unsigned int acStep) const;
  VQCPointer<VQCCspSetScopeParamsReq> createSetScopeParamsReq() const;
  // A version-1 helper encodes only the flags.
  VQCPointer<VQCCspGetDataReq> createGetDataReq(VQEGetDataFlags acFlags, VQEGetDataMergeFlags acMergeFlags,
                                                unsigned int acS1, unsigned int acE1, unsigned int acS2,
                                                unsigned int acE2) const;
  VQCPointer<VQCCspSetCollectionPeriodReq> createSetCollectionPeriodReq(unsigned int acPeriod) const;
  VQCPointer<VQCCspPauseReportingReq> createPauseReportingReq() const;
  VQCPointer<VQCCspResumeReportingReq> createResumeReportingReq() const;

  // The typed element of a request of acType from its elements' bytes. The
  // element's class matches the type (the base class for types other than 1
  // to 7). Bytes that are not that type's elements raise VQCNapException.
  virtual VQCPointer<VQCNapRequestType> decodeElement(unsigned char acType, unsigned char const* acpBytes,
                                                      unsigned int acLength) const;

 private:
  unsigned char mVersion;
};

#endif
