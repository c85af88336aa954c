// VQCSensorTimePeriod: the first and last instant of a run of events, each as
// u32 seconds with the 16-bit companion value the date-time carries. Stream
// version 2 encodes all four values, any other version begin and end only.
#ifndef VQ_SENSOR_SENSORTIMEPERIOD_H
#define VQ_SENSOR_SENSORTIMEPERIOD_H

#include "SensorTimingDetail.h"

class VQCSensorTimePeriod : public VQCSensorTimingDetail {
 public:
  VQCSensorTimePeriod() : mBegin(0), mBeginCompanion(0), mEnd(0), mEndCompanion(0) {}
  ~VQCSensorTimePeriod() override {}

  void setBegin(VQCPointer<VQCDateTime> const& acrTime);
  void setEnd(VQCPointer<VQCDateTime> const& acrTime);
  std::uint32_t getBegin() const { return mBegin; }
  std::uint32_t getBeginCompanion() const { return mBeginCompanion; }
  std::uint32_t getEnd() const { return mEnd; }
  std::uint32_t getEndCompanion() const { return mEndCompanion; }

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override;
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override;

  std::uint32_t getTime() const override { return mBegin; }
  bool isNotAfter(VQCPointer<VQCDateTime> const& acrTime) const override;
  bool isNotAfter(VQCPointer<VQCSensorTimingDetail> const& acrOther) const override;
  void addStringForm(char* apBuffer) const override;
  std::uint32_t size() const override { return 8; }

 private:
  std::uint32_t mBegin;
  std::uint32_t mBeginCompanion;
  std::uint32_t mEnd;
  std::uint32_t mEndCompanion;
};

#endif
