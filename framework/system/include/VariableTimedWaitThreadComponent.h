// VQCVariableTimedWaitThreadComponent: waits a period between its rounds
// that another thread may change while it runs.
#ifndef VQ_SYSTEM_VARIABLETIMEDWAITTHREADCOMPONENT_H
#define VQ_SYSTEM_VARIABLETIMEDWAITTHREADCOMPONENT_H

#include "Mutex.h"
#include "ThreadComponent.h"

class VQCVariableTimedWaitThreadComponent : public virtual VQCThreadComponent {
 public:
  // A new component starts with its change mark cleared.
  VQCVariableTimedWaitThreadComponent(VQThreadProcedure apProcedure, char const* acpName,
                                      VQCSystemInterface* apSystem, unsigned int acWaitTime)
      : VQCThreadComponent(apProcedure, acpName, apSystem), mMutex(), mWaitTime(acWaitTime), mWaitTimeChanged(false) {}
  ~VQCVariableTimedWaitThreadComponent() override {}

  unsigned int getWaitTime() const {
    mMutex.lock();
    unsigned int lWaitTime = mWaitTime;
    mMutex.unlock();
    return lWaitTime;
  }

  void setWaitTime(unsigned int acWaitTime) {
    mMutex.lock();
    mWaitTime = acWaitTime;
    mWaitTimeChanged = true;
    mMutex.unlock();
  }

  // The change mark: true once after one or more setWaitTime calls, false
  // until the next.
  bool takeChangedWaitTime() {
    mMutex.lock();
    bool lChanged = mWaitTimeChanged;
    mWaitTimeChanged = false;
    mMutex.unlock();
    return lChanged;
  }

 protected:
  explicit VQCVariableTimedWaitThreadComponent(unsigned int acWaitTime)
      : VQCThreadComponent(0, "", 0), mMutex(), mWaitTime(acWaitTime), mWaitTimeChanged(false) {}

 private:
  mutable VQCMutex mMutex;
  unsigned int mWaitTime;
  bool mWaitTimeChanged;
};

#endif
