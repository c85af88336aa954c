// The HBA API wrapper over libHBAAPI.
#include "HbaapiAbs.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Exceptions.h"
#include "IpcError.h"
#include "Log.h"

namespace {

char const* const cFile = "framework/agentcommon/HbaapiAbs";
// Rounds of growing the mapping buffer before the wrapper gives up on a
// library whose answer keeps growing.
constexpr int cMappingRounds = 8;
// No adapter maps more entries than this; a larger demand is a broken answer.
constexpr unsigned int cMaxMappingEntries = 1u << 20;
// REPORT LUNS data starts with 8 bytes ahead of the LUN entries. The first 4 give the length of
// the list in bytes, high byte first, and do not count these 8.
constexpr unsigned int cReportLunsHeader = 8;

// Does not return, so a caller that owns memory must free it first, unless an enclosing catch
// block does so.
[[noreturn]] void sFail(char const* acpWhat, HBA_STATUS acStatus) {
  VQIpcThrow<VQCHbaapiEx>(VQEC_HbaapiFailure, "%s failed with HBA status %u", acpWhat, unsigned(acStatus));
}

// The size of a mapping (either version) with room for the entries.
template <class Mapping>
size_t sMappingSize(unsigned int acEntries) {
  // The mapping structure already contains one entry, so only the entries after the first add to
  // its size: 5 entries take the structure plus 4 more. Zero counts as one, because 0 - 1 would
  // wrap to a huge unsigned number.
  unsigned int lEntries = acEntries == 0 ? 1 : acEntries;
  return sizeof(Mapping) + (lEntries - 1) * sizeof(Mapping::entry[0]);
}

// Runs the query on a malloc'd mapping, growing it while the library asks for
// more room. Takes the previous mapping over (its pointer becomes 0) and frees
// the buffer on every failure.
template <class Mapping, class Query>
Mapping* sGrowingMapping(Mapping*& arPrevious, char const* acpName, Query const& acrQuery) {
  Mapping* lpMapping = arPrevious;
  // Cleared before anything can fail, so that the caller is not left with a pointer to memory that
  // realloc moved or the catch block freed.
  arPrevious = 0;
  // The previous mapping was allocated for at least the entries it holds.
  unsigned int lCapacity = lpMapping != 0 && lpMapping->NumberOfEntries != 0 ? lpMapping->NumberOfEntries : 1;
  try {
    for (int lRound = 0; lRound < cMappingRounds; ++lRound) {
      // A failed realloc leaves the old block allocated. lpMapping therefore changes only after
      // the test, and the catch block can still free the old block.
      void* lpGrown = std::realloc(lpMapping, sMappingSize<Mapping>(lCapacity));
      if (lpGrown == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
      lpMapping = static_cast<Mapping*>(lpGrown);
      std::memset(lpMapping, 0, sMappingSize<Mapping>(lCapacity));
      // On the way in the count tells the library how much room there is, and on the way out it
      // holds the library's answer. The memset has just wiped it, so it is set again in each
      // round.
      lpMapping->NumberOfEntries = lCapacity;
      HBA_STATUS lStatus = acrQuery(lpMapping);
      unsigned int lEntries = lpMapping->NumberOfEntries;
      // HBA_STATUS_OK alone is not enough: a count above the capacity means that not all entries
      // fitted, and leads to another round just as HBA_STATUS_ERROR_MORE_DATA does.
      if (lStatus == HBA_STATUS_OK && lEntries <= lCapacity) return lpMapping;
      if (lStatus != HBA_STATUS_OK && lStatus != HBA_STATUS_ERROR_MORE_DATA) sFail(acpName, lStatus);
      if (lEntries > cMaxMappingEntries)
        VQIpcThrow<VQCHbaapiEx>(VQEC_HbaapiFailure, "%s asks room for %u entries", acpName, lEntries);
      // Takes the count the library reported, or doubles when that count gives no reason to grow.
      // With room for 4, an answer of 10 makes the next round 10, while "more data" with a count
      // of 4 makes it 8.
      lCapacity = lEntries > lCapacity ? lEntries : lCapacity * 2;
    }
    VQIpcThrow<VQCHbaapiEx>(VQEC_HbaapiFailure, "%s keeps asking for more room", acpName);
  } catch (...) {
    // Also reached when the query itself throws, as the requireOpen calls in the two mapping
    // methods can.
    std::free(lpMapping);
    throw;
  }
}

}  // namespace

VQCHbaapiAbs::VQCHbaapiAbs() : mLoaded(false) {}

VQCHbaapiAbs::~VQCHbaapiAbs() {
  // An exception leaving a destructor would end the program, so a failure to free the library is
  // only logged.
  try {
    HA_FreeLibrary();
  } catch (VQCException const& lEx) {
    VQ_LOG(VQLL_Warning, "-W-", "~VQCHbaapiAbs", cFile, "Ignoring exceptions while destructing: %s", lEx.what());
  }
}

// Repeated calls do nothing. mLoaded is set only after success, so a failed load can be tried
// again.
void VQCHbaapiAbs::HA_LoadLibrary() {
  if (mLoaded) return;
  HBA_STATUS lStatus = HBA_LoadLibrary();
  if (lStatus != HBA_STATUS_OK) sFail("HBA_LoadLibrary", lStatus);
  mLoaded = true;
}

void VQCHbaapiAbs::HA_FreeLibrary() {
  if (!mLoaded) return;
  while (!mOpenHandles.empty()) HA_CloseAdapter(*mOpenHandles.begin());
  // All handles are closed by now, since each HA_CloseAdapter call takes its handle out of the
  // set. The flag is cleared before the library call, so even if that call fails the wrapper
  // counts as unloaded and a second call returns at once.
  mLoaded = false;
  HBA_STATUS lStatus = HBA_FreeLibrary();
  if (lStatus != HBA_STATUS_OK) sFail("HBA_FreeLibrary", lStatus);
}

unsigned int VQCHbaapiAbs::HA_GetNumberOfAdapters() {
  if (!mLoaded) throw VQCHbaapiEx("HBA API library not loaded", VQEC_HbaapiFailure);
  return HBA_GetNumberOfAdapters();
}

// Overwrites the elements arNames already has and appends the rest; elements past acCount stay as
// they are. A failure midway leaves the names read so far in the vector.
void VQCHbaapiAbs::HA_GetAdapterNames(unsigned int acCount, VQCVector<VQCString>& arNames) {
  if (!mLoaded) throw VQCHbaapiEx("HBA API library not loaded", VQEC_HbaapiFailure);
  for (unsigned int lIndex = 0; lIndex < acCount; ++lIndex) {
    // The library writes names of up to 256 bytes; the extra byte keeps a
    // name that fills the whole field terminated.
    char lName[257];
    std::memset(lName, 0, sizeof lName);
    HBA_STATUS lStatus = HBA_GetAdapterName(lIndex, lName);
    if (lStatus != HBA_STATUS_OK) sFail("HBA_GetAdapterName", lStatus);
    if (lIndex < arNames.numberOfElements())
      arNames[lIndex] = VQCString(lName);
    else
      arNames.add(VQCString(lName));
  }
}

unsigned int VQCHbaapiAbs::HA_OpenAdapter(char const* acpName) {
  if (!mLoaded) throw VQCHbaapiEx("HBA API library not loaded", VQEC_HbaapiFailure);
  char lName[257];
  // The library call takes a non-const char pointer, hence the copy. A name longer than 256
  // characters is cut, and strncpy does not terminate a cut name, so the last byte is set by hand.
  std::strncpy(lName, acpName, sizeof lName - 1);
  lName[sizeof lName - 1] = 0;
  HBA_HANDLE lHandle = HBA_OpenAdapter(lName);
  if (lHandle == 0) VQIpcThrow<VQCHbaapiEx>(VQEC_HbaapiFailure, "HBA_OpenAdapter of '%s' failed", acpName);
  // The library hands out one handle per adapter; the same handle again
  // means two names reach one open adapter, whose handle must stay open.
  if (mOpenHandles.count(lHandle) != 0)
    VQIpcThrow<VQCHbaapiEx>(VQEC_HbaapiFailure, "HBA_OpenAdapter of '%s' gave handle %u, which is open already",
                            acpName, unsigned(lHandle));
  mOpenHandles.insert(lHandle);
  return lHandle;
}

// A handle that is not in the set is ignored, so closing twice does not reach the library a second
// time. HA_FreeLibrary relies on the erase to end its loop.
void VQCHbaapiAbs::HA_CloseAdapter(unsigned int aHandle) noexcept {
  std::set<unsigned int>::iterator lPosition = mOpenHandles.find(aHandle);
  if (lPosition == mOpenHandles.end()) return;
  mOpenHandles.erase(lPosition);
  HBA_CloseAdapter(aHandle);
}

void VQCHbaapiAbs::requireOpen(unsigned int aHandle, char const* acpMethod) const {
  if (!mLoaded || mOpenHandles.count(aHandle) == 0)
    VQIpcThrow<VQCHbaapiEx>(VQEC_HbaapiFailure, "%s: handle %u is not open", acpMethod, aHandle);
}

void VQCHbaapiAbs::HA_RefreshInformation(unsigned int aHandle) {
  requireOpen(aHandle, "HA_RefreshInformation");
  HBA_RefreshInformation(aHandle);
}

// The caller owns the returned structure and releases it with delete.
HBA_ADAPTERATTRIBUTES* VQCHbaapiAbs::HA_GetAdapterAttributes(unsigned int aHandle) {
  requireOpen(aHandle, "HA_GetAdapterAttributes");
  HBA_ADAPTERATTRIBUTES* lpAttributes = new (std::nothrow) HBA_ADAPTERATTRIBUTES();
  if (lpAttributes == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  HBA_STATUS lStatus = HBA_GetAdapterAttributes(aHandle, lpAttributes);
  if (lStatus != HBA_STATUS_OK) {
    delete lpAttributes;
    sFail("HBA_GetAdapterAttributes", lStatus);
  }
  return lpAttributes;
}

// Expects acpAttributes to describe the same adapter, as its NumberOfPorts sets how many ports are
// queried. The caller owns the array and releases it with delete[]; arCount is written only on
// success.
HBA_PORTATTRIBUTES* VQCHbaapiAbs::HA_GetAdapterPortAttributes(unsigned int aHandle,
                                                              HBA_ADAPTERATTRIBUTES const* acpAttributes,
                                                              unsigned int& arCount) {
  requireOpen(aHandle, "HA_GetAdapterPortAttributes");
  unsigned int lCount = acpAttributes->NumberOfPorts;
  // An adapter without ports still gets an array of one zeroed element, so the result is a real
  // array and arCount tells that none of it is filled.
  HBA_PORTATTRIBUTES* lpPorts = new (std::nothrow) HBA_PORTATTRIBUTES[lCount == 0 ? 1 : lCount]();
  if (lpPorts == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  for (unsigned int lIndex = 0; lIndex < lCount; ++lIndex) {
    HBA_STATUS lStatus = HBA_GetAdapterPortAttributes(aHandle, lIndex, &lpPorts[lIndex]);
    if (lStatus != HBA_STATUS_OK) {
      delete[] lpPorts;
      sFail("HBA_GetAdapterPortAttributes", lStatus);
    }
  }
  arCount = lCount;
  return lpPorts;
}

// The result comes from realloc, so it must be released with free or handed back as arPrevious in
// the next call. On failure arPrevious is 0 and its old buffer is gone.
HBA_FCPTARGETMAPPING* VQCHbaapiAbs::HA_GetFcpTargetMapping(unsigned int aHandle, HBA_FCPTARGETMAPPING*& arPrevious) {
  return sGrowingMapping(arPrevious, "HBA_GetFcpTargetMapping", [&](HBA_FCPTARGETMAPPING* apMapping) {
    // Checked inside the query so that a handle that is not open throws within the try block of
    // sGrowingMapping, which then frees the previous mapping.
    requireOpen(aHandle, "HA_GetFcpTargetMapping");
    return HBA_GetFcpTargetMapping(aHandle, apMapping);
  });
}

HBA_FCPTARGETMAPPINGV2* VQCHbaapiAbs::HA_GetFcpTargetMappingV2(unsigned int aHandle, HBA_WWN aPortWWN,
                                                               HBA_FCPTARGETMAPPINGV2*& arPrevious) {
  return sGrowingMapping(arPrevious, "HBA_GetFcpTargetMappingV2", [&](HBA_FCPTARGETMAPPINGV2* apMapping) {
    requireOpen(aHandle, "HA_GetFcpTargetMappingV2");
    return HBA_GetFcpTargetMappingV2(aHandle, aPortWWN, apMapping);
  });
}

// The version 2 call through each port of the adapter until one reaches the
// target; it tells how many bytes the target returned. Answers
// HBA_STATUS_ERROR_NOT_SUPPORTED when the vendor library lacks it.
HBA_STATUS VQCHbaapiAbs::reportLunsV2(unsigned int aHandle, HBA_WWN aPortWWN, unsigned char* apBuffer,
                                        unsigned int& arLength) {
  HBA_ADAPTERATTRIBUTES lAttributes;
  std::memset(&lAttributes, 0, sizeof lAttributes);
  HBA_STATUS lStatus = HBA_GetAdapterAttributes(aHandle, &lAttributes);
  if (lStatus != HBA_STATUS_OK) sFail("HBA_GetAdapterAttributes", lStatus);
  // This start value lets the loop begin and is also the answer for an adapter without ports. Only
  // this status moves on to the next port; success, a SCSI error or a missing version 2 call ends
  // the search.
  lStatus = HBA_STATUS_ERROR_ILLEGAL_WWN;
  for (unsigned int lPort = 0; lPort < lAttributes.NumberOfPorts && lStatus == HBA_STATUS_ERROR_ILLEGAL_WWN; ++lPort) {
    HBA_PORTATTRIBUTES lPortAttributes;
    std::memset(&lPortAttributes, 0, sizeof lPortAttributes);
    lStatus = HBA_GetAdapterPortAttributes(aHandle, lPort, &lPortAttributes);
    if (lStatus != HBA_STATUS_OK) sFail("HBA_GetAdapterPortAttributes", lStatus);
    // Set afresh for each port, because the call overwrites it with the number of bytes returned.
    HBA_UINT32 lSize = arLength;
    HBA_UINT8 lScsiStatus = 0;
    unsigned char lSense[96];
    HBA_UINT32 lSenseSize = sizeof lSense;
    lStatus = HBA_ScsiReportLUNsV2(aHandle, lPortAttributes.PortWWN, aPortWWN, apBuffer, &lSize, &lScsiStatus,
                                   lSense, &lSenseSize);
    // The call can succeed while the target itself reports an error, so a non-zero SCSI status is
    // turned into a failure.
    if (lStatus == HBA_STATUS_OK && lScsiStatus != 0) lStatus = HBA_STATUS_SCSI_CHECK_CONDITION;
    if (lStatus == HBA_STATUS_OK && lSize < arLength) arLength = lSize;
  }
  return lStatus;
}

// On entry *apLength is the size of the caller's buffer; on success it is the number of bytes that
// hold the answer, and it never grows. The buffer itself is not replaced.
void VQCHbaapiAbs::HA_SendReportLUNs(unsigned int aHandle, HBA_WWN aPortWWN, unsigned char** apBuffer,
                                     unsigned int* apLength) {
  requireOpen(aHandle, "HA_SendReportLUNs");
  std::memset(*apBuffer, 0, *apLength);
  HBA_STATUS lStatus = reportLunsV2(aHandle, aPortWWN, *apBuffer, *apLength);
  if (lStatus == HBA_STATUS_ERROR_NOT_SUPPORTED) {
    // The version 1 call fills the buffer without saying how much of it.
    unsigned char lSense[96];
    lStatus = HBA_SendReportLUNs(aHandle, aPortWWN, *apBuffer, *apLength, lSense, sizeof lSense);
  }
  if (lStatus != HBA_STATUS_OK) sFail("REPORT LUNS", lStatus);
  // Too short to hold the list length, so there is nothing to work out.
  if (*apLength < cReportLunsHeader) return;
  unsigned char const* lpBytes = *apBuffer;
  // First bytes 00 00 00 10 (hex) mean a list of 16 bytes, so the answer is 8 + 16 = 24 bytes. A
  // 4096-byte buffer is then reported as 24 bytes long.
  unsigned long lAnswer = cReportLunsHeader + ((unsigned long)lpBytes[0] << 24 | (unsigned long)lpBytes[1] << 16 |
                                               (unsigned long)lpBytes[2] << 8 | lpBytes[3]);
  // A target may announce a longer list than the buffer could take; the length then stays as it
  // was.
  if (lAnswer < *apLength) *apLength = static_cast<unsigned int>(lAnswer);
}
