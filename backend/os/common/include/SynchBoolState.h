// VQCSynchBoolState: a flag with a mutex. The accessors take no lock: the user
// brackets every access with lock() and unlock(), and takes the flag's mutex
// before any other mutex that the flag guards.
#ifndef VQ_OS_SYNCHBOOLSTATE_H
#define VQ_OS_SYNCHBOOLSTATE_H

#include <new>

#include "Mutex.h"
#include "Pointer.h"

class VQCSynchBoolState {
 public:
  // An allocation failure of the mutex is VQCNoMemoryEx "Out of Memory" (2).
  VQCSynchBoolState() : mState(false), mMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New) {}
  virtual ~VQCSynchBoolState() {}

  VQCSynchBoolState(VQCSynchBoolState const&) = delete;
  VQCSynchBoolState& operator=(VQCSynchBoolState const&) = delete;

  void lock() { mMutex->lock(); }
  void unlock() { mMutex->unlock(); }

  bool get() const { return mState; }
  void set() { mState = true; }
  void clear() { mState = false; }

 private:
  bool mState;
  VQCPointer<VQCMutex> mMutex;
};

#endif
