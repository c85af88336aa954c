// VQCSensorTimingDetail: when a record was measured. A time stamp is one
// instant (latency records), a time period the first and last instant (scope
// records). A detail is compared only with one of its own kind.
#ifndef VQ_SENSOR_SENSORTIMINGDETAIL_H
#define VQ_SENSOR_SENSORTIMINGDETAIL_H

#include <cstdint>

#include "DateTime.h"
#include "Pointer.h"
#include "SensorNapElement.h"

class VQCSensorTimingDetail : public VQCSensorNapElement {
 public:
  ~VQCSensorTimingDetail() override {}
  // The stamp's time, the period's begin.
  virtual std::uint32_t getTime() const = 0;
  // The stamp's time, or the period's end, is at or before the date-time.
  virtual bool isNotAfter(VQCPointer<VQCDateTime> const& acrTime) const = 0;
  // The same against another detail, which must be of the same kind.
  virtual bool isNotAfter(VQCPointer<VQCSensorTimingDetail> const& acrOther) const = 0;
  // Prints the detail at the start of the buffer.
  virtual void addStringForm(char* apBuffer) const = 0;
  // Raw bytes counted against the data controller's limit.
  virtual std::uint32_t size() const = 0;
};

#endif
