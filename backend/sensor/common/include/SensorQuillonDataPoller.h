// VQCSensorQuillonDataPoller: thread component 4 of the sensor. At every
// wall-clock boundary that is a multiple of 900 seconds it has every data
// provider file the data of the period just ended under that boundary time,
// lets the tree users commit the last topology delta, and then puts a
// pending immediate GetData back on the task queue, so that its answer
// carries this collection. It also applies a deferred latency re-programming
// at the first collection whose boundary is a boundary of its activation
// period.
//
// The wall clock comes through the constructor, so tests put the poller
// just before a boundary; the boundaries of two collections strictly
// increase, so one boundary is never collected twice.
#ifndef VQ_SENSOR_SENSORQUILLONDATAPOLLER_H
#define VQ_SENSOR_SENSORQUILLONDATAPOLLER_H

#include <cstdint>

#include "ConditionVariableTimedWaitThreadComponent.h"
#include "Mutex.h"
#include "Pointer.h"
#include "SensorImmediateCollector.h"
#include "SensorSampleLatencyPoller.h"

class VQCSystem;
class VQCSensorCollectionHost;

// Features of the poller's collections.
enum VQEQuillonFeature : uint8_t { VQQF_Scope = 1, VQQF_Latency = 2 };

// The wall clock in microseconds since the epoch.
uint64_t VQWallClockMicroseconds();

// The system given to the constructor must be a VQCSystem that is also a
// VQCSensorCollectionHost.
class VQCSensorQuillonDataPoller : public VQCConditionVariableTimedWaitThreadComponent,
                                   public VQCSensorImmediateCollector {
 public:
  static constexpr uint32_t cCollectionPeriod = 900;

  VQCSensorQuillonDataPoller(VQCSystemInterface* apSystem, unsigned int aWaitTime,
                             VQSensorClock apWallClock = VQWallClockMicroseconds);
  ~VQCSensorQuillonDataPoller() override {}

  // Feature 1 scope, 2 latency; another number is an assertion failure.
  bool isEnabled(uint8_t aFeature);
  void enable(uint8_t aFeature);
  void disable(uint8_t aFeature);

  // Keeps the request (a later one replaces it) and wakes the poller.
  void doImmediateCollection(VQCPointer<VQCBuffer> const& acrEncodedRequest) override;
  // Only reported when the poller wakes: the boundaries stay 900 s apart.
  void setCollectionPeriod(unsigned int acSeconds) override { setWaitTime(acSeconds); }
  bool isSetForImmediateCollection();
  void getImmediateCollectionRequest(VQCPointer<VQCBuffer>& arRequest);
  void immediateCollectionDone();

  // The wall clock in whole seconds.
  uint64_t now() const { return mpWallClock() / 1000000u; }
  // The boundary of the next collection after aNow (seconds), strictly after
  // the last one collected; arWait is the seconds to it.
  uint32_t nextBoundary(uint64_t aNow, uint32_t& arWait) const;
  // One collection at the boundary; a VQCException passes to the caller,
  // with every lock released. A failed scope collection (the scope agent
  // stalled, out of step or refusing) is logged and leaves this collection
  // without scope records; the rest goes on. The exchange with the agent
  // runs without the data controller's lock.
  void collect(VQCSystem& arSystem, VQCSensorCollectionHost& arHost, uint32_t aBoundary);
  // Marks the boundary as passed (collected or not).
  void passBoundary(uint32_t aBoundary) { mLastBoundary = aBoundary; }

 private:
  void __applyDeferredProgramming(VQCSensorCollectionHost& arHost, uint32_t aBoundary);
  void __collectScope(VQCSensorCollectionHost& arHost, uint32_t aBoundary);
  void __answerImmediateRequest(VQCSystem& arSystem);

  bool mLatencyEnabled;
  bool mScopeEnabled;
  VQCPointer<VQCMutex> mEnableMutex;
  VQCPointer<VQCBuffer> mImmediateRequest;
  bool mImmediateCollection;
  VQCPointer<VQCMutex> mImmediateMutex;
  VQSensorClock mpWallClock;
  // Used by the poller's thread only.
  uint32_t mLastBoundary;
};

void* QuillonDataPollerThread(void* apArgs);

#endif
