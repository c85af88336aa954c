// VQCConditional: an Os condition variable with its own mutex. The framework's
// wait and signal operations work on the two through getMutex() and
// getCondition(); the condition measures timed waits on CLOCK_MONOTONIC.
#ifndef VQ_OS_CONDITIONAL_H
#define VQ_OS_CONDITIONAL_H

#include <pthread.h>

#include "Exceptions.h"
#include "Log.h"
#include "Mutex.h"
#include "OsMutex.h"

class VQCConditional {
  static constexpr char const* cFile = "backend/os/common/include/Conditional";

 public:
  // mMutex is built first; if the condition cannot be initialised, mMutex is
  // destroyed again on the way out.
  VQCConditional() : mMutex() {
    VQ_TRACE("VQCConditional", cFile, "Entered");
    OsInitConditional(mCondition);
    VQ_TRACE("VQCConditional", cFile, "Left");
  }

  // A failure to destroy the condition is logged and swallowed; mMutex is
  // destroyed after the body, with its own log lines.
  virtual ~VQCConditional() {
    VQ_TRACE("~VQCConditional", cFile, "Entered");
    try {
      OsDestroyConditional(mCondition);
    } catch (VQCException const&) {
      VQ_LOG(VQLL_Trace, "-T-", "~VQCConditional", cFile, "Ignoring exceptions while destructing ...");
    } catch (...) {
      // Letting it out of a destructor would end the process.
      VQ_LOG(VQLL_Trace, "-T-", "~VQCConditional", cFile, "Ignoring exceptions while destructing ...");
    }
    VQ_TRACE("~VQCConditional", cFile, "Left");
  }

  VQCConditional(VQCConditional const&) = delete;
  VQCConditional& operator=(VQCConditional const&) = delete;

  VQCMutex& getMutex() { return mMutex; }
  pthread_cond_t& getCondition() { return mCondition; }

 private:
  VQCMutex mMutex;
  pthread_cond_t mCondition;
};

#endif
