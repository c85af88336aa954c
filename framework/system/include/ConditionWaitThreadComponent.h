// VQCConditionWaitThreadComponent: a thread component that waits on some of
// the system's conditionals, given by their numbers.
#ifndef VQ_SYSTEM_CONDITIONWAITTHREADCOMPONENT_H
#define VQ_SYSTEM_CONDITIONWAITTHREADCOMPONENT_H

#include "ThreadComponent.h"
#include "VQVector.h"

class VQCConditionWaitThreadComponent : public virtual VQCThreadComponent {
 public:
  VQCConditionWaitThreadComponent(VQThreadProcedure apProcedure, char const* acpName, VQCSystemInterface* apSystem,
                                  unsigned int const* acpConditionals, unsigned int acCount)
      : VQCThreadComponent(apProcedure, acpName, apSystem), mConditionals(acCount) {
    __fill(acpConditionals, acCount);
  }
  ~VQCConditionWaitThreadComponent() override {}

  void finish() override;

  // The numbers of the conditionals the component waits on.
  VQCVector<unsigned int> const& getConditionals() const { return mConditionals; }

 protected:
  VQCConditionWaitThreadComponent(unsigned int const* acpConditionals, unsigned int acCount)
      : VQCThreadComponent(0, "", 0), mConditionals(acCount) {
    __fill(acpConditionals, acCount);
  }

 private:
  void __fill(unsigned int const* acpConditionals, unsigned int acCount) {
    for (unsigned int lIndex = 0; acpConditionals != 0 && lIndex < acCount; ++lIndex) {
      mConditionals.add(acpConditionals[lIndex]);
    }
  }

  VQCVector<unsigned int> mConditionals;
};

#endif
