// VQCSensorLatencyFeatureModule: serves SetLatencyParams (request type 2).
// The first programming reaches the latency providers at once and switches
// on the Quillon poller's latency collection; a different programming later
// reaches them at once (flags 2) or at the next boundary of its activation
// period (flags 1, through the system's pending programming). Every accepted
// programming is kept as the line "LATENCY_EN SearchType: %d Base: %d
// Step: %d" of the Collector backup file, which a restarted sensor replays.
#ifndef VQ_SENSOR_SENSORLATENCYFEATUREMODULE_H
#define VQ_SENSOR_SENSORLATENCYFEATUREMODULE_H

#include <cstdint>

#include "CspSetLatencyParamsReq.h"
#include "SensorFeatureModule.h"

// Values of the module's latency state.
enum VQELatencyFeatureModuleState : uint8_t { VQLFMS_NotProgrammed = 0, VQLFMS_Programmed = 1 };

// Reads the programming of a replayed backup-file line "LATENCY_EN
// SearchType: %d Base: %d Step: %d" (the words are passed over); false when
// the line holds fewer than the three values or a search type past one byte.
bool VQReadLatencyBackupLine(char const* acpLine, uint8_t& arSearchType, uint32_t& arBase, uint32_t& arStep);

class VQCSensorLatencyFeatureModule : public VQCSensorFeatureModule {
 public:
  explicit VQCSensorLatencyFeatureModule(VQCSensorSystem* apSystem);
  ~VQCSensorLatencyFeatureModule() override {}

  void registerFeatureModule() override;
  void init() override;
  void stop() override;
  void processMessage(VQCPointer<VQCNapRequestMessage> const& acrRequest, unsigned int acNapVersion,
                      VQSFeatureModuleResult& arResult) override;
  void processMessage(char const* acpLine) override;

  // A programming from the Collector; VQCRepeatEx (11) for the one in force.
  void handleSetLatencyRequest(uint32_t aRequestVersion, VQCPointer<VQCCspSetLatencyParamsReq> const& acrRequest);
  // A replayed programming: no duplicate check, no backup line.
  void handleSetLatencyRequest(uint8_t aSearchType, uint32_t aBase, uint32_t aStep);
  bool areLatencyParamsSame(uint32_t aRequestVersion, VQCPointer<VQCCspSetLatencyParamsReq> const& acrRequest);

  uint8_t getLatencyState() const { return mLatencyState; }

 private:
  // setLatencyParams on every adapter with the capability; a failure ends it.
  void __programProviders(uint8_t aSearchType, uint32_t aBase, uint32_t aStep);
  // Enables the poller's latency collection and marks latency programmed.
  void __markProgrammed(uint8_t aSearchType, uint32_t aBase, uint32_t aStep);

  uint8_t mLatencyState;
  uint8_t mSearchType;
  uint32_t mBase;
  uint32_t mStep;
};

#endif
