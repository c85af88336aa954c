/*
 * Turns failed pthread mutex and condition-variable operations into a log entry followed by a
 * typed exception. The caller owns the pthread objects, passed in by reference, and must
 * initialise one before locking or destroying it. Init and destroy failures pick their exception
 * from the error code, while lock and unlock each throw one fixed type.
 */
#include "OsMutex.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "ErrorText.h"
#include "Exceptions.h"
#include "Log.h"

namespace {

constexpr char const* cFile = "framework/os/src/OsMutex";

void sLogFailure(char const* acpMethod, char const* acpCall, int acError) {
  VQ_LOG(VQLL_Error, "-E-", acpMethod, cFile, "%s failed: %s (%d)", acpCall, OsErrorText(acError).get(), acError);
}

[[noreturn]] void sRaiseInitFailure(char const* acpMethod, char const* acpCall, int acError) {
  sLogFailure(acpMethod, acpCall, acError);
  // EAGAIN means a resource other than memory ran short and is reported like ENOMEM; EINVAL, for
  // example, falls through to VQCVarCreateEx.
  if (acError == ENOMEM || acError == EAGAIN) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  throw VQCVarCreateEx("Variable creation failed", VQEC_VarCreate);
}

[[noreturn]] void sRaiseDestroyFailure(char const* acpMethod, char const* acpCall, int acError) {
  sLogFailure(acpMethod, acpCall, acError);
  // EBUSY means the object is still in use, such as a mutex that is still locked.
  if (acError == EBUSY) throw VQCNotAllowedEx("Not Allowed", VQEC_NotAllowed);
  throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
}

}  // namespace

void OsInitMutex(pthread_mutex_t& arMutex) {
  pthread_mutexattr_t lAttributes;
  int lError = pthread_mutexattr_init(&lAttributes);
  if (lError != 0) sRaiseInitFailure("OsInitMutex", "pthread_mutexattr_init", lError);
  // With this type, relocking by the owner returns EDEADLK instead of hanging, and unlocking by
  // another thread returns EPERM; OsLockMutex and OsUnlockMutex turn these into exceptions.
  lError = pthread_mutexattr_settype(&lAttributes, PTHREAD_MUTEX_ERRORCHECK);
  if (lError == 0) lError = pthread_mutex_init(&arMutex, &lAttributes);
  // Released before the check below, which may throw; the initialised mutex no longer needs the
  // attributes.
  pthread_mutexattr_destroy(&lAttributes);
  if (lError != 0) sRaiseInitFailure("OsInitMutex", "pthread_mutex_init", lError);
}

void OsLockMutex(pthread_mutex_t& arMutex) {
  int lError = pthread_mutex_lock(&arMutex);
  if (lError != 0) {
    sLogFailure("OsLockMutex", "pthread_mutex_lock", lError);
    throw VQCMutexLockFailedEx("Mutex lock failed", VQEC_LockFailed);
  }
}

void OsUnlockMutex(pthread_mutex_t& arMutex) {
  int lError = pthread_mutex_unlock(&arMutex);
  if (lError != 0) {
    sLogFailure("OsUnlockMutex", "pthread_mutex_unlock", lError);
    throw VQCMutexUnlockFailedEx("Mutex unlock failed", VQEC_UnlockFailed);
  }
}

void OsDestroyMutex(pthread_mutex_t& arMutex) {
  int lError = pthread_mutex_destroy(&arMutex);
  if (lError != 0) sRaiseDestroyFailure("OsDestroyMutex", "pthread_mutex_destroy", lError);
}

void OsInitConditional(pthread_cond_t& arCondition) {
  pthread_condattr_t lAttributes;
  int lError = pthread_condattr_init(&lAttributes);
  if (lError != 0) sRaiseInitFailure("OsInitConditional", "pthread_condattr_init", lError);
  // Timed waits on this condition need absolute deadlines taken from CLOCK_MONOTONIC, so changes
  // to the wall clock do not stretch or cut them.
  lError = pthread_condattr_setclock(&lAttributes, CLOCK_MONOTONIC);
  if (lError == 0) lError = pthread_cond_init(&arCondition, &lAttributes);
  pthread_condattr_destroy(&lAttributes);
  if (lError != 0) sRaiseInitFailure("OsInitConditional", "pthread_cond_init", lError);
}

void OsDestroyConditional(pthread_cond_t& arCondition) {
  int lError = pthread_cond_destroy(&arCondition);
  if (lError != 0) sRaiseDestroyFailure("OsDestroyConditional", "pthread_cond_destroy", lError);
}
