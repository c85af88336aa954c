// VQCSensorSampleLatencyPoller: once programmed with a bucket layout, takes a
// latency sample of every device each second: the counters provider re-reads
// its source, the time since the previous sample is measured, and every
// histogram under a known device hash takes in its new reading. It owns one
// histogram per I/O path, or per LUN when multipath pseudo devices are in use,
// follows the I/O tree as a tree user, and at each collection files one
// latency payload per sampled path or LUN into its data context.
//
// This class is the poller without its thread, so tests drive it directly;
// VQCSensorSampleLatencyPollerThread (thread component 5) runs it.
#ifndef VQ_SENSOR_SAMPLELATENCYPOLLER_H
#define VQ_SENSOR_SAMPLELATENCYPOLLER_H

#include <cstdint>

#include "Mutex.h"
#include "Pointer.h"
#include "SensorLatencyCountersProvider.h"
#include "SensorLatencyData.h"
#include "SensorMultipathingEffected.h"
#include "SensorIoNode.h"
#include "SensorIoPath.h"
#include "SensorIoTreeUser.h"
#include "SensorSampleLatencyProviderInterface.h"
#include "SensorSampleLunLatency.h"
#include "VQMap.h"
#include "VQString.h"

// A clock in microseconds; intervals are differences of two of its readings.
typedef uint64_t (*VQSensorClock)();
// The monotonic clock: a step of the wall clock never shows in an interval.
uint64_t VQMonotonicMicroseconds();

typedef VQCMap<VQCString, VQCPointer<VQCSensorSampleLunLatency> > VQCSensorNamedLatencyMap;

// Room for the text of a refused latency programming.
constexpr unsigned int cLatencyFaultSize = 512;
// Checks a latency programming (search type, base, step) against the bucket
// layouts the poller can keep: false for a good one; true for a bad one, with
// the reason in arFault. The latency module refuses a bad programming with it
// when the request comes, so that none is stored to be applied later; the
// poller refuses one that reaches it all the same.
bool VQLatencyProgrammingFault(uint8_t aSearchType, uint32_t aBase, uint32_t aStep,
                               char (&arFault)[cLatencyFaultSize]);

// Values of the multipath mode.
enum VQEMultipathMode : uint8_t { VQMM_Paths = 1, VQMM_Luns = 2 };

