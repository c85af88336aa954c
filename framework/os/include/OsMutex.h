// Operating-system mutexes and condition variables over POSIX threads.
//
// Mutexes are error-checking (not recursive): locking a mutex twice on one
// thread, unlocking one the thread does not hold, or destroying one that is
// held is reported instead of deadlocking or corrupting it. Condition
// variables measure timed waits on CLOCK_MONOTONIC, so setting the wall clock
// neither shortens nor lengthens a wait; a deadline for pthread_cond_timedwait
// must therefore be taken from clock_gettime(CLOCK_MONOTONIC).
//
// Every failure is raised as an exception of the VQCException family:
//   init:    VQCNoMemoryEx (2) when resources are short, else VQCVarCreateEx (4)
//   lock:    VQCMutexLockFailedEx (335)
//   unlock:  VQCMutexUnlockFailedEx (336)
//   destroy: VQCNotAllowedEx (9) for an object in use, else VQCInvalidEx (6)
#ifndef VQ_FRAMEWORK_OSMUTEX_H
#define VQ_FRAMEWORK_OSMUTEX_H

#include <pthread.h>

void OsInitMutex(pthread_mutex_t& arMutex);
void OsLockMutex(pthread_mutex_t& arMutex);
void OsUnlockMutex(pthread_mutex_t& arMutex);
void OsDestroyMutex(pthread_mutex_t& arMutex);

void OsInitConditional(pthread_cond_t& arCondition);
void OsDestroyConditional(pthread_cond_t& arCondition);

#endif
