// VQCSensorFeatureModule: the base of the objects that serve the Collector's
// requests. A module registers the request types it serves in the sensor's
// feature-module registry once at start-up and is then called with every
// decoded request of those types (worker and command threads) and with the
// lines of the Collector backup file (worker, at start). VQSFeatureModuleResult
// is what a module hands back for one request.
#ifndef VQ_SENSOR_SENSORFEATUREMODULE_H
#define VQ_SENSOR_SENSORFEATUREMODULE_H

#include "Buffer.h"
#include "NapResponseMessage.h"
#include "NapRequestMessage.h"
#include "Pointer.h"
#include "VQList.h"
#include "VQVector.h"

class VQCSensorSystem;

// The responses of one request, in sending order. Target 2 is the response
// queue to the Collector, the only target there is.
struct VQSFeatureModuleResult {
  static constexpr unsigned char cResponseQueueTarget = 2;

  VQSFeatureModuleResult() : mHasResponse(0), mResponseTarget(0), mResponseBuffers() {}

  unsigned char mHasResponse;
  unsigned char mResponseTarget;
  VQCList<VQCPointer<VQCBuffer> > mResponseBuffers;
};

class VQCSensorFeatureModule {
 public:
  // Life-cycle states kept by init and stop.
  enum { cCreated = 0, cInitialised = 1, cStopped = 2 };

  VQCSensorFeatureModule(VQCSensorSystem* apSystem, bool acEnabled);
  virtual ~VQCSensorFeatureModule() {}
  VQCSensorFeatureModule(VQCSensorFeatureModule const&) = delete;
  VQCSensorFeatureModule& operator=(VQCSensorFeatureModule const&) = delete;

  // VQCRepeatEx "Repeat Operation" (11) when the flag is already so.
  virtual void enable();
  virtual void disable();
  // Registers the module for its request types (one call, all types).
  virtual void registerFeatureModule() = 0;
  virtual void init() = 0;
  virtual void stop() = 0;
  // Serves one decoded request; fills the result or leaves it without response.
  virtual void processMessage(VQCPointer<VQCNapRequestMessage> const& acrRequest, unsigned int acNapVersion,
                              VQSFeatureModuleResult& arResult) = 0;
  // Replays one line of the Collector backup file; a null line asks a module
  // with a pending programming to try it again.
  virtual void processMessage(char const* acpLine) = 0;

  bool isEnabled() const { return mEnableFlag; }

 protected:
  // Encodes the response (at most 1024 bytes) into the result for the
  // response queue.
  static void addResponse(VQCPointer<VQCNapResponseMessage> const& acrResponse, VQSFeatureModuleResult& arResult);
  // Registers this module for every type of the list, or for none: a type
  // already taken raises VQCRepeatEx before anything is registered, and the
  // caller still owns the module. Once registered, the registry's entries
  // own it.
  void registerFeatureModule(VQCVector<unsigned int>& arRequestTypes);

  bool mEnableFlag;
  VQCSensorSystem* mpSystem;
  unsigned char mState;
};

#endif
