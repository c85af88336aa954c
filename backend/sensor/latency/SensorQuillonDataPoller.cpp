// The Quillon data poller: its enable flags, the immediate request, one
// collection, and the thread that waits for the boundaries.
#include "SensorQuillonDataPoller.h"

#include <time.h>

#include <new>

#include "Log.h"
#include "SensorCollectionHost.h"
#include "SensorQuillonApiInterface.h"
#include "SensorSampleLatencyPoller.h"
#include "System.h"

namespace {
constexpr char const* cFile = "backend/sensor/latency/SensorQuillonDataPoller";
constexpr char const* cName = "QuillonDataPollerThread";
unsigned int const gcConditionals[1] = {4};
constexpr unsigned int cTaskQueue = 0;
constexpr unsigned int cTaskAvailability = 3;

// Seconds from aNow to the next multiple of aPeriod; a full period exactly
// on a multiple.
uint64_t sSecondsToAligned(uint64_t aNow, uint32_t aPeriod) { return aPeriod - aNow % aPeriod; }

void sTimedWait(VQCSystem& arSystem, unsigned int aSeconds) {
  try {
    arSystem.timedWait(gcConditionals[0], aSeconds);
  } catch (VQCTimeOutEx const&) {
  }
}

// The adapters with the capability bit; VQCNotFoundEx when there are none.
VQCPointer<VQCSensorQapiAdapterList> sCapable(VQCSensorCollectionHost& arHost, uint32_t aCapability) {
  VQCPointer<VQCSensorQapiAdapterList> lList;
  arHost.getQAPIAdapterRegistry()->getAllCapable(aCapability, lList);
  return lList;
}

// Holds the data controller (when there is one) for a whole collection and
// releases it on every exit.
class ControllerLock {
 public:
  explicit ControllerLock(VQCPointer<VQCSensorDataController> const& acrController)
      : mpController(acrController != 0 ? acrController.get() : 0) {
    if (mpController != 0) mpController->lock();
  }
  ~ControllerLock() {
    if (mpController != 0) mpController->unlock();
  }

 private:
  VQCSensorDataController* mpController;
};
}  // namespace

uint64_t VQWallClockMicroseconds() {
  struct timespec lNow;
  clock_gettime(CLOCK_REALTIME, &lNow);
  return static_cast<uint64_t>(lNow.tv_sec) * 1000000u + static_cast<uint64_t>(lNow.tv_nsec) / 1000u;
}

