#include "SensorLatencyRecord.h"

#include <new>

#include "SensorLatencyData.h"
#include "SensorTimeStamp.h"

VQCSensorLatencyRecord::VQCSensorLatencyRecord(std::uint32_t acTime, VQCPointer<VQCSensorQuillonData> const& acrData)
    : VQCSensorDataRecord(acrData) {
  mTimingDetail = VQCPointer<VQCSensorTimingDetail>(new (std::nothrow) VQCSensorTimeStamp(acTime), VQPST_Individual,
                                                    VQPAT_New);
  mTime = acTime;
}

VQCSensorLatencyRecord::VQCSensorLatencyRecord(std::uint32_t acIoCount, std::uint32_t acAverageIoSize,
                                               std::uint8_t acFull, std::uint32_t acTrueLatency,
                                               std::uint32_t acSearchType, std::uint32_t acBase, std::uint32_t acStep,
                                               std::uint32_t const* acpBuckets, std::uint32_t acNumBuckets) {
  mData = VQCPointer<VQCSensorQuillonData>(
      new (std::nothrow) VQCSensorLatencyData(acIoCount, acAverageIoSize, acFull, acTrueLatency, acSearchType, acBase,
                                              acStep, acpBuckets, acNumBuckets),
      VQPST_Individual, VQPAT_New);
  mTimingDetail =
      VQCPointer<VQCSensorTimingDetail>(new (std::nothrow) VQCSensorTimeStamp(0), VQPST_Individual, VQPAT_New);
  mTime = mTimingDetail->getTime();
}
