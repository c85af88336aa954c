// VQCSensorLatencyDataset: the latency records of a SCSI LUN or I/O path (tag
// 0x1c), each a payload with its time stamp.
#ifndef VQ_SENSOR_SENSORLATENCYDATASET_H
#define VQ_SENSOR_SENSORLATENCYDATASET_H

#include "SensorDataset.h"

class VQCSensorLatencyDataset : public VQCSensorDataset {
 public:
  VQCSensorLatencyDataset() : VQCSensorDataset(0x1c) {}
  ~VQCSensorLatencyDataset() override {}
  std::uint8_t getFeatureType() const override { return VQSFT_Latency; }

 protected:
  void __getDataRecord(std::uint32_t aTime, VQCPointer<VQCSensorQuillonData> const& acrData,
                       VQCPointer<VQCSensorDataRecord>& arRecord) override;
};

#endif
