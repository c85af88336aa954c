// VQCSensorGenericFeatureModule: serves the Collector's protocol requests:
// Handshake (1), GetData (4), SetCollectionPeriod (5), PauseReporting (6)
// and ResumeReporting (7). It keeps nothing in the Collector backup file.
#ifndef VQ_SENSOR_SENSORGENERICFEATUREMODULE_H
#define VQ_SENSOR_SENSORGENERICFEATUREMODULE_H

#include <atomic>

#include "CspGetDataReq.h"
#include "CspManager.h"
#include "CspPauseReportingReq.h"
#include "CspResumeReportingReq.h"
#include "CspSetCollectionPeriodReq.h"
#include "IpAddress.h"
#include "NapHandshakeReq.h"
#include "NapResponseMessage.h"
#include "SensorFeatureModule.h"

// An immediate GetData as the Quillon data poller puts it back on the task
// queue: the request's flags changed to regular (in the decoded request
// too), then the whole request encoded again, number and addresses as
// received.
VQCPointer<VQCBuffer> encodeAsRegularGetData(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                             VQCPointer<VQCCspGetDataReq> const& acrElement,
                                             unsigned int acRequestVersion, VQCCspManager const& acrManager);

class VQCSensorGenericFeatureModule : public VQCSensorFeatureModule {
 public:
  // The shortest collection period the Collector may set, in seconds.
  static constexpr unsigned int cMinimumCollectionPeriod = 60;

  explicit VQCSensorGenericFeatureModule(VQCSensorSystem* apSystem);
  ~VQCSensorGenericFeatureModule() override;

  void registerFeatureModule() override;
  void init() override;
  void stop() override;
  void processMessage(VQCPointer<VQCNapRequestMessage> const& acrRequest, unsigned int acNapVersion,
                      VQSFeatureModuleResult& arResult) override;
  void processMessage(char const* acpLine) override;

  bool isPaused() const { return mPausedFlag.load(); }

 private:
  void handleHandshakeRequest(VQCPointer<VQCNapHandshakeReq> const& acrElement, unsigned int acRequestVersion,
                              unsigned int acRequestNo, VQCPointer<VQCIpAddress> const& acrSender,
                              VQSFeatureModuleResult& arResult);
  void handleGetDataRequest(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                            VQCPointer<VQCCspGetDataReq> const& acrElement, unsigned int acRequestVersion,
                            unsigned int acRequestNo, VQCPointer<VQCIpAddress> const& acrSender,
                            VQSFeatureModuleResult& arResult);
  void handleSetCollectionPeriodRequest(unsigned int acRequestVersion,
                                        VQCPointer<VQCCspSetCollectionPeriodReq> const& acrElement);
  void handlePauseReportingRequest(unsigned int acRequestVersion,
                                   VQCPointer<VQCCspPauseReportingReq> const& acrElement);
  void handleResumeReportingRequest(unsigned int acRequestVersion,
                                    VQCPointer<VQCCspResumeReportingReq> const& acrElement);
  void __handleImmediateGetData(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                VQCPointer<VQCCspGetDataReq> const& acrElement, unsigned int acRequestVersion,
                                VQCPointer<VQCIpAddress> const& acrSender);

  // Paused by PauseReporting; the worker and the command thread both use it.
  std::atomic<bool> mPausedFlag;
};

#endif
