// The count object shared by all holders of one smart-pointer object.
// increment and decrement are indivisible, so holders on different threads
// agree on which one releases. A count is 8-aligned: the smart pointer keeps
// two small type fields in the low bits of the count's address.
#ifndef VQ_FRAMEWORK_REFERENCECOUNT_H
#define VQ_FRAMEWORK_REFERENCECOUNT_H

#include <atomic>

class alignas(8) VQCReferenceCount {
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

// The count of an object that lives, with its count, in a block its maker
// owns (units cut from one slab): no allocation of its own. When the last
// holder lets go, the release function ends the object and the count and
// gives their place in the block back.
class VQCBlockReferenceCount : public VQCReferenceCount {
 public:
  typedef void (*Release)(VQCBlockReferenceCount* apCount);
  VQCBlockReferenceCount(unsigned int acInitial, Release acRelease)
      : VQCReferenceCount(acInitial), mRelease(acRelease) {}
  void release() { mRelease(this); }

 private:
  Release mRelease;
};

#endif
