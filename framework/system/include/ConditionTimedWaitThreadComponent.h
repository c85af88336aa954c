// VQCConditionTimedWaitThreadComponent: waits on conditionals, each wait
// bounded by a fixed period.
#ifndef VQ_SYSTEM_CONDITIONTIMEDWAITTHREADCOMPONENT_H
#define VQ_SYSTEM_CONDITIONTIMEDWAITTHREADCOMPONENT_H

#include "ConditionWaitThreadComponent.h"
#include "TimedWaitThreadComponent.h"

class VQCConditionTimedWaitThreadComponent : public virtual VQCConditionWaitThreadComponent,
                                             public virtual VQCTimedWaitThreadComponent {
 public:
  VQCConditionTimedWaitThreadComponent(VQThreadProcedure apProcedure, char const* acpName,
                                       VQCSystemInterface* apSystem, unsigned int const* acpConditionals,
                                       unsigned int acCount, unsigned int acWaitTime)
      : VQCThreadComponent(apProcedure, acpName, apSystem),
        VQCConditionWaitThreadComponent(apProcedure, acpName, apSystem, acpConditionals, acCount),
        VQCTimedWaitThreadComponent(apProcedure, acpName, apSystem, acWaitTime) {}
  // For a derived component that builds the virtual bases itself: only the
  // conditionals and the period.
  VQCConditionTimedWaitThreadComponent(unsigned int const* acpConditionals, unsigned int acCount,
                                       unsigned int acWaitTime)
      : VQCThreadComponent(0, "", 0),
        VQCConditionWaitThreadComponent(acpConditionals, acCount),
        VQCTimedWaitThreadComponent(acWaitTime) {}
  ~VQCConditionTimedWaitThreadComponent() override {}

  void finish() override;
};

#endif
