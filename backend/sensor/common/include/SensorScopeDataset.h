// VQCSensorScopeDataset: the scope records of an FC initiator (tag 0x2c). Scope
// data arrive only as whole records.
#ifndef VQ_SENSOR_SENSORSCOPEDATASET_H
#define VQ_SENSOR_SENSORSCOPEDATASET_H

#include "SensorDataset.h"

class VQCSensorScopeDataset : public VQCSensorDataset {
 public:
  VQCSensorScopeDataset() : VQCSensorDataset(0x2c) {}
  ~VQCSensorScopeDataset() override {}
  std::uint8_t getFeatureType() const override { return VQSFT_Scope; }

 protected:
  void __getDataRecord(std::uint32_t aTime, VQCPointer<VQCSensorQuillonData> const& acrData,
                       VQCPointer<VQCSensorDataRecord>& arRecord) override;
};

#endif
