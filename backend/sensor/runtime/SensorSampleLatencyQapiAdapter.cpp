// The sample-latency adapter: latency programming, collection and stop
// forwarded to the sample-latency poller.
#include "SensorSampleLatencyQapiAdapter.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "SensorSystem.h"

namespace {
char const* const cFile = "backend/sensor/runtime/SensorSampleLatencyQapiAdapter";
}

void VQCSensorSampleLatencyQapiAdapter::registerQAPI() {
  VQ_TRACE("registerQAPI", cFile, "Entered");
  // The pointer takes ownership of this object, so the adapter must have been made with new and
  // must not be deleted by its creator after this call. The registry has to exist already;
  // initQAPIAdapters creates it first.
  VQCPointer<VQCSensorQuillonApiInterface> lSelf(this, VQPST_Individual, VQPAT_New);
  mpSystem->getQAPIAdapterRegistry()->add(VQRT_SetLatencyParams, lSelf);
  VQ_TRACE("registerQAPI", cFile, "Left");
}

void VQCSensorSampleLatencyQapiAdapter::setLatencyParams(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) {
  VQ_TRACE("setLatencyParams", cFile, "Entered");
  VQ_LOG(VQLL_Notice, "-N-", "setLatencyParams", cFile, "Setting Latency Params: SearchType: %u, Base: %u, Step: %u",
         static_cast<unsigned int>(aSearchType), aBase, aStep);
  // The provider is the sample-latency poller's slot in the thread table, looked up afresh here
  // rather than through mProvider.
  mpSystem->getSampleLatencyProvider()->setBuckets(aSearchType, aBase, aStep);
  VQ_TRACE("setLatencyParams", cFile, "Left");
}

void VQCSensorSampleLatencyQapiAdapter::setScopeParams(uint32_t aLimit) {
  VQ_TRACE("setScopeParams", cFile, "Entered");
  // Scope requests belong to another adapter, so a caller that sends one here gets an exception
  // instead of a silent no-op.
  throw VQCNotSupportedEx("Sample Latency Qapi Adapter does not deal with Scope", VQEC_NotSupported);
}

void VQCSensorSampleLatencyQapiAdapter::getLatencyData(uint32_t aCollectionTime) {
  VQ_TRACE("getLatencyData", cFile, "Entered");
  // Looked up on first use and then kept, because the adapter is built in initQAPIAdapters, before
  // initThreadComponents has created the poller.
  if (!(mProvider != 0)) mProvider = mpSystem->getSampleLatencyProvider();
  VQCPointer<VQCSensorIoTree> const& lrTree = mpSystem->getIoTree();
  // Without an I/O tree there is nothing to collect for, and the call returns without an error.
  if (lrTree != 0) mProvider->getLatencyData(lrTree, aCollectionTime);
  VQ_TRACE("getLatencyData", cFile, "Left");
}

void VQCSensorSampleLatencyQapiAdapter::getScopeData(uint32_t aCollectionTime) {
  VQ_TRACE("getScopeData", cFile, "Entered");
  throw VQCNotSupportedEx("Sample Qapi Adapter does not deal with Scope", VQEC_NotSupported);
}

// Unlike getLatencyData, this must also work during a shutdown after a partial start. A slot with
// index n exists once the count is at least n + 1, hence the strict comparison, which keeps the
// assertion in getSampleLatencyProvider from being reached.
void VQCSensorSampleLatencyQapiAdapter::stopLatencyCollection() {
  VQ_TRACE("stopLatencyCollection", cFile, "Entered");
  // A start that failed before the poller existed has nothing to stop.
  if (mpSystem->numberOfThreadComponents() > VQSTN_SampleLatencyPoller) mpSystem->getSampleLatencyProvider()->stop();
  VQ_TRACE("stopLatencyCollection", cFile, "Left");
}

void VQCSensorSampleLatencyQapiAdapter::getQapiCapabilities(uint32_t& arCapabilities) {
  VQ_TRACE("getQapiCapabilities", cFile, "Entered");
  // The answer is a constant of the class, so it can be asked for before any collection has
  // started.
  arCapabilities = cCapabilities;
  VQ_TRACE("getQapiCapabilities", cFile, "Left");
}

void VQCSensorSampleLatencyQapiAdapter::stopScopeCollection() {
  VQ_TRACE("stopScopeCollection", cFile, "Entered");
  throw VQCNotSupportedEx("Sample Latency Qapi Adapter does not deal with Scope", VQEC_NotSupported);
}
