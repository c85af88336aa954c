// VQCSensorWorldWideName: a world wide name that can be written onto the
// captured-data stream, as one octet element of its 8 bytes (13 bytes).
#ifndef VQ_SENSOR_SENSORWORLDWIDENAME_H
#define VQ_SENSOR_SENSORWORLDWIDENAME_H

#include "SensorNapElement.h"
#include "WorldWideName.h"

class VQCSensorWorldWideName : public VQCSensorNapElement, public VQCWorldWideName {
 public:
  static constexpr std::uint32_t sgcEncodedSize = 5 + cBinarySize;

  explicit VQCSensorWorldWideName(unsigned char const* acpBytes) : VQCWorldWideName(acpBytes) {}
  ~VQCSensorWorldWideName() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream&) override { return sgcEncodedSize; }
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream&) override { return 1; }
};

#endif
