// VQCMutex: a mutual-exclusion lock over the Os layer's mutex (error-checking,
// not recursive). VQCMutexGuard holds one for a scope, so that every way out of
// the scope, an exception included, gives the lock back.
#ifndef VQ_OS_MUTEX_H
#define VQ_OS_MUTEX_H

#include <pthread.h>

#include "Exceptions.h"
#include "Log.h"
#include "OsMutex.h"

class VQCMutex {
  static constexpr char const* cFile = "backend/os/common/include/Mutex";

 public:
  VQCMutex() { OsInitMutex(mMutex); }

  // A failure to destroy is logged and swallowed: the object goes all the same.
  virtual ~VQCMutex() {
    VQ_TRACE("~VQCMutex", cFile, "Entered");
    try {
      OsDestroyMutex(mMutex);
    } catch (VQCException const&) {
      VQ_LOG(VQLL_Trace, "-T-", "~VQCMutex", cFile, "Ignoring exception in Mutex destruction ...");
    } catch (...) {
      // Letting it out of a destructor would end the process.
      VQ_LOG(VQLL_Trace, "-T-", "~VQCMutex", cFile, "Ignoring exception in Mutex destruction ...");
    }
    VQ_TRACE("~VQCMutex", cFile, "Left");
  }

  VQCMutex(VQCMutex const&) = delete;
  VQCMutex& operator=(VQCMutex const&) = delete;

  // Return only when the calling thread holds the mutex; failures are the Os
  // layer's VQCMutexLockFailedEx / VQCMutexUnlockFailedEx, passed on unchanged.
  void lock() { OsLockMutex(mMutex); }
  void unlock() { OsUnlockMutex(mMutex); }

  // The platform mutex, for the framework's waits on condition variables.
  pthread_mutex_t& getNative() { return mMutex; }

 private:
  pthread_mutex_t mMutex;
};

// Locks a mutex on construction and unlocks it when the scope ends unless it
// was unlocked already with unlock(). Use unlock() on the normal path, so that
// an unlock failure reaches the caller; the destructor, reached on an
// exception path, logs and swallows one instead.
class VQCMutexGuard {
  static constexpr char const* cFile = "backend/os/common/include/Mutex";

 public:
  explicit VQCMutexGuard(VQCMutex& arMutex) : mrMutex(arMutex), mHeld(false) {
    mrMutex.lock();
    mHeld = true;
  }

  ~VQCMutexGuard() {
    if (!mHeld) return;
    try {
      mrMutex.unlock();
    } catch (...) {
      VQ_LOG(VQLL_Error, "-E-", "~VQCMutexGuard", cFile, "Unlocking on the way out of a scope failed");
    }
  }

  void unlock() {
    if (!mHeld) return;
    // Not tried twice: a failed unlock leaves nothing the guard could fix.
    mHeld = false;
    mrMutex.unlock();
  }

  // Takes the mutex again after unlock(), for a wait that sleeps without it.
  void relock() {
    if (mHeld) return;
    mrMutex.lock();
    mHeld = true;
  }

  VQCMutexGuard(VQCMutexGuard const&) = delete;
  VQCMutexGuard& operator=(VQCMutexGuard const&) = delete;

 private:
  VQCMutex& mrMutex;
  bool mHeld;
};

#endif
