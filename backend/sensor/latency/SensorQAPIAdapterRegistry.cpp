// Filing and finding the data-provider adapters.
#include "SensorQAPIAdapterRegistry.h"

#include <new>

#include "Log.h"

namespace {
// Files each adapter three ways: by message type, by capability and in one list of all adapters.
// add fills all three, and the getters look up one of them and throw VQCNotFoundEx when it has
// nothing to offer. No lock is taken here.
constexpr char const* cFile = "backend/sensor/latency/SensorQAPIAdapterRegistry";
// These are the only keys mCapabilityMap gets; a capability bit missing here is ignored by add and
// never found by hasCapable.
constexpr uint32_t cCapabilities[] = {VQQC_SetLatencyParams,      VQQC_SetScopeParams, VQQC_StopLatencyCollection,
                                      VQQC_StopScopeCollection, VQQC_GetLatencyData, VQQC_GetScopeData};

VQCPointer<VQCSensorQapiAdapterList> newList() {
  return VQCPointer<VQCSensorQapiAdapterList>(new (std::nothrow) VQCSensorQapiAdapterList());
}
}  // namespace

VQCSensorQAPIAdapterRegistry::VQCSensorQAPIAdapterRegistry() : mTypeMap(), mCapabilityMap(), mAdapters() {
  VQ_TRACE("VQCSensorQAPIAdapterRegistry", cFile, "Going to initialize the Capability Map");
  // Every capability has a list from the start, so add only appends and an empty list means that
  // no adapter has it.
  for (uint32_t lCapability : cCapabilities) mCapabilityMap.insert(lCapability, newList());
}

void VQCSensorQAPIAdapterRegistry::add(uint32_t aType,
                                       VQCPointer<VQCSensorQuillonApiInterface> const& arQapiAdapterHandle) {
  VQ_ASSERT(arQapiAdapterHandle != 0, "arQapiAdapterHandle != __null", "add", cFile);
  VQ_LOG(VQLL_Trace, "-T-", "add", cFile, "QAPI Adapter add request for message type : %u", aType);
  VQ_TRACE("add", cFile, "Going to update the MessageType-QAPIAdapter Map");
  if (mTypeMap.hasKey(aType)) {
    VQ_LOG(VQLL_Trace, "-T-", "add", cFile, "Message type: '%u' found in the registry", aType);
    VQCPointer<VQCSensorQapiAdapterList>& lrList = mTypeMap.get(aType);
    // The same adapter may serve several message types, but only once each. The throw comes before
    // anything is changed.
    if (lrList->hasElement(arQapiAdapterHandle)) {
      VQ_LOG(VQLL_Error, "-E-", "add", cFile, "Given handle is already registered for message type: %u", aType);
      throw VQCExistsEx("The QAPI Adapter already registered", VQEC_Exists);
    }
    VQ_LOG(VQLL_Trace, "-T-", "add", cFile, "Going to insert a QAPI handle for message type: %u", aType);
    lrList->push_back(arQapiAdapterHandle);
  } else {
    VQ_LOG(VQLL_Trace, "-T-", "add", cFile, "Message type : '%u' not present in map. Going to add a new entry", aType);
    VQCPointer<VQCSensorQapiAdapterList> lList = newList();
    lList->push_back(arQapiAdapterHandle);
    // A type enters the map together with its first adapter, so its list is not empty; getUnique
    // relies on this when it calls front.
    mTypeMap.insert(aType, lList);
  }

  VQ_TRACE("add", cFile, "Going to update the Capability-QAPIAdapter Map");
  uint32_t lCapabilities = 0;
  arQapiAdapterHandle->getQapiCapabilities(lCapabilities);
  for (ListMap::iterator lIt = mCapabilityMap.begin(); lIt != mCapabilityMap.end(); ++lIt) {
    // The adapter reports its capabilities as one mask and joins the list of each key that shares
    // a bit with it: a mask of VQQC_GetLatencyData | VQQC_GetScopeData puts it in those two lists.
    if ((lCapabilities & lIt->first) == 0) continue;
    // An adapter added earlier for another type is already here; a second entry would make callers
    // that walk the list call it twice.
    if (!lIt->second->hasElement(arQapiAdapterHandle)) lIt->second->push_back(arQapiAdapterHandle);
  }

  VQ_TRACE("add", cFile, "Going to update the QAPI Adapter handle list");
  if (!mAdapters.hasElement(arQapiAdapterHandle)) mAdapters.push_back(arQapiAdapterHandle);
}

void VQCSensorQAPIAdapterRegistry::get(uint32_t aType, VQCPointer<VQCSensorQapiAdapterList>& arList) {
  if (!mTypeMap.hasKey(aType)) {
    VQ_LOG(VQLL_Trace, "-T-", "get", cFile, "Message type: '%u' not found in map", aType);
    throw VQCNotFoundEx("No QAPI Adapter for Message Type", VQEC_NotFound);
  }
  arList = mTypeMap.get(aType);
}

void VQCSensorQAPIAdapterRegistry::getUnique(uint32_t aType, VQCPointer<VQCSensorQuillonApiInterface>& arAdapter) {
  VQCPointer<VQCSensorQapiAdapterList> lList;
  get(aType, lList);
  // Two or more adapters are an error of their own, VQCInvalidEx, while a type with none has
  // already left through get with VQCNotFoundEx.
  if (lList->size() > 1) throw VQCInvalidEx("Multiple Adapters exist for Message Type", VQEC_Invalid);
  arAdapter = lList->front();
}

void VQCSensorQAPIAdapterRegistry::getAll(VQCSensorQapiAdapterList& arList) {
  if (mAdapters.isEmpty()) throw VQCNotFoundEx("No QAPI Adapters", VQEC_NotFound);
  arList = mAdapters;
}

void VQCSensorQAPIAdapterRegistry::getAllCapable(uint32_t aCapability, VQCPointer<VQCSensorQapiAdapterList>& arList) {
  // Testing with hasCapable first makes an unknown capability and a known one without adapters
  // fail alike, so a list handed out here has at least one entry.
  if (!hasCapable(aCapability)) throw VQCNotFoundEx("No QAPI Adapter for Capability", VQEC_NotFound);
  arList = mCapabilityMap.get(aCapability);
}

bool VQCSensorQAPIAdapterRegistry::has(uint32_t aType) { return mTypeMap.hasKey(aType); }

bool VQCSensorQAPIAdapterRegistry::hasCapable(uint32_t aCapability) {
  ListMap::iterator lIt = mCapabilityMap.find(aCapability);
  if (lIt == mCapabilityMap.end() || lIt->second->isEmpty()) return false;
  VQ_LOG(VQLL_Trace, "-T-", "hasCapable", cFile, "A QAPI handle was found for capability: %u", aCapability);
  return true;
}

// Counts types, not adapters: one adapter added for three types gives 3, three adapters added for
// one type give 1.
void VQCSensorQAPIAdapterRegistry::getNumberOfMessageTypes(uint32_t& arCount) { arCount = mTypeMap.size(); }
