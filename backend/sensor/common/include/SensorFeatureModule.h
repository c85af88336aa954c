// VQCSensorFeatureModule: the base of the objects that serve the Collector's
// requests. A module registers the request types it serves in the sensor's
// feature-module registry once at start-up and is then called with every
// decoded request of those types (worker and command threads) and with the
// lines of the Collector backup file (worker, at start). VQSFeatureModuleResult
// is what a module hands back for one request.
#ifndef VQ_SENSOR_SENSORFEATUREMODULE_H
#define VQ_SENSOR_SENSORFEATUREMODULE_H

#include "Buffer.h"
#include "IpAddress.h"
#include "NapRequestType.h"
#include "Exception.h"
#include "NapResponseMessage.h"
#include "NapTypes.h"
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

// The elements of one decoded request, and the response-message version
// negotiated with the Collector.
struct VQSDecodedRequest {
  VQSDecodedRequest()
      : mType(VQRT_None), mRequestNo(0), mRequestVersion(0), mSender(), mRecipient(), mElement(),
        mResponseMessageVersion(0) {}
  VQERequestType mType;
  unsigned int mRequestNo;
  unsigned int mRequestVersion;
  VQCPointer<VQCIpAddress> mSender;
  VQCPointer<VQCIpAddress> mRecipient;
  VQCPointer<VQCNapRequestType> mElement;
  unsigned int mResponseMessageVersion;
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
  // Registers this module for every type of the list, or for none: a type
  // already taken raises VQCRepeatEx before anything is registered, and the
  // caller still owns the module. Once registered, the registry's entries
  // own it.
  void registerFeatureModule(VQCVector<unsigned int>& arRequestTypes);

  // Decodes the request's elements with the message handler of its
  // version; a malformed request raises (and is not answered).
  void decodeRequest(VQCPointer<VQCNapRequestMessage> const& acrRequest, unsigned int acNapVersion,
                     VQSDecodedRequest& arDecoded);
  // Encodes the response into the result as the one buffer for the
  // Collector's response queue.
  static void putResponse(VQCPointer<VQCNapResponseMessage> const& acrResponse, VQSFeatureModuleResult& arResult);
  // Success (18) and failure (19) responses to a request, with the helpers
  // of the negotiated versions, put into the result. A failure response that
  // cannot be built is logged and the request stays unanswered.
  void putSuccessResponse(VQERequestType acType, unsigned int acRequestNo, unsigned int acResponseMessageVersion,
                          VQSFeatureModuleResult& arResult);
  void putFailureResponse(VQCException const& acrException, VQERequestType acType, unsigned int acRequestNo,
                          unsigned int acResponseMessageVersion, VQSFeatureModuleResult& arResult);

  bool mEnableFlag;
  VQCSensorSystem* mpSystem;
  unsigned char mState;
};

#endif
