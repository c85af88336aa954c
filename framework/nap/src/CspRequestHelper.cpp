#include "CspRequestHelper.h"

#include <new>

#include "ElementCodec.h"
#include "NapWire.h"

VQCPointer<VQCNapHandshakeReq> VQCCspRequestHelper::createHandshakeReq(
    VQCPointer<VQCVersion> const& acrVersion, VQCString const& acrHostName, VQCPointer<VQCIpAddress> const& acrIpAddress,
    VQEOperatingSystem acOs, VQCString const& acrVariant, VQCPointer<VQCNapCapability> const& acrCapability) const {
  return VQCPointer<VQCNapHandshakeReq>(new (std::nothrow) VQCNapHandshakeReq(
      mVersion, acrVersion, acrHostName, acrIpAddress, acOs, acrVariant, acrCapability));
}

VQCPointer<VQCCspSetLatencyParamsReq> VQCCspRequestHelper::createSetLatencyParamsReq(unsigned char acSearchType,
                                                                                     unsigned int acBase,
                                                                                     unsigned int acStep) const {
  return VQCPointer<VQCCspSetLatencyParamsReq>(
      new (std::nothrow) VQCCspSetLatencyParamsReq(mVersion, acSearchType, acBase, acStep));
}

VQCPointer<VQCCspSetLatencyParamsReq> VQCCspRequestHelper::createSetLatencyParamsReq(
    VQELatencyFlags acFlags, unsigned int acPeriod, unsigned char acSearchType, unsigned int acBase,
    unsigned int acStep) const {
  return VQCPointer<VQCCspSetLatencyParamsReq>(
      new (std::nothrow) VQCCspSetLatencyParamsReq(mVersion, acFlags, acPeriod, acSearchType, acBase, acStep));
}

VQCPointer<VQCCspSetScopeParamsReq> VQCCspRequestHelper::createSetScopeParamsReq() const {
  return VQCPointer<VQCCspSetScopeParamsReq>(new (std::nothrow) VQCCspSetScopeParamsReq(mVersion));
}

VQCPointer<VQCCspGetDataReq> VQCCspRequestHelper::createGetDataReq(VQEGetDataFlags acFlags,
                                                                   VQEGetDataMergeFlags acMergeFlags, unsigned int acS1,
                                                                   unsigned int acE1, unsigned int acS2,
                                                                   unsigned int acE2) const {
  return VQCPointer<VQCCspGetDataReq>(
      new (std::nothrow) VQCCspGetDataReq(mVersion, acFlags, acMergeFlags, acS1, acE1, acS2, acE2));
}

VQCPointer<VQCCspSetCollectionPeriodReq> VQCCspRequestHelper::createSetCollectionPeriodReq(unsigned int acPeriod) const {
  return VQCPointer<VQCCspSetCollectionPeriodReq>(new (std::nothrow) VQCCspSetCollectionPeriodReq(mVersion, acPeriod));
}

VQCPointer<VQCCspPauseReportingReq> VQCCspRequestHelper::createPauseReportingReq() const {
  return VQCPointer<VQCCspPauseReportingReq>(new (std::nothrow) VQCCspPauseReportingReq(mVersion));
}

VQCPointer<VQCCspResumeReportingReq> VQCCspRequestHelper::createResumeReportingReq() const {
  return VQCPointer<VQCCspResumeReportingReq>(new (std::nothrow) VQCCspResumeReportingReq(mVersion));
}

VQCPointer<VQCNapRequestType> VQCCspRequestHelper::decodeElement(unsigned char acType, unsigned char const* acpBytes,
                                                                 unsigned int acLength) const {
  VQCNapRequestType* lpElement = 0;
  switch (acType) {
    case VQRT_Handshake:
      lpElement = new (std::nothrow) VQCNapHandshakeReq(mVersion);
      break;
    case VQRT_SetLatencyParams:
      lpElement = new (std::nothrow) VQCCspSetLatencyParamsReq(mVersion);
      break;
    case VQRT_SetScopeParams:
      lpElement = new (std::nothrow) VQCCspSetScopeParamsReq(mVersion);
      break;
    case VQRT_GetData:
      lpElement = new (std::nothrow) VQCCspGetDataReq(mVersion);
      break;
    case VQRT_SetCollectionPeriod:
      lpElement = new (std::nothrow) VQCCspSetCollectionPeriodReq(mVersion);
      break;
    case VQRT_PauseReporting:
      lpElement = new (std::nothrow) VQCCspPauseReportingReq(mVersion);
      break;
    case VQRT_ResumeReporting:
      lpElement = new (std::nothrow) VQCCspResumeReportingReq(mVersion);
      break;
    default:
      lpElement = new (std::nothrow) VQCNapRequestType(acType, mVersion);
      break;
  }
  VQCPointer<VQCNapRequestType> lElement(lpElement);
  VQCElementDecoder lDecoder(acpBytes, acLength);
  lElement->decodeElements(lDecoder);
  return lElement;
}
