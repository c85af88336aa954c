// VQCSensorQuillonApiInterface: how the feature modules and the Quillon
// poller reach a data provider (the sample-latency poller, the scope agent)
// without knowing its class. Each adapter announces the operations it
// performs as capability bits and is found by them in the adapter registry.
#ifndef VQ_SENSOR_QUILLONAPIINTERFACE_H
#define VQ_SENSOR_QUILLONAPIINTERFACE_H

#include <cstdint>

class VQCSensorSystem;

// One bit per operation of the interface.
enum VQEQapiCapability : uint32_t {
  VQQC_SetLatencyParams = 1,
  VQQC_SetScopeParams = 2,
  VQQC_StopLatencyCollection = 4,
  VQQC_StopScopeCollection = 8,
  VQQC_GetLatencyData = 16,
  VQQC_GetScopeData = 32
};

class VQCSensorQuillonApiInterface {
 public:
  explicit VQCSensorQuillonApiInterface(VQCSensorSystem* apSystem) : mpSystem(apSystem) {}
  virtual ~VQCSensorQuillonApiInterface() {}

  // Enters the adapter into the system's registry under its request type.
  virtual void registerQAPI() = 0;
  virtual void setLatencyParams(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) = 0;
  virtual void setScopeParams(uint32_t aLimit) = 0;
  // File the data of the period that ends at the boundary time (seconds).
  virtual void getLatencyData(uint32_t aCollectionTime) = 0;
  virtual void getScopeData(uint32_t aCollectionTime) = 0;
  virtual void stopLatencyCollection() = 0;
  virtual void stopScopeCollection() = 0;
  virtual void getQapiCapabilities(uint32_t& arCapabilities) = 0;

 protected:
  VQCSensorSystem* mpSystem;  // not owned
};

#endif
