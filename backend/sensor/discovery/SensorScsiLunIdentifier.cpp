// Unique LUN identification of SCSI devices.
#include "SensorScsiLunIdentifier.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "Log.h"

namespace {

// Derives a stable id for a SCSI LUN by asking the device itself. The designators of VPD page 0x83
// are tried first, with NAA preferred, and the standard inquiry data is the fallback when the page
// gives no usable id and did not fail hard. Each result is a pair, the unique id and an old id,
// which a caller-owned map keeps consistent between calls. The device stays open for the whole
// exchange and is closed on success and failure alike.
char const* const cFile = "backend/sensor/SensorIoTreeBuilder";
char const* const cMethod = "__getScsiUniqueLunId";
constexpr unsigned int cTimeout = 10000;
// Bytes 4 to 19 of the Device Identification page give an "EMC" device its id.
constexpr unsigned int cEmcIdStart = 4;
// Exclusive end: 20 - 4 = 16 bytes, which become 32 hex digits. A shorter page is refused.
constexpr unsigned int cEmcIdEnd = 20;

// Slots of the designators kept while the page is walked, in fallback order.
enum { cT10, cEui64, cScsiName, cMd5, cSlots };

// A field of the standard data without its trailing blanks.
void sGetStdInqField(VQCPointer<VQCScsiInquiry>& arInquiry, VQCPointer<VQCBuffer> const& acrData, unsigned int acField,
                     VQCString& arText) {
  VQ_TRACE("sGetStdInqField", cFile, "Entered");
  VQCString lText;
  arInquiry->getStdInqField(acrData, acField, lText);
  arText = VQTrimTrailingBlanks(lText);
  VQ_TRACE("sGetStdInqField", cFile, "Left");
}

// Closes the device once: on the paths the identification describes with
// their messages, and on any other exception when the guard goes.
class DeviceCloser {
 public:
  DeviceCloser(VQCPointer<VQCScsiIoHandler>& arHandler, int acHandle) : mHandler(arHandler), mHandle(acHandle) {}
  ~DeviceCloser() { close("Failed in closing the device opened for ScsiInquiry"); }
  // Safe to call repeatedly, because a negative handle means already closed. The explicit calls
  // choose the message, and the destructor then finds nothing left to do.
  void close(char const* acpMessage) {
    if (mHandle < 0) return;
    int lHandle = mHandle;
    // Cleared before the close is tried, so a failing close is logged once and not repeated by the
    // destructor.
    mHandle = -1;
    try {
      mHandler->closeDevice(lHandle);
    } catch (VQCCloseFailedEx const&) {
      VQ_LOG(VQLL_Warning, "-W-", cMethod, cFile, "%s", acpMessage);
    }
  }

 private:
  // Held by reference, so the identifier's handler pointer must outlive this guard.
  VQCPointer<VQCScsiIoHandler>& mHandler;
  int mHandle;
};

void sWarn(char const* acpText) { VQ_LOG(VQLL_Warning, "-W-", cMethod, cFile, "%s", acpText); }

// The unique LUN id of an "EMC" device: bytes 4 to 19 of its page in hex.
void sEmcId(VQCPointer<VQCBuffer> const& acrPage, VQCString& arUniqueLunId, VQCString& arOldUniqueLunId) {
  // The page pointer can still be null here, since the standard inquiry is also reached after the
  // page read failed. The exception is caught in getScsiUniqueLunId and ends as VQCNotFoundEx.
  bool lHasPage = acrPage != static_cast<VQCBuffer const*>(0);
  if (!lHasPage || acrPage->getLength() < cEmcIdEnd)
    throw VQCInvalidEx("No Device Identification page bytes for the EMC id", VQEC_Invalid);
  unsigned char const* lpBytes = *acrPage;
  std::string lText;
  for (unsigned int lIndex = cEmcIdStart; lIndex < cEmcIdEnd; ++lIndex) {
    char lDigits[3];
    // Pads to two digits, so 0x0A gives "0A" and 0xB3 gives "B3". Without the padding different
    // byte runs could yield the same text.
    std::snprintf(lDigits, sizeof lDigits, lpBytes[lIndex] < 0x10 ? "0%X" : "%X", unsigned(lpBytes[lIndex]));
    lText += lDigits;
  }
  arOldUniqueLunId = VQCString(lText.c_str());
  arUniqueLunId = VQToLower(arOldUniqueLunId);
}

// The old unique LUN id first stored for a unique LUN id stays its old id.
void sUpdateLunIdMap(VQCString const& acrUniqueLunId, VQCString& arOldUniqueLunId,
                     VQCMap<VQCString, VQCString>& arLunIdMap) {
  // Equal ids need no entry, so the map holds only LUNs whose two ids differ.
  if (acrUniqueLunId == arOldUniqueLunId) return;
  if (!arLunIdMap.hasKey(acrUniqueLunId)) {
    VQ_LOG(VQLL_Notice, "-N-", cMethod, cFile, "Adding to LunId Map %s ---> %s", acrUniqueLunId.get(),
           arOldUniqueLunId.get());
    try {
      arLunIdMap.insert(acrUniqueLunId, arOldUniqueLunId);
    } catch (VQCExistsEx const&) {
    }
  } else {
    // Replaces the old id just derived by the one recorded earlier, so a changed designator order
    // on the page does not change the old id reported for a known LUN.
    arOldUniqueLunId = arLunIdMap.get(acrUniqueLunId);
  }
}

}  // namespace

