// The tree builder's gathering side: the vendor library probe, the HBA API
// adapters with their attributes, target mappings and REPORT LUNS answers,
// and their release.
#include "SensorIoTreeBuilder.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Log.h"

namespace {

char const* const cFile = "backend/sensor/SensorIoTreeBuilder";
// The HBA API's adapter name size.
constexpr unsigned int cAdapterNameSize = 256;
// An empty mapping: the 8-byte header and room for one entry.
constexpr size_t cEmptyMappingSize = 312;

// Takes a share of the source when it holds an object.
template <class T>
void sShare(VQCPointer<T>& arTarget, VQCPointer<T> const& acrSource) {
  if (acrSource != 0) arTarget = acrSource;
}

}  // namespace

VQCSensorIoTreeBuilder::VQCSensorIoTreeBuilder(VQCSensorTopologyHost* apSystem,
                                               VQCPointer<VQCSensorDataController> const& acrController,
                                               VQCPointer<VQCSensorIoTree> const& acrTree,
                                               VQCPointer<VQCSensorIoTreeDelta> const& acrDelta,
                                               VQSSensorDiscoveryParts const& acrParts)
    : mSystem(apSystem),
      mDataController(acrController),
      mTree(acrTree),
      mTreeDelta(acrDelta),
      mHbaapi(new (std::nothrow) VQCHbaapiAbs, VQPST_Individual, VQPAT_New),
      mLibzel(),
      mProcessedLibzel(false),
      mAdaptersListed(false),
      mTreeBuilt(false),
      mLunIdentifier(acrParts.mScsiIoHandler, acrParts.mScsiInquiry) {
  // Without a vendor library mLibzel stays null, and doLibzel treats that like a library that
  // cannot be loaded.
  sShare(mLibzel, acrParts.mLibzel);
}

VQCSensorIoTreeBuilder::~VQCSensorIoTreeBuilder() {
  // closeHbaapi leaves mAdapterHandles filled, which the loop after it needs to find the mappings.
  // Those are plain heap blocks, so they can be freed after the library is gone.
  closeHbaapi();
  for (unsigned int lHandle : mAdapterHandles) __deleteTargetMappings(lHandle);
}

VQCString VQCSensorIoTreeBuilder::ConvertInt2String(unsigned int acValue) {
  // The largest 32-bit value, 4294967295, takes ten digits and a terminator, so 16 bytes are
  // enough.
  char lText[16];
  std::snprintf(lText, sizeof lText, "%u", acValue);
  return VQCString(lText);
}

// Shared lookup behind the two public forms: null means that the id is unknown, which
// getOldUniqueLunId turns into an exception and findOldUniqueLunId into false. The result points
// into mLunIdMap and is not a copy.
VQCString const* VQCSensorIoTreeBuilder::__oldUniqueLunId(VQCString const& acrLunId) const {
  VQCMap<VQCString, VQCString>::const_iterator lIt = mLunIdMap.find(acrLunId);
  return lIt == mLunIdMap.end() ? 0 : &lIt->second;
}

VQCString const& VQCSensorIoTreeBuilder::getOldUniqueLunId(VQCString const& acrLunId) const {
  VQCString const* lpOldId = __oldUniqueLunId(acrLunId);
  if (lpOldId == 0) throw VQCNotFoundEx("No Old UniqueLunid for the Luid", VQEC_NotFound);
  return *lpOldId;
}

bool VQCSensorIoTreeBuilder::findOldUniqueLunId(VQCString const& acrLunId, VQCString& arOldId) const {
  VQCString const* lpOldId = __oldUniqueLunId(acrLunId);
  // On a miss arOldId keeps the value the caller gave it.
  if (lpOldId == 0) return false;
  arOldId = *lpOldId;
  return true;
}

void VQCSensorIoTreeBuilder::gatherSanInfo() {
  VQ_TRACE("gatherSanInfo", cFile, "Entered");
  // The vendor probe runs until it has completed once, while the HBA API part runs on every call.
  // An exception out of doLibzel leaves the flag false, so the next call probes again.
  if (!mProcessedLibzel) doLibzel();
  doHbaapi();
  VQ_TRACE("gatherSanInfo", cFile, "Left");
}

