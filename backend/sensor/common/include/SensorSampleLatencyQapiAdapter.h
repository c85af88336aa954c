// VQCSensorSampleLatencyQapiAdapter: puts the sample-latency poller (thread
// component 5) behind the data-provider interface, under request type 2
// with the capabilities set latency parameters, stop latency collection and
// get latency data (21). Scope operations are refused with
// VQCNotSupportedEx (12).
#ifndef VQ_SENSOR_SAMPLELATENCYQAPIADAPTER_H
#define VQ_SENSOR_SAMPLELATENCYQAPIADAPTER_H

#include "Pointer.h"
#include "SensorQuillonApiInterface.h"
#include "SensorSampleLatencyProviderInterface.h"

class VQCSensorSampleLatencyQapiAdapter : public VQCSensorQuillonApiInterface {
 public:
  static constexpr uint32_t cCapabilities = VQQC_SetLatencyParams | VQQC_StopLatencyCollection | VQQC_GetLatencyData;

  explicit VQCSensorSampleLatencyQapiAdapter(VQCSensorSystem* apSystem)
      : VQCSensorQuillonApiInterface(apSystem), mProvider() {}
  ~VQCSensorSampleLatencyQapiAdapter() override {}

  void registerQAPI() override;
  void setLatencyParams(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) override;
  void setScopeParams(uint32_t aLimit) override;
  // The poller's collection over the data manager's tree; nothing while the
  // sensor has no tree.
  void getLatencyData(uint32_t aCollectionTime) override;
  void getScopeData(uint32_t aCollectionTime) override;
  void stopLatencyCollection() override;
  void stopScopeCollection() override;
  void getQapiCapabilities(uint32_t& arCapabilities) override;

 private:
  // The poller as getLatencyData found it on its first call (the Quillon
  // poller's thread only): it stays thread component 5 for the process's life.
  VQCPointer<VQCSensorSampleLatencyProviderInterface> mProvider;
};

#endif
