// VQCSensorScopeFeatureModule: serves SetScopeParams (request type 3). A
// programming starts scope collection with the limit 1000 on every
// scope-capable data provider, marks scope as programmed, keeps the line
// "SCOPE_EN" in the Collector backup file and switches on the Quillon
// poller's scope collection. The request carries nothing the module reads.
// A failed programming sets the retry flag; the worker's retry calls then
// repeat the whole programming until one succeeds. Without FC support every
// programming succeeds and reaches no provider.
#ifndef VQ_SENSOR_SENSORSCOPEFEATUREMODULE_H
#define VQ_SENSOR_SENSORSCOPEFEATUREMODULE_H

#include <cstdint>

#include "CspSetScopeParamsReq.h"
#include "NapResponseMessage.h"
#include "SensorFeatureModule.h"

class VQCSensorScopeFeatureModule : public VQCSensorFeatureModule {
 public:
  // The scope-data limit every provider is started with.
  static constexpr std::uint32_t cScopeLimit = 1000;
  enum { cNotProgrammed = 0, cProgrammed = 1 };

  explicit VQCSensorScopeFeatureModule(VQCSensorSystem* apSystem);
  ~VQCSensorScopeFeatureModule() override {}

  void registerFeatureModule() override;
  void init() override;
  // Stops scope collection on the providers; their failures are logged.
  void stop() override;
  // One SetScopeParams: always one response, success (18) or failure (19).
  void processMessage(VQCPointer<VQCNapRequestMessage> const& acrRequest, unsigned int acNapVersion,
                      VQSFeatureModuleResult& arResult) override;
  // The backup-file line's replay, or (null) the worker's retry, which does
  // nothing unless a programming failed before.
  void processMessage(char const* acpLine) override;
  // Applies the programming; a VQCException when a provider refuses it, or
  // VQCRepeatEx (11) for a second programming with FC support.
  void handleSetScopeParamsRequest(std::uint32_t aRequestVersion,
                                   VQCPointer<VQCCspSetScopeParamsReq> const& acrRequest);

  unsigned char getScopeState() const { return mScopeState; }
  bool isRetrySet() const { return mRetryFlag != 0; }

 private:
  unsigned char mScopeState;
  unsigned char mRetryFlag;
};

#endif