void VQCSensorIoTreeBuilder::clearSanInfo() {
  VQ_TRACE("clearSanInfo", cFile, "Entered");
  // The map holds raw pointers, so the buffers are freed one by one before the map is cleared. The
  // adapters stay open and their attributes stay stored, because a later refresh works on the same
  // handles.
  for (unsigned int lHandle : mAdapterHandles) __deleteTargetMappings(lHandle);
  mTargetMappingsV1.clear();
  // The walk ignores a device that is listed here, so without this the next walk would take each
  // device for a repeat and never reach its path.
  mProcessedDevices.clear();
  VQ_TRACE("clearSanInfo", cFile, "Left");
}

void VQCSensorIoTreeBuilder::doLibzel() {
  VQ_TRACE("doLibzel", cFile, "Entered");
  VQ_ASSERT(false == this->mProcessedLibzel, "false == this->mProcessedLibzel", "doLibzel", cFile);
  try {
    // Throwing here sends a missing library object through the same handler as a library that
    // LIBZEL_LoadLibrary does not find; both end with the two host flags false and the probe
    // marked as done.
    if (mLibzel == 0) throw VQCNotFoundEx("No vendor library", VQEC_NotFound);
    mLibzel->LIBZEL_LoadLibrary();
  } catch (VQCNotFoundEx const&) {
    VQ_LOG(VQLL_Notice, "-N-", "doLibzel", cFile, "No Libzel Found or Disabled...");
    mSystem->setQuvFcSupported(false);
    mSystem->setQuvAdapters(false);
    mProcessedLibzel = true;
    VQ_TRACE("doLibzel", cFile, "Left");
    return;
  }
  mLibzel->LIBZEL_Init();
  if (mLibzel->LIBZEL_GetNumberOfAdapters() == 0) {
    mSystem->setQuvFcSupported(false);
    mSystem->setQuvAdapters(false);
  } else {
    // The two flags are independent: adapters may be present, which sets the FC flag, while the
    // library reports no VQAPI support.
    mSystem->setQuvAdapters(mLibzel->LIBZEL_IsVqapiSupported());
    mSystem->setQuvFcSupported(true);
  }
  mLibzel->LIBZEL_Close();
  mLibzel->LIBZEL_FreeLibrary();
  mProcessedLibzel = true;
  VQ_TRACE("doLibzel", cFile, "Left");
}

void VQCSensorIoTreeBuilder::doHbaapi() {
  VQ_TRACE("doHbaapi", cFile, "Entered");
  // The first run is the one until the adapters have been listed, whatever
  // the tree holds: a tree without adapters must not make a refresh open
  // the adapters a second time.
  bool const lFirstRun = !mAdaptersListed;
  // The library is loaded on the first run only. If that run ends in __noAdapters, the library is
  // freed again and mAdaptersListed stays false, so the next call starts over with a matching
  // load.
  if (lFirstRun) mHbaapi->HA_LoadLibrary();
  __gatherHbaapiInfo(lFirstRun);
  // This is reached only when gathering did not throw; setting it earlier would turn a failed
  // first run into a refresh over an empty handle list.
  mAdaptersListed = true;
  VQ_TRACE("doHbaapi", cFile, "Left");
}

// Does not return: it logs, frees the library that doHbaapi loaded and throws. The callers rely on
// this and continue without a return of their own.
void VQCSensorIoTreeBuilder::__noAdapters(char const* acpLogText, char const* acpExceptionText) {
  VQ_LOG(VQLL_Error, "-E-", "__gatherHbaapiInfo", cFile, "%s", acpLogText);
  mHbaapi->HA_FreeLibrary();
  throw VQCExitConditionEx(acpExceptionText, VQEC_ExitCondition);
}

