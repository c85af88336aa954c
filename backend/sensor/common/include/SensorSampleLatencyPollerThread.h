// VQCSensorSampleLatencyPollerThread: the sample-latency poller as thread
// component 5 of the sensor. Until the first programming it waits in timed
// waits of the wait time (3 s) on conditional 5; then it samples once a
// second until stopped, and waits again.
#ifndef VQ_SENSOR_SAMPLELATENCYPOLLERTHREAD_H
#define VQ_SENSOR_SAMPLELATENCYPOLLERTHREAD_H

#include "ConditionTimedWaitThreadComponent.h"
#include "SensorSampleLatencyPoller.h"

// The system given to the constructor must be a VQCSystem that is also a
// VQCSensorCollectionHost (the counters provider comes from there).
class VQCSensorSampleLatencyPollerThread : public VQCConditionTimedWaitThreadComponent,
                                           public VQCSensorSampleLatencyPoller {
 public:
  VQCSensorSampleLatencyPollerThread(VQCSystemInterface* apSystem, unsigned int aWaitTime, bool aMultipath,
                                     VQSensorClock apClock = VQMonotonicMicroseconds);
  ~VQCSensorSampleLatencyPollerThread() override {}
};

void* SampleLatencyPollerThread(void* apArgs);

#endif
