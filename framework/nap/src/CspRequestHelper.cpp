/*
 * Makes the request elements of one request version, either from values to be sent or from
 * received bytes. Each element is given the helper's mVersion, which the element classes use to
 * pick their short or full form. The sending side calls the create methods; the receiving side
 * calls decodeElement with the type and the bytes of the elements.
 */
#include "CspRequestHelper.h"

#include <new>

#include "ElementCodec.h"
#include "NapWire.h"

VQCPointer<VQCNapHandshakeReq> VQCCspRequestHelper::createHandshakeReq(
    VQCPointer<VQCVersion> const& acrVersion, VQCString const& acrHostName, VQCPointer<VQCIpAddress> const& acrIpAddress,
    VQEOperatingSystem acOs, VQCString const& acrVariant, VQCPointer<VQCNapCapability> const& acrCapability) const {
  // With nothrow, a failed allocation gives a null pointer instead of std::bad_alloc, and the
  // result wraps that null. The other create methods behave the same way, so test the result
  // before using it.
  return VQCPointer<VQCNapHandshakeReq>(new (std::nothrow) VQCNapHandshakeReq(
      mVersion, acrVersion, acrHostName, acrIpAddress, acOs, acrVariant, acrCapability));
}

// The element's constructor fills in VQLF_AtOnce and activation period 0.
VQCPointer<VQCCspSetLatencyParamsReq> VQCCspRequestHelper::createSetLatencyParamsReq(unsigned char acSearchType,
                                                                                     unsigned int acBase,
                                                                                     unsigned int acStep) const {
  return VQCPointer<VQCCspSetLatencyParamsReq>(
      new (std::nothrow) VQCCspSetLatencyParamsReq(mVersion, acSearchType, acBase, acStep));
}

// In a version without the full form, the flags and period stay in the object but are not encoded,
// so the receiver decodes VQLF_AtOnce and 0.
VQCPointer<VQCCspSetLatencyParamsReq> VQCCspRequestHelper::createSetLatencyParamsReq(
    VQELatencyFlags acFlags, unsigned int acPeriod, unsigned char acSearchType, unsigned int acBase,
    unsigned int acStep) const {
  return VQCPointer<VQCCspSetLatencyParamsReq>(
      new (std::nothrow) VQCCspSetLatencyParamsReq(mVersion, acFlags, acPeriod, acSearchType, acBase, acStep));
}

VQCPointer<VQCCspSetScopeParamsReq> VQCCspRequestHelper::createSetScopeParamsReq() const {
  return VQCPointer<VQCCspSetScopeParamsReq>(new (std::nothrow) VQCCspSetScopeParamsReq(mVersion));
}

// In the short form only acFlags survives; the constructor replaces the merge flag and the four
// window bounds.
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
  // Each element in one allocation with its count.
  VQCPointer<VQCNapRequestType> lElement;
  // The class must be chosen before decoding, because the element bytes do not name their request
  // type.
  switch (acType) {
    case VQRT_Handshake:
      lElement = VQCPointer<VQCNapHandshakeReq>::make(mVersion);
      break;
    case VQRT_SetLatencyParams:
      lElement = VQCPointer<VQCCspSetLatencyParamsReq>::make(mVersion);
      break;
    case VQRT_SetScopeParams:
      lElement = VQCPointer<VQCCspSetScopeParamsReq>::make(mVersion);
      break;
    case VQRT_GetData:
      lElement = VQCPointer<VQCCspGetDataReq>::make(mVersion);
      break;
    case VQRT_SetCollectionPeriod:
      lElement = VQCPointer<VQCCspSetCollectionPeriodReq>::make(mVersion);
      break;
    case VQRT_PauseReporting:
      lElement = VQCPointer<VQCCspPauseReportingReq>::make(mVersion);
      break;
    case VQRT_ResumeReporting:
      lElement = VQCPointer<VQCCspResumeReportingReq>::make(mVersion);
      break;
    default:
      // A type number outside the seven known ones is not refused here: it becomes a plain
      // VQCNapRequestType that keeps the number.
      lElement = VQCPointer<VQCNapRequestType>::make(acType, mVersion);
      break;
  }
  VQCElementDecoder lDecoder(acpBytes, acLength);
  // The element classes raise VQCNapException on malformed or surplus elements; then nothing is
  // returned and the local pointer releases the half-filled element.
  lElement->decodeElements(lDecoder);
  return lElement;
}