void VQCSensorIoTreeBuilder::__gatherHbaapiInfo(bool aFirstRun) {
  VQ_TRACE("__gatherHbaapiInfo", cFile, "Entered");
  if (!aFirstRun) {
    // A refresh covers the handles stored by the first run. An adapter that failed to open then is
    // not tried again here.
    for (unsigned int lHandle : mAdapterHandles) {
      mHbaapi->HA_RefreshInformation(lHandle);
      __updateAdapterTree(lHandle);
    }
    VQ_TRACE("__gatherHbaapiInfo", cFile, "Left");
    return;
  }
  unsigned int const lCount = mHbaapi->HA_GetNumberOfAdapters();
  if (lCount == 0) __noAdapters("The system does not have any adapters", "No Adapters... Sensor would terminate");
  VQCVector<VQCString> lNames(lCount);
  mHbaapi->HA_GetAdapterNames(lCount, lNames);
  VQ_LOG(VQLL_Trace, "-T-", "__gatherHbaapiInfo", cFile, "Number of adapters: %u", lCount);
  // Failures of single adapters are handled inside this call; only an empty handle list afterwards
  // ends the run.
  __openAdapters(lNames, lCount);
  if (mAdapterHandles.isEmpty())
    __noAdapters("The system does not have any properly working adapter",
                 "No properly working Adapters... Sensor would terminate");
  VQ_TRACE("__gatherHbaapiInfo", cFile, "Left");
}

void VQCSensorIoTreeBuilder::__openAdapters(VQCVector<VQCString>& arNames, unsigned int acCount) {
  for (unsigned int lIndex = 0; lIndex < acCount; ++lIndex) {
    char lName[cAdapterNameSize];
    // The name is copied into a fixed buffer; one of 256 characters or more is cut to 255 plus the
    // terminator.
    std::snprintf(lName, sizeof lName, "%s", arNames[lIndex].get());
    VQ_LOG(VQLL_Info, "-I-", "__gatherHbaapiInfo", cFile, "Going to open Adapter #%u - '%s'", lIndex, lName);
    unsigned int lHandle = 0;
    try {
      lHandle = mHbaapi->HA_OpenAdapter(lName);
    } catch (VQCHbaapiEx const& lEx) {
      // One bad adapter must not stop the others, so the loop goes on with the next name. There is
      // no handle to close at this point.
      VQ_LOG(VQLL_Error, "-E-", "__gatherHbaapiInfo", cFile,
             "Failed to open adapter #%d name - '%s'! Skip it! Catched exception is '%s'", static_cast<int>(lIndex),
             lName, lEx.what());
      continue;
    }
    VQ_ASSERT(0 != lHandle, "0 != lHandle", "__gatherHbaapiInfo", cFile);
    try {
      __buildAdapterTree(lHandle);
    } catch (VQCHbaapiEx const& lEx) {
      VQ_LOG(VQLL_Error, "-E-", "__gatherHbaapiInfo", cFile,
             "Failed to build tree for adapter #%d name - '%s'! Close & skip it! Catched exception is '%s'",
             static_cast<int>(lIndex), lName, lEx.what());
      // __buildAdapterTree has not stored the handle when it throws this exception, so closing it
      // here leaves no closed handle in mAdapterHandles.
      mHbaapi->HA_CloseAdapter(lHandle);
    }
  }
}

void VQCSensorIoTreeBuilder::__buildAdapterTree(unsigned int aHandle) {
  HBA_ADAPTERATTRIBUTES* lpAttributes = __buildAdapterAttributes(aHandle);
  try {
    __buildPortAttributes(aHandle, lpAttributes);
  } catch (VQCHbaapiEx const&) {
    // The attributes are already in the map, and closeHbaapi visits only stored handles before it
    // clears the map, so they would never be deleted if they stayed behind.
    __deleteAdapterAttributes(aHandle);
    throw;
  }
  VQ_TRACE("__buildAdapterTree", cFile, "Storing Adapter Handle");
  // The handle is stored once both attribute sets exist, because every later loop over
  // mAdapterHandles expects them. It comes before the target mappings, whose wrapper failures are
  // caught inside __buildTargetMappingsV1 and so cannot lead to a close of a stored handle.
  mAdapterHandles.push_back(aHandle);
  __buildTargetMappingsV1(aHandle);
}