VQCSensorQuillonDataPoller::VQCSensorQuillonDataPoller(VQCSystemInterface* apSystem, unsigned int aWaitTime,
                                                       VQSensorClock apWallClock)
    : VQCThreadComponent(QuillonDataPollerThread, cName, apSystem),
      VQCConditionWaitThreadComponent(QuillonDataPollerThread, cName, apSystem, gcConditionals, 1),
      VQCVariableTimedWaitThreadComponent(QuillonDataPollerThread, cName, apSystem, aWaitTime),
      VQCConditionVariableTimedWaitThreadComponent(gcConditionals, 1, aWaitTime),
      mLatencyEnabled(false),
      mScopeEnabled(false),
      mEnableMutex(new (std::nothrow) VQCMutex()),
      mImmediateRequest(),
      mImmediateCollection(false),
      mImmediateMutex(new (std::nothrow) VQCMutex()),
      mpWallClock(apWallClock != 0 ? apWallClock : VQWallClockMicroseconds),
      mLastBoundary(0) {
  if (mEnableMutex == 0 || mImmediateMutex == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
}

bool VQCSensorQuillonDataPoller::isEnabled(uint8_t aFeature) {
  VQ_ASSERT(aFeature == VQQF_Scope || aFeature == VQQF_Latency, "false", "isEnabled", cFile);
  VQCMutexGuard lGuard(*mEnableMutex);
  bool lEnabled = aFeature == VQQF_Scope ? mScopeEnabled : mLatencyEnabled;
  lGuard.unlock();
  return lEnabled;
}

void VQCSensorQuillonDataPoller::enable(uint8_t aFeature) {
  VQ_ASSERT(aFeature == VQQF_Scope || aFeature == VQQF_Latency, "false", "enable", cFile);
  VQCMutexGuard lGuard(*mEnableMutex);
  (aFeature == VQQF_Scope ? mScopeEnabled : mLatencyEnabled) = true;
  lGuard.unlock();
}

void VQCSensorQuillonDataPoller::disable(uint8_t aFeature) {
  VQ_ASSERT(aFeature == VQQF_Scope || aFeature == VQQF_Latency, "false", "disable", cFile);
  VQCMutexGuard lGuard(*mEnableMutex);
  (aFeature == VQQF_Scope ? mScopeEnabled : mLatencyEnabled) = false;
  lGuard.unlock();
}

void VQCSensorQuillonDataPoller::doImmediateCollection(VQCPointer<VQCBuffer> const& acrEncodedRequest) {
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(getSystem());
  VQCMutexGuard lGuard(*mImmediateMutex);
  mImmediateRequest = acrEncodedRequest;
  mImmediateCollection = true;
  if (lpSystem != 0) lpSystem->signal(gcConditionals[0]);
  lGuard.unlock();
}

bool VQCSensorQuillonDataPoller::isSetForImmediateCollection() {
  VQCMutexGuard lGuard(*mImmediateMutex);
  bool lPending = mImmediateCollection;
  lGuard.unlock();
  return lPending;
}

void VQCSensorQuillonDataPoller::getImmediateCollectionRequest(VQCPointer<VQCBuffer>& arRequest) {
  VQCMutexGuard lGuard(*mImmediateMutex);
  arRequest = mImmediateRequest;
  lGuard.unlock();
}

void VQCSensorQuillonDataPoller::immediateCollectionDone() {
  VQCMutexGuard lGuard(*mImmediateMutex);
  mImmediateCollection = false;
  lGuard.unlock();
}

uint32_t VQCSensorQuillonDataPoller::nextBoundary(uint64_t aNow, uint32_t& arWait) const {
  uint64_t lBoundary = aNow + sSecondsToAligned(aNow, cCollectionPeriod);
  // A collection that began early (a second signal) or a wall clock set
  // back would find the boundary just collected again: take the next one.
  if (lBoundary <= mLastBoundary) lBoundary = mLastBoundary + cCollectionPeriod;
  arWait = static_cast<uint32_t>(lBoundary - aNow);
  return static_cast<uint32_t>(lBoundary);
}

void VQCSensorQuillonDataPoller::__applyDeferredProgramming(VQCSensorCollectionHost& arHost, uint32_t aBoundary) {
  VQSLatencyProgramming const lProgramming = arHost.getLatencyProgramming();
  if (lProgramming.mPeriod == 0 || lProgramming.mSearchType == 0 || lProgramming.mFlags != 1) return;
  if (aBoundary % lProgramming.mPeriod != 0) return;
  // The latency module refuses a bad programming when it comes, so none should
  // be pending. Were one pending all the same, it is dropped before any
  // provider sees it: a provider turns sampling off before it refuses, which
  // would leave latency programmed with nothing sampled.
  char lFault[cLatencyFaultSize];
  if (VQLatencyProgrammingFault(lProgramming.mSearchType, lProgramming.mBase, lProgramming.mStep, lFault)) {
    VQ_LOG(VQLL_Error, "-E-", "collect", cFile, "Deferred latency programming refused: %s", lFault);
  } else {
    VQCPointer<VQCSensorQapiAdapterList> lList = sCapable(arHost, VQQC_SetLatencyParams);
    for (VQCPointer<VQCSensorQuillonApiInterface> const& lrAdapter : *lList) {
      lrAdapter->setLatencyParams(lProgramming.mSearchType, lProgramming.mBase, lProgramming.mStep);
    }
  }
  arHost.setLatencyParams(0, 0, 0, 0, 0);
}

void VQCSensorQuillonDataPoller::__answerImmediateRequest(VQCSystem& arSystem) {
  if (!isSetForImmediateCollection()) return;
  VQCPointer<VQCBuffer> lRequest;
  getImmediateCollectionRequest(lRequest);
  arSystem.enqueue(cTaskQueue, VQCPointer<VQCQueueable>(lRequest));
  immediateCollectionDone();
  arSystem.signal(cTaskAvailability);
}

void VQCSensorQuillonDataPoller::__collectScope(VQCSensorCollectionHost& arHost, uint32_t aBoundary) {
  if (!isEnabled(VQQF_Scope) || !arHost.hasFc()) return;
  try {
    VQCPointer<VQCSensorQapiAdapterList> lList = sCapable(arHost, VQQC_GetScopeData);
    for (VQCPointer<VQCSensorQuillonApiInterface> const& lrAdapter : *lList) lrAdapter->getScopeData(aBoundary);
  } catch (VQCHaltEx const&) {
    throw;
  } catch (VQCException const& acrException) {
    // The scope agent stalled, went out of step or refused: a fault of the
    // scope feature alone. This collection goes on without scope records.
    VQ_LOG(VQLL_Error, "-E-", "collect", cFile, "Scope data collection failed, no scope records at %u: %s",
           static_cast<unsigned int>(aBoundary), acrException.what());
  }
}

void VQCSensorQuillonDataPoller::collect(VQCSystem& arSystem, VQCSensorCollectionHost& arHost, uint32_t aBoundary) {
  uint64_t const lStart = VQMonotonicMicroseconds();
  {
    ControllerLock lLock(arHost.getDataController());
    if (arHost.getDataController() != 0) arHost.getDataController()->purgeCollection(aBoundary);
    VQ_LOG(VQLL_Notice, "-N-", "collect", cFile, "Data Collection --- BEGIN   %d", static_cast<int>(aBoundary));
    if (isEnabled(VQQF_Latency)) {
      __applyDeferredProgramming(arHost, aBoundary);
      VQCPointer<VQCSensorQapiAdapterList> lList = sCapable(arHost, VQQC_GetLatencyData);
      for (VQCPointer<VQCSensorQuillonApiInterface> const& lrAdapter : *lList) lrAdapter->getLatencyData(aBoundary);
    }
  }
  // The exchange with the scope agent runs without the data controller, so
  // that a stalled agent never holds up a GetData answer; the provider takes
  // the controller itself while it files the records.
  __collectScope(arHost, aBoundary);
  {
    ControllerLock lLock(arHost.getDataController());
    VQCPointer<VQCSensorIoTree> const& lrTree = arHost.getIoTree();
    if (lrTree != 0) arHost.getTreeUserRegistry().commitDelta(*lrTree);
  }
  VQ_LOG(VQLL_Notice, "-N-", "collect", cFile, "Data Collection --- END (%lu sec)",
         static_cast<unsigned long>((VQMonotonicMicroseconds() - lStart) / 1000000u));
  __answerImmediateRequest(arSystem);
}

void* QuillonDataPollerThread(void* apArgs) {
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "QuillonDataPollerThread", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  VQCSensorCollectionHost* lpHost = dynamic_cast<VQCSensorCollectionHost*>(lpArgs->mpSystem);
  VQCSensorQuillonDataPoller* lpPoller = dynamic_cast<VQCSensorQuillonDataPoller*>(lpArgs->mpComponent);
  VQ_ASSERT((lpSystem != 0 && lpHost != 0) && (lpPoller != 0), "(lpSensorSystem != 0) && (lpQuillonDataPoller != 0)",
            "QuillonDataPollerThread", cFile);
  while (!lpPoller->isSetForExit()) {
    uint32_t lWait = 0;
    uint32_t const lBoundary = lpPoller->nextBoundary(lpPoller->now(), lWait);
    VQ_LOG(VQLL_Notice, "-N-", "QuillonDataPollerThread", cFile, "Next data collection scheduled at: (%u sec later)",
           lWait);
    sTimedWait(*lpSystem, lWait);
    // Woken early (a signal): wait for the rest, once. The rest is taken
    // from the wall clock, never longer than the first wait, so a step of
    // the clock neither skips nor stretches the boundary.
    uint64_t const lNow = lpPoller->now();
    if (lNow < lBoundary && !lpPoller->isSetForExit()) {
      uint64_t lRest = lBoundary - lNow < lWait ? lBoundary - lNow : lWait;
      VQ_LOG(VQLL_Notice, "-N-", "QuillonDataPollerThread", cFile, "Sleep for %u sec Time",
             static_cast<unsigned int>(lRest));
      sTimedWait(*lpSystem, static_cast<unsigned int>(lRest));
    }
    if (lpPoller->isSetForExit()) {
      VQ_LOG(VQLL_Assert, "-H-", "QuillonDataPollerThread", cFile,
             "Exiting Quillon Data Poller Thread as it is marked for exit.");
      break;
    }
    lpPoller->passBoundary(lBoundary);
    if (lpPoller->takeChangedWaitTime()) {
      VQ_LOG(VQLL_Notice, "-N-", "QuillonDataPollerThread", cFile, "The new wait period is going to be %u seconds",
             lpPoller->getWaitTime());
    }
    if (!lpPoller->isEnabled(VQQF_Latency) && !lpPoller->isEnabled(VQQF_Scope)) {
      VQ_LOG(VQLL_Trace, "-T-", "QuillonDataPollerThread", cFile, "Polling not enabled.. continuing to wait");
      continue;
    }
    lpHost->computeTimeZoneOffset();
    try {
      lpPoller->collect(*lpSystem, *lpHost, lBoundary);
    } catch (VQCHaltEx const&) {
      // The stop cut the collection short (the scope exchange gives up when
      // it sees the stop): an end like any other, not an error.
      if (!lpPoller->isSetForExit()) throw;
      VQ_LOG(VQLL_Assert, "-H-", "QuillonDataPollerThread", cFile,
             "Exiting Quillon Data Poller Thread as it is marked for exit.");
      break;
    } catch (VQCException const& acrException) {
      VQ_LOG(VQLL_Assert, "-H-", "QuillonDataPollerThread", cFile, "Exiting Quillon Poller with error: %s",
             acrException.what());
      lpSystem->makeThreadsToExit();
      return 0;
    }
  }
  VQ_TRACE("QuillonDataPollerThread", cFile, "Left");
  return 0;
}
