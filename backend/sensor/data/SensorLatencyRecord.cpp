// Latency records: a shared payload and a time stamp. The records of one
// collection carry the same time; they share one stamp object, which never
// changes after it is made.
#include "SensorLatencyRecord.h"

#include <new>
#include <typeinfo>

#include "SensorLatencyData.h"
#include "SensorTimeStamp.h"

namespace {

// The stamp of the time this thread made its last record for.
thread_local VQCPointer<VQCSensorTimingDetail> tLastStamp;

VQCPointer<VQCSensorTimingDetail> const& sStampFor(std::uint32_t acTime) {
  VQCPointer<VQCSensorTimingDetail>& lrLast = tLastStamp;
  if (acTime == 0 || lrLast.useCount() == 0 || lrLast->getTime() != acTime) {
    lrLast = VQCPointer<VQCSensorTimeStamp>::make(acTime);
  }
  return lrLast;
}

}  // namespace

VQCSensorLatencyRecord::VQCSensorLatencyRecord(std::uint32_t acTime, VQCPointer<VQCSensorQuillonData> const& acrData)
    : VQCSensorDataRecord(acrData) {
  mTimingDetail = sStampFor(acTime);
  mTime = acTime;
  mPlainLatency = acrData != 0 && typeid(*acrData) == typeid(VQCSensorLatencyData);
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
  mPlainLatency = true;
}