HBA_ADAPTERATTRIBUTES* VQCSensorIoTreeBuilder::__buildAdapterAttributes(unsigned int aHandle) {
  VQ_TRACE("__buildAdapterAttributes", cFile, "Going to get Adapter Attributes");
  // The wrapper refuses a handle that is open already, so a repeated handle
  // normally ends at the open; the map check stays as the last guard.
  if (mAdapterAttrs.hasKey(aHandle)) {
    VQ_LOG(VQLL_Error, "-E-", "__buildAdapterAttributes", cFile,
           "Duplicated adapter handle detected! HBAPI ERROR! Maybe duplicated adapter names? ");
    throw VQCHbaapiEx("Duplicated adapter handle detected!", VQEC_HbaapiFailure);
  }
  HBA_ADAPTERATTRIBUTES* lpAdapterAttributes = mHbaapi->HA_GetAdapterAttributes(aHandle);
  VQ_ASSERT(__null != lpAdapterAttributes, "__null != lpAdapterAttributes", "__buildAdapterAttributes", cFile);
  VQ_TRACE("__buildAdapterAttributes", cFile, "Storing Adapter Attributes");
  // From here the map owns the object, and __deleteAdapterAttributes releases it with plain
  // delete. The returned pointer is only borrowed.
  mAdapterAttrs.insert(aHandle, lpAdapterAttributes);
  return lpAdapterAttributes;
}

void VQCSensorIoTreeBuilder::__buildPortAttributes(unsigned int aHandle, HBA_ADAPTERATTRIBUTES* apAttributes) {
  VQ_TRACE("__buildPortAttributes", cFile, "Going to get adapter ports");
  unsigned int lCount = 0;
  HBA_PORTATTRIBUTES* lpPorts = mHbaapi->HA_GetAdapterPortAttributes(aHandle, apAttributes, lCount);
  VQ_TRACE("__buildPortAttributes", cFile, "Storing Port Attributes");
  try {
    // The map takes the array over, and __deletePortAttributes releases it with delete[]. If the
    // insert throws, nobody else knows the array, so it is deleted here.
    mPortAttrs.insert(aHandle, lpPorts);
  } catch (...) {
    delete[] lpPorts;
    throw;
  }
}

