// VQCSensorTimeStamp: one instant in u32 seconds, encoded as one u32 element.
#ifndef VQ_SENSOR_SENSORTIMESTAMP_H
#define VQ_SENSOR_SENSORTIMESTAMP_H

#include "SensorTimingDetail.h"

class VQCSensorTimeStamp final : public VQCSensorTimingDetail {
 public:
  // A time of 0 means now.
  explicit VQCSensorTimeStamp(std::uint32_t acTime);
  ~VQCSensorTimeStamp() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override { return 5; }
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override { return 1; }

  std::uint32_t getTime() const override { return mTime; }
  bool isNotAfter(VQCPointer<VQCDateTime> const& acrTime) const override;
  bool isNotAfter(VQCPointer<VQCSensorTimingDetail> const& acrOther) const override;
  void addStringForm(char* apBuffer) const override;
  std::uint32_t size() const override { return 4; }
  // The line encode logs at level 64, for a writer that puts the time on the
  // stream itself.
  static void logEncoded(std::uint32_t acTime);

 private:
  std::uint32_t mTime;
};

#endif
