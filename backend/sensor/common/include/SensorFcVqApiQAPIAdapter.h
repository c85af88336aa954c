// VQCSensorFcVqApiQAPIAdapter: the scope data provider behind the QAPI
// adapter interface. It forwards scope programming, collection and stop to
// the system's scope provider (the scope-agent interface) and files the
// collected records into the data manager's I/O tree. It serves request
// type 3 with capabilities 42 (set scope parameters, stop scope collection,
// get scope data); the latency operations are not supported (12). The system
// creates it only with FC support and vendor-API adapters.
#ifndef VQ_SENSOR_SENSORFCVQAPIQAPIADAPTER_H
#define VQ_SENSOR_SENSORFCVQAPIQAPIADAPTER_H

#include "Pointer.h"
#include "SensorQuillonApiInterface.h"
#include "SensorScopeProvider.h"

class VQCSensorFcVqApiQAPIAdapter : public VQCSensorQuillonApiInterface {
 public:
  static constexpr uint32_t cCapabilities = VQQC_SetScopeParams | VQQC_StopScopeCollection | VQQC_GetScopeData;

  explicit VQCSensorFcVqApiQAPIAdapter(VQCSensorSystem* apSystem) : VQCSensorQuillonApiInterface(apSystem) {}
  ~VQCSensorFcVqApiQAPIAdapter() override {}

  // Hands the registry a pointer that owns this adapter, under type 3.
  void registerQAPI() override;
  void setLatencyParams(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) override;
  void setScopeParams(uint32_t aLimit) override;
  void getLatencyData(uint32_t aCollectionTime) override;
  void getScopeData(uint32_t aCollectionTime) override;
  void stopLatencyCollection() override;
  void stopScopeCollection() override;
  void getQapiCapabilities(uint32_t& arCapabilities) override { arCapabilities = cCapabilities; }

 private:
  // A copy of the system's scope provider; VQCNotFoundEx when the system has
  // none, rather than a call through an empty pointer.
  VQCPointer<VQCSensorScopeProvider> scopeProvider() const;
};

#endif
