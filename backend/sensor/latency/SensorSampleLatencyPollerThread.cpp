// The thread procedure of the sample-latency poller.
#include "SensorSampleLatencyPollerThread.h"

#include "OsExecute.h"
#include "Log.h"
#include "SensorCollectionHost.h"
#include "System.h"

namespace {
// The name under which this thread's log entries appear.
constexpr char const* cFile = "backend/sensor/latency/SensorSampleLatencyPollerThread";
constexpr char const* cName = "SampleLatencyPollerThread";
// The one conditional the component is set up with and the one sWait waits on; both must use the
// same number.
unsigned int const gcConditionals[1] = {5};

// Waits the wait time on the poller's conditional; nothing signals it, so
// the wait ends by its time-out (or at once when the threads are stopped).
void sWait(VQCSystem& arSystem, unsigned int aSeconds) {
  try {
    arSystem.timedWait(gcConditionals[0], aSeconds);
  } catch (VQCTimeOutEx const&) {
  }
}

void sLogExit() {
  VQ_LOG(VQLL_Assert, "-H-", "SampleLatencyPollerThread", cFile,
         "Exiting Sample Latency Poller Thread as it is marked for exit.");
}
}  // namespace

// The same aWaitTime goes to the timed-wait components and to the poller, and the conditional
// array is given to both condition components.
VQCSensorSampleLatencyPollerThread::VQCSensorSampleLatencyPollerThread(VQCSystemInterface* apSystem,
                                                                       unsigned int aWaitTime, bool aMultipath,
                                                                       VQSensorClock apClock)
    : VQCThreadComponent(SampleLatencyPollerThread, cName, apSystem),
      VQCConditionWaitThreadComponent(SampleLatencyPollerThread, cName, apSystem, gcConditionals, 1),
      VQCTimedWaitThreadComponent(SampleLatencyPollerThread, cName, apSystem, aWaitTime),
      VQCConditionTimedWaitThreadComponent(gcConditionals, 1, aWaitTime),
      VQCSensorSampleLatencyPoller(aWaitTime, aMultipath, apClock) {}

// Waits until the poller is first enabled, then samples and sleeps in turn until marked for exit.
// Settings come from other threads through the poller, which does its own locking.
void* SampleLatencyPollerThread(void* apArgs) {
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "SampleLatencyPollerThread", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  // The same system object is viewed through two interfaces. A failed cast gives null, which the
  // assertion below checks.
  VQCSensorCollectionHost* lpHost = dynamic_cast<VQCSensorCollectionHost*>(lpArgs->mpSystem);
  VQ_ASSERT(0 != lpSystem && 0 != lpHost, "0 != lpSensorSystem", "SampleLatencyPollerThread", cFile);
  VQCSensorSampleLatencyPollerThread* lpPoller = dynamic_cast<VQCSensorSampleLatencyPollerThread*>(lpArgs->mpComponent);
  VQ_ASSERT(0 != lpPoller, "0 != lSampleLatencyPoller", "SampleLatencyPollerThread", cFile);
  unsigned int const lWaitTime = lpPoller->VQCTimedWaitThreadComponent::getWaitTime();
  // The provider is not asked for until sampling has been enabled once. The exit mark is tested
  // before each wait, so it is noticed after one wait at the latest.
  while (!lpPoller->isEnabled()) {
    if (lpPoller->isSetForExit()) {
      sLogExit();
      return 0;
    }
    VQ_LOG(VQLL_Trace, "-T-", "SampleLatencyPollerThread", cFile, "Going to wait for %u seconds", lWaitTime);
    sWait(*lpSystem, lWaitTime);
  }
  try {
    VQCPointer<VQCSensorLatencyCountersProvider> lProvider = lpHost->getLatencyCountersProvider();
    VQ_ASSERT(lProvider != 0, "lProvider != 0", "SampleLatencyPollerThread", cFile);
    while (!lpPoller->isSetForExit()) {
      // This inner wait also ends on the exit mark. The doSampling call that follows tests the
      // enabled flag again under the lock and returns at once if sampling is off.
      while (!lpPoller->isEnabled() && !lpPoller->isSetForExit()) {
        VQ_LOG(VQLL_Trace, "-T-", "SampleLatencyPollerThread", cFile, "Going to wait for %u seconds as not enabled now",
               lWaitTime);
        sWait(*lpSystem, lWaitTime);
      }
      lpPoller->doSampling(*lProvider);
      // The sleep only sets the pace. doSampling measures the real interval, so a long read or a
      // late wake-up does not distort it.
      ClibSleepMS(lpPoller->getSleepTime());
    }
  } catch (VQCException const& acrException) {
    VQ_LOG(VQLL_Assert, "-H-", "SampleLatencyPollerThread", cFile, "Exiting Sample Latency Poller with error: %s",
           acrException.what());
    // An error ends more than this thread: the system is told to make its threads exit. A normal
    // exit does not do that.
    lpSystem->makeThreadsToExit();
    return 0;
  }
  sLogExit();
  return 0;
}
