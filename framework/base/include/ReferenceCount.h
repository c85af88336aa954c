// The count object shared by all holders of one smart-pointer object.
// increment and decrement are indivisible, so holders on different threads
// agree on which one releases.
#ifndef VQ_FRAMEWORK_REFERENCECOUNT_H
#define VQ_FRAMEWORK_REFERENCECOUNT_H

#include <atomic>

class VQCReferenceCount {
 public:
  explicit VQCReferenceCount(unsigned int acInitial) : mCount(acInitial) {}
  ~VQCReferenceCount() = default;
  VQCReferenceCount(VQCReferenceCount const&) = delete;
  VQCReferenceCount& operator=(VQCReferenceCount const&) = delete;

  void increment() { mCount.fetch_add(1, std::memory_order_relaxed); }
  // Returns the count that remains; 0 means the caller was the last holder.
  unsigned int decrement() { return mCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  unsigned int get() const { return mCount.load(std::memory_order_acquire); }

 private:
  std::atomic<unsigned int> mCount;
};

#endif
