// VQCSensorLatencyCountersProvider: what every source of device counters
// shares: one counters object per sampled device, keyed by the device hash,
// and the mutex that guards them. The sample-latency poller calls readData
// to refresh the counters and getData to hand each one to the histogram with
// the same hash.
#ifndef VQ_SENSOR_LATENCYCOUNTERSPROVIDER_H
#define VQ_SENSOR_LATENCYCOUNTERSPROVIDER_H

#include <cstdint>
#include <new>

#include "Mutex.h"
#include "Pointer.h"
#include "SensorSampleCounters.h"
#include "SensorSampleLunLatency.h"
#include "VQMap.h"

typedef VQCMap<uint64_t, VQCPointer<VQCSensorSampleCounters> > VQCSensorCountersMap;
typedef VQCMap<uint64_t, VQCPointer<VQCSensorSampleLunLatency> > VQCSensorDeviceLatencyMap;

class VQCSensorLatencyCountersProvider {
 public:
  VQCSensorLatencyCountersProvider() : mCounters(), mMutex(new (std::nothrow) VQCMutex()) {}
  virtual ~VQCSensorLatencyCountersProvider() {}

  // Refreshes every known counters entry from the operating system.
  virtual void readData() = 0;
  // Hands every entry to the histogram of the same hash in arDeviceMap, with
  // the sampling interval in microseconds.
  virtual void getData(VQCSensorDeviceLatencyMap& arDeviceMap, uint32_t aInterval) = 0;

 protected:
  VQCSensorCountersMap mCounters;
  VQCPointer<VQCMutex> mMutex;
};

#endif
