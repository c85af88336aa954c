// VQCScsiInquiry: the standard INQUIRY data and the Device Identification VPD
// page (0x83) of a device, read through a SCSI I/O handler, with the walk over
// the page's designation descriptors and the fields of the standard data.
//
// Every read stays within the bytes the device returned: a page is bounded by
// the smaller of the returned length and its own page length.
#ifndef VQ_FRAMEWORK_SCSIINQUIRY_H
#define VQ_FRAMEWORK_SCSIINQUIRY_H

#include "Buffer.h"
#include "Log.h"
#include "Pointer.h"
#include "ScsiIoHandler.h"
#include "VQString.h"

class VQCSystemInterface;

// Designator types of the Device Identification page.
enum VQEScsiDesignatorType : signed char {
  VQSDT_VendorSpecific = 0,
  VQSDT_T10VendorId = 1,
  VQSDT_Eui64 = 2,
  VQSDT_Naa = 3,
  VQSDT_RelativeTargetPort = 4,
  VQSDT_TargetPortGroup = 5,
  VQSDT_LogicalUnitGroup = 6,
  VQSDT_Md5LogicalUnitId = 7,
  VQSDT_ScsiNameString = 8,
  VQSDT_ProtocolSpecificPortId = 9
};

// Fields of the standard INQUIRY data as getStdInqField numbers them.
enum VQEScsiStdInquiryField : unsigned int {
  VQSSIF_Vendor = 0,          // bytes 8 to 15
  VQSSIF_Product = 1,         // bytes 16 to 31
  VQSSIF_Revision = 2,        // bytes 32 to 35
  VQSSIF_VendorSpecific = 3   // bytes 36 to 55 (often the serial number)
};

class VQCScsiInquiry {
 public:
  explicit VQCScsiInquiry(VQCSystemInterface* apSystem) : mSystem(apSystem) {
    VQ_ASSERT(0 != apSystem, "0 != apSystem", "VQCScsiInquiry", "framework/scsi/include/ScsiInquiry");
  }
  virtual ~VQCScsiInquiry() {}

  // The Device Identification page as the device returned it, bounded by its
  // page length. VQCInvalidEx when the answer is shorter than the 4-byte page
  // header or names another page; the handler's exceptions otherwise.
  virtual void getVpdPage83(int aHandle, VQCPointer<VQCScsiIoHandler>& arHandler, unsigned int acTimeoutMs,
                            VQCPointer<VQCBuffer>& arPage);
  // The next designation descriptor from the cursor (0 for the first; the
  // call advances it). The type is the designator type; the pass-over flag is
  // non-zero for a descriptor that is not about the logical unit itself (its
  // association is a target port or target device). The text: binary
  // designators as upper-case hexadecimal digits, ASCII and UTF-8 designators
  // as their characters up to the first NUL. VQCNotFoundEx when no further
  // descriptor exists; VQCInvalidEx when a descriptor runs past the page.
  virtual void getNextDesignator(VQCPointer<VQCBuffer> const& acrPage, unsigned int& arCursor, signed char& arType,
                                 signed char& arPassOver, VQCString& arText);
  // The standard INQUIRY data as returned. VQCInvalidEx when it is shorter
  // than the 36 bytes that hold the vendor, product and revision fields.
  virtual void getStdInquiry(int aHandle, VQCPointer<VQCScsiIoHandler>& arHandler, unsigned int acTimeoutMs,
                             VQCPointer<VQCBuffer>& arData);
  // A field of the standard data as text, blanks kept. The vendor-specific
  // field holds what the device returned of it (possibly nothing); any other
  // field outside the data, or an unknown field number, is VQCNotFoundEx.
  virtual void getStdInqField(VQCPointer<VQCBuffer> const& acrData, unsigned int acField, VQCString& arText);

 protected:
  VQCSystemInterface* mSystem;
};

#endif
