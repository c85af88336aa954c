// Thread 7: the tree refresher.
#include "SensorTreeRefresher.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "SensorDataManager.h"
#include "SensorSystem.h"
#include "SensorTreeUserRegistry.h"

namespace {
// Rebuilds the sensor's IO tree in a thread of its own, on a timeout or when enable() signals, as
// long as refreshing is enabled. After a wait the thread procedure checks the exit mark, then the
// enabled flag, and only then calls refresh(). Threads calling enable() or disable() share that
// flag with it, hence mEnabledMutex. refresh() gathers the SAN information first, builds and hands
// out the delta under the tree's refresh lock, and clears that information after unlocking.
char const* const cFile = "backend/sensor/runtime/SensorTreeRefresher";
unsigned int const gcRefresherConditionals[1] = {VQSC_TreeRefresher};

// Holds the tree's refresh lock for a scope, so that a failed build never
// leaves the tree busy for the pollers and the GetData answers.
class RefreshLock {
 public:
  explicit RefreshLock(VQCSensorIoTree& arTree) : mrTree(arTree) { mrTree.lockForRefresh(); }
  ~RefreshLock() { mrTree.unlockAfterRefresh(); }
  RefreshLock(RefreshLock const&) = delete;
  RefreshLock& operator=(RefreshLock const&) = delete;

 private:
  VQCSensorIoTree& mrTree;
};
}  // namespace

// Starts enabled, so the first timeout already brings a refresh without a call of enable().
VQCSensorTreeRefresher::VQCSensorTreeRefresher(VQCSystemInterface* apSystem, unsigned int aWaitTime)
    : VQCThreadComponent(TreeRefresherThread, cName, apSystem),
      VQCConditionWaitThreadComponent(TreeRefresherThread, cName, apSystem, gcRefresherConditionals, 1),
      VQCTimedWaitThreadComponent(TreeRefresherThread, cName, apSystem, aWaitTime),
      VQCConditionTimedWaitThreadComponent(gcRefresherConditionals, 1, aWaitTime),
      mEnabled(true),
      mEnabledMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New) {}

VQCSensorTreeRefresher::~VQCSensorTreeRefresher() {}

bool VQCSensorTreeRefresher::isEnabled() {
  VQCMutexGuard lGuard(*mEnabledMutex);
  return mEnabled;
}

// Signals so that the refresh need not wait for the timeout. The inner scope releases the mutex
// first, because the woken thread takes the same one in isEnabled(). Without a VQCSystem to
// signal, the flag counts from the next timeout.
void VQCSensorTreeRefresher::enable() {
  {
    VQCMutexGuard lGuard(*mEnabledMutex);
    mEnabled = true;
  }
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(getSystem());
  if (lpSystem != 0) lpSystem->signal(VQSC_TreeRefresher);
}

// Sends no signal: the thread keeps waking and skips the work. A refresh already past the
// isEnabled() check runs to its end.
void VQCSensorTreeRefresher::disable() {
  VQCMutexGuard lGuard(*mEnabledMutex);
  mEnabled = false;
}

void VQCSensorTreeRefresher::refresh(VQCSensorDataManager& arManager, VQCSensorTreeUserRegistry& arUsers) {
  // Runs before the lock is taken, so its duration does not add to the time the tree is busy.
  arManager.gatherSanInfo();
  {
    RefreshLock lLock(*arManager.getIoTree());
    VQ_LOG(VQLL_Notice, "-N-", "TreeRefresherThread", cFile, "Starting the tree build");
    arManager.build();
    // Needs the delta that build() has just left. The users are called even for an empty delta,
    // the manager's own handling is not.
    arUsers.handleDelta(arManager.getIoTreeDelta());
    if (!arManager.isDeltaEmpty()) arManager.handleDelta();
    VQ_LOG(VQLL_Notice, "-N-", "TreeRefresherThread", cFile, "Done with the tree build");
  }
  arManager.clearSanInfo();
}

void* TreeRefresherThread(void* lpArgs) {
  VQ_TRACE("TreeRefresherThread", cFile, "Entered");
  VQ_ASSERT(0 != lpArgs, "0 != lpArgs", "TreeRefresherThread", cFile);
  VQSThreadArgs* lpThreadArgs = static_cast<VQSThreadArgs*>(lpArgs);
  VQCSensorSystem* lpSystem = lpThreadArgs->mpSystem ? dynamic_cast<VQCSensorSystem*>(lpThreadArgs->mpSystem) : 0;
  VQCSensorTreeRefresher* lpComponent =
      lpThreadArgs->mpComponent ? dynamic_cast<VQCSensorTreeRefresher*>(lpThreadArgs->mpComponent) : 0;
  if (lpSystem == 0 || lpComponent == 0) {
    VQ_LOG(VQLL_Alert, "-A-", "TreeRefresherThread", cFile,
           "Dynamic cast of base class failed, error. Exiting the thread abnormally.");
    VQ_TRACE("TreeRefresherThread", cFile, "Left");
    return 0;
  }
  VQ_TRACE("TreeRefresherThread", cFile, "Getting the Data Manager.");
  VQCPointer<VQCSensorDataManager> lDataManager = lpSystem->getDataManager();
  VQCSensorTreeUserRegistry& lrUsers = lpSystem->getTreeUserRegistry();
  try {
    while (!lpComponent->isSetForExit()) {
      unsigned int const lWait = lpComponent->getWaitTime();
      VQ_LOG(VQLL_Info, "-I-", "TreeRefresherThread", cFile, "Going to wait for %u seconds", lWait);
      try {
        // A timeout is the ordinary periodic wake-up, so its exception is swallowed and leads to
        // the same checks as a signal.
        lpSystem->timedWait(VQSC_TreeRefresher, lWait);
      } catch (VQCTimeOutEx const&) {
      }
      // The mark may have been set during the wait; the loop condition alone would let one more
      // refresh run first.
      if (lpComponent->isSetForExit()) {
        VQ_LOG(VQLL_Assert, "-H-", "TreeRefresherThread", cFile,
               "Exiting Tree Refresher Thread as it is marked for exit.");
        VQ_TRACE("TreeRefresherThread", cFile, "Left");
        return 0;
      }
      if (!lpComponent->isEnabled()) {
        VQ_TRACE("TreeRefresherThread", cFile, "Polling not enabled.. continuing to wait");
        continue;
      }
      VQ_TRACE("TreeRefresherThread", cFile, "In Enabled state, doing the tree refresh");
      VQCSensorTreeRefresher::refresh(*lDataManager, lrUsers);
    }
  } catch (VQCShutDownEx const&) {
    VQ_LOG(VQLL_Assert, "-H-", "TreeRefresherThread", cFile, "Aborting as Sensor set for exit");
  } catch (VQCException const& acrException) {
    VQ_LOG(VQLL_Assert, "-H-", "TreeRefresherThread", cFile, "Exiting Tree Refresher with error: %s",
           acrException.what());
    // Any other sensor exception stops the remaining threads too, while the shutdown exception
    // above ends just this one.
    lpSystem->makeThreadsToExit();
  }
  VQ_TRACE("TreeRefresherThread", cFile, "Left");
  return 0;
}