class VQCSensorSampleLatencyPoller : public VQCSensorSampleLatencyProviderInterface,
                                     public VQCSensorIoTreeUser,
                                     public VQCSensorMultipathingEffected {
 public:
  static constexpr uint32_t cSleepTimeMs = 1000;

  VQCSensorSampleLatencyPoller(unsigned int aWaitTime, bool aMultipath, VQSensorClock apClock = VQMonotonicMicroseconds);
  ~VQCSensorSampleLatencyPoller() override {}

  // Programs the bucket layout. A bad one disables sampling, keeps the
  // stored programming and raises VQCInvalidEx (6). The first programming
  // enables every histogram at once; a later one reaches each histogram
  // when its data has been collected.
  void setBuckets(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) override;
  // Disables sampling; programming and histograms stay.
  void stop() override;
  // One collection: every active, then every obsolete path (LUN under
  // multipath) of the tree with a histogram that has taken in a reading
  // gets one latency payload stamped aTime in its data context; the
  // histogram starts afresh (with a pending re-programming). The caller
  // holds the data controller's lock.
  void getLatencyData(VQCPointer<VQCSensorIoTree> const& acrTree, uint32_t aTime) override;
  // One sampling cycle with the given counters provider.
  void doSampling(VQCSensorLatencyCountersProvider& arProvider);

  // Tree events: a histogram per active path (LUN) of the initial tree,
  // then the histograms follow each delta. An empty delta takes no lock.
  void handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) override;
  void handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) override;
  // After a collection has reported the obsolete histograms: drops them.
  void commitDelta() override;

  void setMultipathing(bool aMultipath) override;
  void determineSleepTime();
  uint32_t getSleepTime();
  bool isEnabled();
  unsigned int getWaitTime() const { return mWaitTime; }

 protected:
  // The per-object tree events, with the poller mutex held. Paths without a
  // device name and LUNs without a pseudo device have no histogram.
  void handleNewIoPath(VQCPointer<VQCSensorIoPath> const& acrPath);
  void handleNewLun(VQCPointer<VQCSensorIoNode> const& acrLun);
  void handleDeletedIoPath(VQCPointer<VQCSensorIoPath> const& acrPath);
  void handleDeletedLun(VQCPointer<VQCSensorIoNode> const& acrLun);
  void handleChangedLogicalPath(VQCPointer<VQCSensorIoPath> const& acrPath, VQCString const& acrNewName);
  void handleChangedPseudoDevice(VQCPointer<VQCSensorIoNode> const& acrLun, VQCString const& acrNewName);
  // One path's or LUN's report: the histogram under its string form in the
  // active, else the obsolete map, filed into its data context.
  void getIoPathLatency(VQCPointer<VQCSensorIoPath> const& acrPath, uint32_t aTime);
  void getLunLatency(VQCPointer<VQCSensorIoNode> const& acrLun, uint32_t aTime);

  // The histogram of a path or LUN (by its string form) that comes into use
  // under the device hash: the one it had when it is still in the obsolete
  // map, else a new one with the current programming. It enters the active
  // map of the current mode and the device map, and its next reading seeds.
  // Called with the poller mutex held.
  VQCPointer<VQCSensorSampleLunLatency> activateHistogram(VQCString const& acrName, uint64_t aHash);

  // The histogram of a path or LUN that is deleted: it leaves the active and
  // device maps for the obsolete map, where it is reported once more and
  // dropped at the next commitDelta. Called with the poller mutex held.
  void retireHistogram(VQCString const& acrName, uint64_t aHash);

  // The histogram of a path or LUN whose device name (pseudo device name)
  // changes to one of hash aNewHash: the one it has (taken back from the
  // obsolete map if it is there), else a new one; it leaves its old hash
  // when it had one and that hash still maps to it, takes the new hash
  // from whoever had it, and its next reading seeds. Called with the poller
  // mutex held.
  VQCPointer<VQCSensorSampleLunLatency> rekeyHistogram(VQCString const& acrName, bool aHadOld, uint64_t aOldHash,
                                                       uint64_t aNewHash);
  // The histogram of a LUN that lost its pseudo device: it goes to the
  // obsolete map (reported once more) and leaves its old hash. Called with
  // the poller mutex held.
  void dropPseudoDeviceHistogram(VQCString const& acrName, bool aHadOld, uint64_t aOldHash);

  // One collection of one histogram: its data of the period as a latency
  // payload in arData, and the histogram emptied (and given a pending
  // re-programming). False, and nothing changed, when it has taken in no
  // reading yet. acpKind names the object in the notice ("Iopath", "Lun").
  // Called with the poller mutex held.
  bool collectHistogram(VQCSensorSampleLunLatency& arHistogram, char const* acpKind,
                        VQCPointer<VQCSensorLatencyData>& arData);
  // Ends a collection: a pending re-programming reaches every histogram of
  // the current mode, also those that had nothing to report (those still
  // holding data of the old layout at their next report). Called with the
  // poller mutex held.
  void finishCollection();

  VQCSensorNamedLatencyMap& activeMap() {
    return mMultipathMode == VQMM_Luns ? mActiveLunLatencyMap : mActivePathLatencyMap;
  }
  VQCSensorNamedLatencyMap& obsoleteMap() {
    return mMultipathMode == VQMM_Luns ? mObsoleteLunLatencyMap : mObsoletePathLatencyMap;
  }

  uint8_t mEnabled;
  VQCPointer<VQCMutex> mMutex;
  uint8_t mSearchType;
  uint32_t mBase;
  uint32_t mStep;
  uint32_t mSleepTime;
  uint8_t mReprogrammed;
  VQCSensorDeviceLatencyMap mDeviceLatencyMap;
  VQCSensorNamedLatencyMap mActivePathLatencyMap;
  VQCSensorNamedLatencyMap mObsoletePathLatencyMap;
  VQCSensorNamedLatencyMap mActiveLunLatencyMap;
  VQCSensorNamedLatencyMap mObsoleteLunLatencyMap;
  uint8_t mMultipathMode;
  unsigned int mWaitTime;
  VQSensorClock mpClock;
  // The clock at the end of the previous sample's read; used by the
  // sampling thread only.
  uint64_t mPreviousSampleTime;
  bool mHasPreviousSample;
};

#endif
