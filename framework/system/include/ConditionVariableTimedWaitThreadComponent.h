// VQCConditionVariableTimedWaitThreadComponent: waits on conditionals, each
// wait bounded by a period that may change while the component runs.
#ifndef VQ_SYSTEM_CONDITIONVARIABLETIMEDWAITTHREADCOMPONENT_H
#define VQ_SYSTEM_CONDITIONVARIABLETIMEDWAITTHREADCOMPONENT_H

#include "ConditionWaitThreadComponent.h"
#include "VariableTimedWaitThreadComponent.h"

// Both bases derive virtually from VQCThreadComponent, so an object has a single thread, name and
// pair of exit and inited flags. The conditionals come from one base, the mutex-guarded period
// from the other.
class VQCConditionVariableTimedWaitThreadComponent : public virtual VQCConditionWaitThreadComponent,
                                                     public virtual VQCVariableTimedWaitThreadComponent {
 public:
  VQCConditionVariableTimedWaitThreadComponent(VQThreadProcedure apProcedure, char const* acpName,
                                               VQCSystemInterface* apSystem, unsigned int const* acpConditionals,
                                               unsigned int acCount, unsigned int acWaitTime)
      : VQCThreadComponent(apProcedure, acpName, apSystem),
        VQCConditionWaitThreadComponent(apProcedure, acpName, apSystem, acpConditionals, acCount),
        VQCVariableTimedWaitThreadComponent(apProcedure, acpName, apSystem, acWaitTime) {}
  // For use by a further derived class. That class must initialise the virtual bases itself, the
  // two wait bases included, and the initialisers here are then skipped: the null procedure, the
  // empty name and even the conditionals and period passed in take effect only through its own
  // list.
  VQCConditionVariableTimedWaitThreadComponent(unsigned int const* acpConditionals, unsigned int acCount,
                                               unsigned int acWaitTime)
      : VQCThreadComponent(0, "", 0),
        VQCConditionWaitThreadComponent(acpConditionals, acCount),
        VQCVariableTimedWaitThreadComponent(acWaitTime) {}
  ~VQCConditionVariableTimedWaitThreadComponent() override {}

  void finish() override;
};

#endif
