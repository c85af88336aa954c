// VQCSensorQuillonData: the payload of a data record, scope data or latency
// data, told apart by the feature type.
#ifndef VQ_SENSOR_SENSORQUILLONDATA_H
#define VQ_SENSOR_SENSORQUILLONDATA_H

#include <cstdint>

#include "SensorNapElement.h"

// Feature types of payloads, records and datasets.
enum VQESensorFeatureType : std::uint8_t { VQSFT_Scope = 1, VQSFT_Latency = 2 };

class VQCSensorQuillonData : public VQCSensorNapElement {
 public:
  ~VQCSensorQuillonData() override {}
  virtual std::uint32_t getFeatureType() const = 0;
  // Prints the payload at the start of the buffer.
  virtual void addStringForm(char* apBuffer) = 0;
  // Raw bytes counted against the data controller's limit.
  virtual std::uint32_t size() const = 0;
};

#endif