void VQCSensorIoTreeBuilder::__buildTargetMappingsV1(unsigned int aHandle) {
  VQ_LOG(VQLL_Trace, "-T-", "__buildTargetMappingsV1", cFile, "Going to get target mappings, handle - %u", aHandle);
  HBA_ADAPTERATTRIBUTES const* lpAttributes = mAdapterAttrs.get(aHandle);
  HBA_FCPTARGETMAPPING* lpPrevious = 0;
  VQCMap<unsigned int, HBA_FCPTARGETMAPPING*>::iterator lStored = mTargetMappingsV1.find(aHandle);
  if (lStored != mTargetMappingsV1.end()) {
    // The wrapper takes the previous buffer over (and frees or reuses it).
    lpPrevious = lStored->second;
    // The entry goes before the call, so that the map never holds a pointer to a buffer the
    // wrapper has freed, even when the call throws.
    mTargetMappingsV1.erase(aHandle);
  }
  HBA_FCPTARGETMAPPING* lpMapping = 0;
  try {
    lpMapping = mHbaapi->HA_GetFcpTargetMapping(aHandle, lpPrevious);
  } catch (VQCHbaapiEx const&) {
    // A zeroed block reads as a mapping with no entries. buildHbaapiTree skips an adapter that has
    // no mapping at all; with this one its ports still become adapter and initiator nodes. It
    // comes from calloc because __deleteTargetMappings uses free.
    lpMapping = static_cast<HBA_FCPTARGETMAPPING*>(std::calloc(1, cEmptyMappingSize));
    if (lpMapping == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  }
  VQ_LOG(VQLL_Trace, "-T-", "__buildTargetMappingsV1", cFile, "Storing Target Mappings - NumberOfEntries = %u",
         static_cast<unsigned int>(lpMapping->NumberOfEntries));
  // This must precede the port mappings: __deleteTargetMappings returns early when the adapter has
  // no entry here and would then not reach them.
  mTargetMappingsV1.set(aHandle, lpMapping);
  __buildPortTargetMappings(aHandle);
  for (HBA_UINT32 lIndex = 0; lIndex < lpMapping->NumberOfEntries; ++lIndex) {
    try {
      // A failed exchange is ignored on purpose: without a stored answer the walk does not filter
      // the LUNs of that target port, so its entries still count.
      VQSendReportLuns(*mHbaapi, aHandle, lpAttributes->NodeWWN, lpMapping->entry[lIndex].FcpId.PortWWN, mLunMappings);
    } catch (VQCHbaapiEx const&) {
    }
  }
}

// On an adapter with several ports the adapter's mapping does not say which
// port sees an entry, so every port would walk every entry and the first
// port would claim every device. Each port's own mapping (version 2) keeps
// each path on the port it runs through.
void VQCSensorIoTreeBuilder::__buildPortTargetMappings(unsigned int aHandle) {
  // Old port mappings are freed first, since the assignment at the end of the loop would overwrite
  // their pointers without freeing them.
  __deletePortTargetMappings(aHandle);
  HBA_ADAPTERATTRIBUTES const* lpAttributes = mAdapterAttrs.get(aHandle);
  HBA_PORTATTRIBUTES const* lpPorts = mPortAttrs.get(aHandle);
  // With a single port the adapter's mapping is already that port's, and __portMapping falls back
  // to it.
  if (lpAttributes->NumberOfPorts < 2) return;
  for (HBA_UINT32 lPort = 0; lPort < lpAttributes->NumberOfPorts; ++lPort) {
    HBA_FCPTARGETMAPPINGV2* lpPrevious = 0;
    HBA_FCPTARGETMAPPINGV2* lpPortMapping = 0;
    try {
      lpPortMapping = mHbaapi->HA_GetFcpTargetMappingV2(aHandle, lpPorts[lPort].PortWWN, lpPrevious);
    } catch (VQCHbaapiEx const& lEx) {
      VQ_LOG(VQLL_Info, "-I-", "__buildTargetMappingsV1", cFile,
             "No target mapping of port %u (%s); every port walks the adapter's", static_cast<unsigned int>(lPort),
             lEx.what());
      // It is all or nothing: if one port used the adapter's mapping while the others kept their
      // own, that port could claim devices that belong to them.
      __deletePortTargetMappings(aHandle);
      return;
    }
    HBA_UINT32 const lCount = lpPortMapping->NumberOfEntries;
    // The entries follow the fixed part of the struct, so the size is the offset of the first
    // entry plus the entries themselves. Counts of 0 and 1 both reserve one entry, a count of 3
    // reserves three.
    size_t const lSize = offsetof(HBA_FCPTARGETMAPPING, entry) + (lCount ? lCount : 1) * sizeof(HBA_FCPSCSIENTRY);
    HBA_FCPTARGETMAPPING* lpMapping = static_cast<HBA_FCPTARGETMAPPING*>(std::calloc(1, lSize));
    if (lpMapping == 0) {
      std::free(lpPortMapping);
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
    lpMapping->NumberOfEntries = lCount;
    for (HBA_UINT32 lIndex = 0; lIndex < lCount; ++lIndex) {
      // Copying the two common members into the version 1 layout lets the walk read port and
      // adapter mappings through the same type.
      lpMapping->entry[lIndex].ScsiId = lpPortMapping->entry[lIndex].ScsiId;
      lpMapping->entry[lIndex].FcpId = lpPortMapping->entry[lIndex].FcpId;
    }
    std::free(lpPortMapping);
    mPortTargetMappings[std::make_pair(aHandle, static_cast<unsigned int>(lPort))] = lpMapping;
  }
}

HBA_FCPTARGETMAPPING const* VQCSensorIoTreeBuilder::__portMapping(unsigned int aHandle, unsigned int aPort,
                                                                  HBA_FCPTARGETMAPPING const* apAdapterMapping) const {
  std::map<std::pair<unsigned int, unsigned int>, HBA_FCPTARGETMAPPING*>::const_iterator lIt =
      mPortTargetMappings.find(std::make_pair(aHandle, aPort));
  // The fallback covers single-port adapters and those whose port query failed. The result stays
  // owned by the builder.
  return lIt == mPortTargetMappings.end() ? apAdapterMapping : lIt->second;
}

void VQCSensorIoTreeBuilder::__deletePortTargetMappings(unsigned int aHandle) noexcept {
  // Keys sort by handle and then by port, so the mappings of one adapter are neighbours. For
  // handle 3 the search starts at (3, 0), passes (3, 1) and stops at (4, 0).
  std::map<std::pair<unsigned int, unsigned int>, HBA_FCPTARGETMAPPING*>::iterator lIt =
      mPortTargetMappings.lower_bound(std::make_pair(aHandle, 0u));
  while (lIt != mPortTargetMappings.end() && lIt->first.first == aHandle) {
    std::free(lIt->second);
    // Erasing invalidates the iterator, so the loop continues with the one that erase returns.
    lIt = mPortTargetMappings.erase(lIt);
  }
}

void VQCSensorIoTreeBuilder::closeHbaapi() noexcept {
  // The attribute maps hold raw pointers; the objects must be deleted here, before the maps are
  // cleared below. The target mappings are not touched.
  for (unsigned int lHandle : mAdapterHandles) {
    __deletePortAttributes(lHandle);
    __deleteAdapterAttributes(lHandle);
    mHbaapi->HA_CloseAdapter(lHandle);
  }
  mPortAttrs.clear();
  mAdapterAttrs.clear();
  VQ_TRACE("closeHbaapi", cFile, "Going to free library");
  try {
    // The method is noexcept and runs from the destructor, so an exception leaving it would end
    // the process; this one is logged and dropped.
    mHbaapi->HA_FreeLibrary();
  } catch (VQCException const& lEx) {
    VQ_LOG(VQLL_Error, "-E-", "closeHbaapi", cFile, "Ignoring exceptions while destructing: %s", lEx.what());
  }
}

void VQCSensorIoTreeBuilder::__deleteAdapterAttributes(unsigned int aHandle) noexcept {
  VQ_TRACE("__deleteAdapterAttributes", cFile, "Finding and deleting adapter attributes...");
  VQCMap<unsigned int, HBA_ADAPTERATTRIBUTES*>::iterator lIt = mAdapterAttrs.find(aHandle);
  if (lIt == mAdapterAttrs.end()) return;
  delete lIt->second;
  mAdapterAttrs.remove(lIt);
}

void VQCSensorIoTreeBuilder::__deletePortAttributes(unsigned int aHandle) noexcept {
  VQ_TRACE("__deletePortAttributes", cFile, "Finding and delete port attributes...");
  VQCMap<unsigned int, HBA_PORTATTRIBUTES*>::iterator lIt = mPortAttrs.find(aHandle);
  if (lIt == mPortAttrs.end()) return;
  VQ_TRACE("__deletePortAttributes", cFile, "Deleting port attributes...");
  delete[] lIt->second;
  mPortAttrs.remove(lIt);
}

void VQCSensorIoTreeBuilder::__deleteTargetMappings(unsigned int aHandle) noexcept {
  VQ_TRACE("__deleteTargetMappings", cFile, "Finding and deleting target mappings...");
  VQCMap<unsigned int, HBA_FCPTARGETMAPPING*>::iterator lIt = mTargetMappingsV1.find(aHandle);
  if (lIt == mTargetMappingsV1.end()) return;
  // Mappings come from the malloc family and need free, unlike the attributes, which are released
  // with delete and delete[].
  std::free(lIt->second);
  mTargetMappingsV1.remove(lIt);
  __deletePortTargetMappings(aHandle);
}
