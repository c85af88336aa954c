// VQCTimedWaitThreadComponent: a thread component that waits a fixed period,
// in seconds, between its rounds.
#ifndef VQ_SYSTEM_TIMEDWAITTHREADCOMPONENT_H
#define VQ_SYSTEM_TIMEDWAITTHREADCOMPONENT_H

#include "ThreadComponent.h"

class VQCTimedWaitThreadComponent : public virtual VQCThreadComponent {
 public:
  VQCTimedWaitThreadComponent(VQThreadProcedure apProcedure, char const* acpName, VQCSystemInterface* apSystem,
                              unsigned int acWaitTime)
      : VQCThreadComponent(apProcedure, acpName, apSystem), mWaitTime(acWaitTime) {}
  ~VQCTimedWaitThreadComponent() override {}

  // The period given to the constructor; it never changes.
  unsigned int getWaitTime() const { return mWaitTime; }

 protected:
  // For a composite component, whose most derived class builds the virtual
  // bases itself.
  explicit VQCTimedWaitThreadComponent(unsigned int acWaitTime)
      : VQCThreadComponent(0, "", 0), mWaitTime(acWaitTime) {}

 private:
  unsigned int mWaitTime;
};

#endif