VQCString VQTrimTrailingBlanks(VQCString const& acrText) {
  std::string lText(acrText.get());
  std::string::size_type lEnd = lText.find_last_not_of(' ');
  // For "AB  " the last non-blank is at 1 and erasing starts at 2. Text of blanks only finds no
  // such position and becomes empty, which the callers treat as no id.
  lText.erase(lEnd == std::string::npos ? 0 : lEnd + 1);
  return VQCString(lText.c_str());
}

VQCString VQToLower(VQCString const& acrText) {
  std::string lText(acrText.get());
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& lChar : lText) lChar = static_cast<char>(std::tolower(static_cast<unsigned char>(lChar)));
  return VQCString(lText.c_str());
}

VQCSensorScsiLunIdentifier::VQCSensorScsiLunIdentifier(VQCPointer<VQCScsiIoHandler> const& acrHandler,
                                                       VQCPointer<VQCScsiInquiry> const& acrInquiry)
    : mHandler(acrHandler), mInquiry(acrInquiry) {}

// On return both ids are set; when none can be derived VQCNotFoundEx is thrown. On the page path
// an old id already passed in is kept, whereas the standard inquiry path overwrites it.
void VQCSensorScsiLunIdentifier::getScsiUniqueLunId(VQCString const& aDeviceId, VQCString& arUniqueLunId,
                                                    VQCString& arOldUniqueLunId, bool aFirstBuild,
                                                    VQCMap<VQCString, VQCString>& arLunIdMap) {
  VQ_TRACE(cMethod, cFile, "Entered");
  int lHandle = -1;
  try {
    mHandler->openDevice(aDeviceId, lHandle);
  } catch (VQCOpenFailedEx const& lEx) {
    VQ_LOG(VQLL_Notice, "-N-", cMethod, cFile, "Cannot do Scsi Inquiry on %s - %s", aDeviceId.get(), lEx.what());
    throw VQCNotFoundEx("Cannot open device for Scsi Inquiry", VQEC_NotFound);
  }
  // Created only after a successful open, so a failed open has nothing to close. From here on
  // every exit closes the handle.
  DeviceCloser lCloser(mHandler, lHandle);
  mHandler->setMode(aFirstBuild);

  bool lFound = false;
  bool lHardError = false;
  bool lPageNotSupported = false;
  VQCPointer<VQCBuffer> lPage;
  VQCString lSlots[cSlots];
  try {
    mInquiry->getVpdPage83(lHandle, mHandler, cTimeout, lPage);
    unsigned int lCursor = 0;
    // Only an NAA designator ends this loop normally. Running out of designators has to arrive as
    // an exception from getNextDesignator, and the slots filled until then stay usable below.
    while (!lFound) {
      signed char lType = 0;
      signed char lPassOver = 0;
      VQCString lText;
      mInquiry->getNextDesignator(lPage, lCursor, lType, lPassOver, lText);
      if (lPassOver != 0 || lType > VQSDT_ProtocolSpecificPortId) continue;
      lText = VQTrimTrailingBlanks(lText);
      int lSlot = -1;
      char const* lpFormat = 0;
      switch (lType) {
        case VQSDT_T10VendorId: lSlot = cT10; lpFormat = "Found T10 Id: %s \n"; break;
        case VQSDT_Eui64: lSlot = cEui64; lpFormat = "Found Eui64Id: %s \n"; break;
        case VQSDT_Md5LogicalUnitId: lSlot = cMd5; lpFormat = "Found MD5ID: %s \n"; break;
        case VQSDT_ScsiNameString: lSlot = cScsiName; lpFormat = "Found ScsiName ID: %s \n"; break;
        case VQSDT_Naa:
          // An NAA designator of blanks only names nothing; the other
          // designators of the page stay usable.
          if (lText.isEmpty()) continue;
          // The old id keeps the first non-blank designator in its original case. With T10 text
          // "ABC" followed by NAA "600A", the old id is "ABC" and the unique id "600a".
          if (arOldUniqueLunId.isEmpty()) arOldUniqueLunId = lText;
          arUniqueLunId = VQToLower(lText);
          lFound = true;
          VQ_LOG(VQLL_Trace, "-T-", cMethod, cFile, "Found NaaId: %s \n", arUniqueLunId.get());
          continue;
        default:
          VQ_LOG(VQLL_Trace, "-T-", cMethod, cFile, "Default ID recieved");
          continue;
      }
      // A later designator of the same type replaces the earlier one in its slot, while the old id
      // stays with the first.
      lSlots[lSlot] = lText;
      if (arOldUniqueLunId.isEmpty()) arOldUniqueLunId = lText;
      VQ_LOG(VQLL_Trace, "-T-", cMethod, cFile, lpFormat, lText.get());
    }
  } catch (VQCTimeOutEx const&) {
    sWarn("Time-out in Reading VPD 0x83 Page");
    // A hard error rules out the standard inquiry, but designators collected before it can still
    // identify the LUN. An unsupported, malformed or exhausted page leaves the fallback open.
    lHardError = true;
  } catch (VQCNotSupportedEx const&) {
    sWarn("VPD Page 0x83 not supported");
    lPageNotSupported = true;
  } catch (VQCScsiIoctlEx const&) {
    sWarn("SCSI Ioctl Failure for VPD 0x83 Page");
    lHardError = true;
  } catch (VQCScsiStatusEx const&) {
    sWarn("SCSI Error for VPD 0x83 Inquiry");
    lHardError = true;
  } catch (VQCInvalidEx const&) {
    sWarn("Malformed VPD 0x83 Page");
  } catch (VQCNotFoundEx const&) {
    sWarn("No LUN-association Descriptor found");
  }

  if (!lFound && !arOldUniqueLunId.isEmpty()) {
    // Slot order decides, not page order. If MD5 "M1" came before T10 "T1", the unique id is "T1",
    // the old id "M1", and the map receives T1 -> M1. Unlike an NAA id, the text is not
    // lower-cased.
    for (int lSlot = 0; lSlot < cSlots && !lFound; ++lSlot) {
      if (lSlots[lSlot].isEmpty()) continue;
      arUniqueLunId = lSlots[lSlot];
      lFound = true;
    }
  }
  if (lFound) {
    sUpdateLunIdMap(arUniqueLunId, arOldUniqueLunId, arLunIdMap);
    lCloser.close("Failed in closing the device opened for ScsiInquiry");
    VQ_TRACE(cMethod, cFile, "Left");
    return;
  }
  if (lHardError) {
    lCloser.close("Failed in closing the device opened for ScsiInquiry");
    throw VQCNotFoundEx("Can't get ULID using SCSI", VQEC_NotFound);
  }

  try {
    VQCPointer<VQCBuffer> lData;
    mInquiry->getStdInquiry(lHandle, mHandler, cTimeout, lData);
    VQCString lVendor;
    sGetStdInqField(mInquiry, lData, VQSSIF_Vendor, lVendor);
    // This vendor's device without page 0x83 is taken as a stale device entry. The handler below
    // logs that, and the caller sees VQCNotFoundEx.
    if (lVendor == "NETAPP" && lPageNotSupported) throw VQCExpiredEx("Netapp device has expired", VQEC_Expired);
    if (lVendor == "EMC") {
      // Uses the raw bytes of page 0x83 read earlier, even though its designators yielded no id.
      sEmcId(lPage, arUniqueLunId, arOldUniqueLunId);
    } else {
      VQCString lFields[3];
      // Relies on the three wanted fields having the selectors 1, 2 and 3. Vendor "V" with fields
      // "A", "B", "C" gives the old id "V:A:B:C" and the unique id "v:a:b:c"; an empty field keeps
      // its colon.
      for (unsigned int lField = 0; lField < 3; ++lField) sGetStdInqField(mInquiry, lData, lField + 1, lFields[lField]);
      arOldUniqueLunId = lVendor + ":";
      arOldUniqueLunId += lFields[0];
      arOldUniqueLunId += ":";
      arOldUniqueLunId += lFields[1];
      arOldUniqueLunId += ":";
      arOldUniqueLunId += lFields[2];
      arUniqueLunId = VQToLower(arOldUniqueLunId);
    }
    VQ_LOG(VQLL_Notice, "-N-", cMethod, cFile, "Standard Enquiry UID = %s", arUniqueLunId.get());
    lFound = true;
    sUpdateLunIdMap(arUniqueLunId, arOldUniqueLunId, arLunIdMap);
  } catch (VQCTimeOutEx const&) {
    sWarn("Time-out in Getting Std Inquiry Data");
  } catch (VQCNotSupportedEx const&) {
    sWarn("Std Inquiry Data not supported");
  } catch (VQCScsiIoctlEx const&) {
    sWarn("SCSI Ioctl Failure for Std Inquiry Data");
  } catch (VQCScsiStatusEx const&) {
    sWarn("SCSI Error for Std Inquiry Data");
  } catch (VQCInvalidEx const&) {
    sWarn("Unexpected Malformed Std Inquiry Data");
  } catch (VQCNotFoundEx const&) {
    sWarn("Problem parsing Std Inquiry Data");
  } catch (VQCExpiredEx const&) {
    sWarn("Device entry in file system is stale.. ignoring it");
  }
  if (lFound) {
    lCloser.close("Failed in closing the device opened for scsi Inquiry");
    VQ_TRACE(cMethod, cFile, "Left");
    return;
  }
  lCloser.close("Failed in closing the device opened for scsiinquiry");
  // All failures of the standard inquiry caught above are only logged there and meet here, so the
  // caller has one exception type to handle.
  throw VQCNotFoundEx("Can't get ULID using SCSI", VQEC_NotFound);
}
