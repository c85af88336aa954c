// The FC vendor-API adapter: scope operations forwarded to the scope-agent
// interface; latency operations refused.
#include "SensorFcVqApiQAPIAdapter.h"

#include "Exceptions.h"
#include "Log.h"
#include "NapTypes.h"
#include "SensorQAPIAdapterRegistry.h"
#include "SensorSystem.h"

namespace {
// Passes scope requests on to the scope provider held by the system and refuses the three latency
// operations with a not-supported exception. registerQAPI enters the adapter in the system's
// registry under the scope request type. Each scope operation goes through scopeProvider first,
// which throws when there is no provider, so no call is made on an empty pointer. The adapter
// keeps no results itself: scope data is filed in the system's I/O tree.
char const* const cFile = "backend/sensor/features/SensorFcVqApiQAPIAdapter";
}  // namespace

void VQCSensorFcVqApiQAPIAdapter::registerQAPI() {
  VQ_TRACE("registerQAPI", cFile, "Entered");
  // From here on the registry's lists own the adapter.
  VQCPointer<VQCSensorQuillonApiInterface> lSelf(this, VQPST_Individual, VQPAT_New);
  mpSystem->getQAPIAdapterRegistry()->add(VQRT_SetScopeParams, lSelf);
  VQ_TRACE("registerQAPI", cFile, "Left");
}

// Returns a copy of the pointer, so the caller holds the provider while its call runs.
VQCPointer<VQCSensorScopeProvider> VQCSensorFcVqApiQAPIAdapter::scopeProvider() const {
  // Copying an empty pointer is a fatal assertion: test it first.
  VQCPointer<VQCSensorScopeProvider> const& lrProvider = mpSystem->getScopeProvider();
  if (!(lrProvider != 0)) throw VQCNotFoundEx("No scope provider: the scope agent is not reachable", VQEC_NotFound);
  return lrProvider;
}

void VQCSensorFcVqApiQAPIAdapter::setLatencyParams(uint8_t, uint32_t, uint32_t) {
  VQ_TRACE("setLatencyParams", cFile, "Entered");
  throw VQCNotSupportedEx("setLatencyParams redo is not supported.", VQEC_NotSupported);
}

void VQCSensorFcVqApiQAPIAdapter::setScopeParams(uint32_t aLimit) {
  VQ_TRACE("setScopeParams", cFile, "Entered");
  scopeProvider()->startScope(aLimit);
  VQ_TRACE("setScopeParams", cFile, "Left");
}

void VQCSensorFcVqApiQAPIAdapter::getLatencyData(uint32_t) {
  VQ_TRACE("getLatencyData", cFile, "Entered");
  throw VQCNotSupportedEx("getLatencyData operation is not supported.", VQEC_NotSupported);
}

void VQCSensorFcVqApiQAPIAdapter::getScopeData(uint32_t aCollectionTime) {
  VQ_TRACE("getScopeData", cFile, "Entered");
  VQCPointer<VQCSensorScopeProvider> lProvider = scopeProvider();
  // The provider is looked up first, so when both are missing the error names the provider.
  // Without a tree the provider is not asked for data, as there would be no place to file it.
  VQCPointer<VQCSensorIoTree> const& lrTree = mpSystem->getIoTree();
  if (!(lrTree != 0)) throw VQCNotFoundEx("No I/O tree to file scope data in", VQEC_NotFound);
  lProvider->getScopeData(lrTree, aCollectionTime);
  VQ_TRACE("getScopeData", cFile, "Left");
}

void VQCSensorFcVqApiQAPIAdapter::stopLatencyCollection() {
  VQ_TRACE("stopLatencyCollection", cFile, "Entered");
  VQ_TRACE("stopLatencyCollection", cFile, "Left");
  VQ_TRACE("stopLatencyCollection", cFile, "This QAPI Adapter doesn't support Latency");
  throw VQCNotSupportedEx("stopLatencyCollection not supported.", VQEC_NotSupported);
}

void VQCSensorFcVqApiQAPIAdapter::stopScopeCollection() {
  VQ_TRACE("stopScopeCollection", cFile, "Entered");
  scopeProvider()->stop();
  VQ_TRACE("stopScopeCollection", cFile, "Left");
}
