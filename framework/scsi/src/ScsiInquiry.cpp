// INQUIRY commands and the parsing of their answers, bounded by what the
// device returned.
#include "ScsiInquiry.h"

#include <cstdio>
#include <string>

namespace {

enum : unsigned char { cInquiry = 0x12, cEvpd = 0x01, cDeviceIdPage = 0x83 };
// The most an INQUIRY allocation length of two bytes can ask for, and what
// the page is first asked with (room for dozens of designators).
constexpr unsigned int cMaxAllocation = 0xffff;
constexpr unsigned int cFirstPageAllocation = 0x1000;
constexpr unsigned int cStdInquiryAllocation = 96;
constexpr unsigned int cStdInquiryMinimum = 36;
constexpr unsigned int cPageHeader = 4;
constexpr unsigned int cDescriptorHeader = 4;

// Code sets of a designation descriptor.
enum : unsigned char { cCodeSetBinary = 1, cCodeSetAscii = 2, cCodeSetUtf8 = 3 };

// Issues INQUIRY and returns the answer in a buffer of exactly the returned length.
VQCPointer<VQCBuffer> sInquire(int aHandle, VQCPointer<VQCScsiIoHandler>& arHandler, unsigned char acFlags,
                               unsigned char acPage, unsigned int acAllocation, unsigned int acTimeoutMs) {
  VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCBuffer(acAllocation, 0), VQPST_Individual, VQPAT_New);
  unsigned char const lCdb[6] = {cInquiry, acFlags, acPage, static_cast<unsigned char>(acAllocation >> 8),
                                 static_cast<unsigned char>(acAllocation & 0xff), 0};
  unsigned int lLength = acAllocation;
  arHandler->sendCommand(aHandle, lCdb, sizeof lCdb, static_cast<unsigned char*>(*lBuffer), lLength, acTimeoutMs);
  lBuffer->setLength(lLength);
  return lBuffer;
}

// The length of a Device Identification page with its header, as the page
// states it; VQCInvalidEx for an answer that is no such page.
unsigned int sPageLength(VQCPointer<VQCBuffer> const& acrPage) {
  if (acrPage->getLength() < cPageHeader) throw VQCInvalidEx("Device Identification page too short", VQEC_Invalid);
  unsigned char const* lpBytes = *acrPage;
  if (lpBytes[1] != cDeviceIdPage) throw VQCInvalidEx("Answer is not the Device Identification page", VQEC_Invalid);
  return cPageHeader + ((unsigned(lpBytes[2]) << 8) | lpBytes[3]);
}

// The designator bytes as text in the descriptor's code set.
VQCString sDesignatorText(unsigned char acCodeSet, unsigned char const* acpBytes, unsigned int acLength) {
  std::string lText;
  if (acCodeSet == cCodeSetAscii || acCodeSet == cCodeSetUtf8) {
    for (unsigned int lIndex = 0; lIndex < acLength && acpBytes[lIndex] != 0; ++lIndex)
      lText.push_back(static_cast<char>(acpBytes[lIndex]));
  } else {
    static char const cDigits[] = "0123456789abcdef";
    for (unsigned int lIndex = 0; lIndex < acLength; ++lIndex) {
      lText.push_back(cDigits[acpBytes[lIndex] >> 4]);
      lText.push_back(cDigits[acpBytes[lIndex] & 0x0f]);
    }
  }
  return VQCString(lText.c_str());
}

}  // namespace

void VQCScsiInquiry::getVpdPage83(int aHandle, VQCPointer<VQCScsiIoHandler>& arHandler, unsigned int acTimeoutMs,
                                  VQCPointer<VQCBuffer>& arPage) {
  VQCPointer<VQCBuffer> lPage = sInquire(aHandle, arHandler, cEvpd, cDeviceIdPage, cFirstPageAllocation, acTimeoutMs);
  unsigned int lPageLength = sPageLength(lPage);
  if (lPageLength > cFirstPageAllocation && lPage->getLength() == cFirstPageAllocation) {
    // A page larger than the first request: ask once more for all of it.
    unsigned int lAllocation = lPageLength < cMaxAllocation ? lPageLength : cMaxAllocation;
    lPage = sInquire(aHandle, arHandler, cEvpd, cDeviceIdPage, lAllocation, acTimeoutMs);
    lPageLength = sPageLength(lPage);
  }
  if (lPageLength < lPage->getLength()) lPage->setLength(lPageLength);
  arPage = lPage;
}

void VQCScsiInquiry::getNextDesignator(VQCPointer<VQCBuffer> const& acrPage, unsigned int& arCursor,
                                       signed char& arType, signed char& arPassOver, VQCString& arText) {
  unsigned int lLength = acrPage->getLength();
  unsigned int lOffset = cPageHeader + arCursor;
  if (lLength < cPageHeader || arCursor > lLength || lOffset + cDescriptorHeader > lLength)
    throw VQCNotFoundEx("Not Found", VQEC_NotFound);
  unsigned char const* lpDescriptor = static_cast<unsigned char const*>(*acrPage) + lOffset;
  unsigned int lDesignatorLength = lpDescriptor[3];
  if (lOffset + cDescriptorHeader + lDesignatorLength > lLength)
    throw VQCInvalidEx("Designation descriptor runs past the page", VQEC_Invalid);
  unsigned char lAssociation = (lpDescriptor[1] >> 4) & 0x03;
  arType = static_cast<signed char>(lpDescriptor[1] & 0x0f);
  arPassOver = lAssociation != 0 ? 1 : 0;
  arText = sDesignatorText(lpDescriptor[0] & 0x0f, lpDescriptor + cDescriptorHeader, lDesignatorLength);
  arCursor += cDescriptorHeader + lDesignatorLength;
}

void VQCScsiInquiry::getStdInquiry(int aHandle, VQCPointer<VQCScsiIoHandler>& arHandler, unsigned int acTimeoutMs,
                                   VQCPointer<VQCBuffer>& arData) {
  VQCPointer<VQCBuffer> lData = sInquire(aHandle, arHandler, 0, 0, cStdInquiryAllocation, acTimeoutMs);
  if (lData->getLength() < cStdInquiryMinimum) throw VQCInvalidEx("Standard INQUIRY data too short", VQEC_Invalid);
  arData = lData;
}

void VQCScsiInquiry::getStdInqField(VQCPointer<VQCBuffer> const& acrData, unsigned int acField, VQCString& arText) {
  static unsigned int const cStart[] = {8, 16, 32, 36};
  static unsigned int const cEnd[] = {16, 32, 36, 56};
  if (acField > VQSSIF_VendorSpecific) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
  unsigned int lLength = acrData->getLength();
  unsigned int lEnd = cEnd[acField] < lLength ? cEnd[acField] : lLength;
  if (acField != VQSSIF_VendorSpecific && lEnd < cEnd[acField]) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
  unsigned char const* lpBytes = *acrData;
  std::string lText;
  for (unsigned int lIndex = cStart[acField]; lIndex < lEnd && lpBytes[lIndex] != 0; ++lIndex)
    lText.push_back(static_cast<char>(lpBytes[lIndex]));
  arText = VQCString(lText.c_str());
}
