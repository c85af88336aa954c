/*
 * Runs a component's procedure on a POSIX thread and tracks it with two mutex-guarded flags, exit
 * and inited. VQCThreadComponent::start() raises inited and has VQCThread create the thread. There
 * __run calls the procedure, asks the system to stop if an exception escapes it, and calls
 * finish(), which lowers inited. The owner calls join() before the component is destroyed.
 */
#include "ThreadComponent.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "ConditionTimedWaitThreadComponent.h"
#include "ConditionVariableTimedWaitThreadComponent.h"
#include "ConditionWaitThreadComponent.h"
#include "ErrorText.h"
#include "Exceptions.h"
#include "Log.h"
#include "System.h"

namespace {

constexpr char const* cFile = "framework/system/ThreadComponent";

// Reads a flag under its own mutex.
bool sGet(VQCPointer<VQCSynchBoolState> const& acrState) {
  // The reference is non-const although the pointer is const, so const queries such as isInited()
  // can still take the lock.
  VQCSynchBoolState& lrState = *acrState;
  lrState.lock();
  bool lValue = lrState.get();
  lrState.unlock();
  return lValue;
}

void sSet(VQCPointer<VQCSynchBoolState> const& acrState, bool acValue) {
  VQCSynchBoolState& lrState = *acrState;
  lrState.lock();
  if (acValue) {
    lrState.set();
  } else {
    lrState.clear();
  }
  lrState.unlock();
}

// A thread that ends by an exception leaves the daemon without one of its
// parts: the whole system is told to stop.
void sStopSystem(VQCThreadComponent* apComponent) {
  // A null system, or one that is not a VQCSystem, gives null here, and nothing is stopped.
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(apComponent->getSystem());
  if (lpSystem != 0) {
    // This runs inside __run's catch handlers: an exception leaving it would escape the thread
    // function and terminate the process.
    try {
      lpSystem->makeThreadsToExit();
    } catch (...) {
      VQ_LOG(VQLL_Critical, "-C-", "run", cFile, "Stopping the threads failed");
    }
  }
}

}  // namespace

VQCThread::VQCThread() : mThread(), mStarted(false), mJoined(false) {}

VQCThread::~VQCThread() {
  // A thread is joined before its component goes; one that was not is let go
  // rather than left as a zombie thread.
  if (mStarted && !mJoined) pthread_detach(mThread);
}

void VQCThread::start(VQCThreadComponent* apComponent) {
  // mStarted stays true after join(), so a VQCThread runs at most one thread; a failed
  // pthread_create leaves it false, and start() may be tried again.
  if (mStarted) throw VQCRepeatEx("Thread already started", VQEC_Repeat);
  int lResult = pthread_create(&mThread, 0, &VQCThread::__run, apComponent);
  if (lResult != 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot start thread %s: %s", apComponent->getName().get(),
             OsErrorText(lResult).get());
    VQ_LOG(VQLL_Error, "-E-", "start", cFile, "%s", lMessage);
    throw VQCVarCreateEx(lMessage, VQEC_VarCreate);
  }
  mStarted = true;
  // The kernel keeps at most 15 characters of a thread's name.
  char lName[16];
  // snprintf cuts the name because pthread_setname_np refuses a longer one:
  // "SensorCollectorThread" becomes "SensorCollector".
  snprintf(lName, sizeof lName, "%s", apComponent->getName().get());
  pthread_setname_np(mThread, lName);
}

void VQCThread::join() {
  if (!mStarted || mJoined) return;
  // Set before the wait, so that neither a later join() nor the destructor uses the handle again.
  mJoined = true;
  pthread_join(mThread, 0);
}

void* VQCThread::__run(void* apComponent) {
  VQCThreadComponent* lpComponent = static_cast<VQCThreadComponent*>(apComponent);
  VQ_LOG(VQLL_Info, "-I-", "run", cFile, "Thread %s started", lpComponent->getName().get());
  try {
    lpComponent->getProcedure()(lpComponent->getArgs());
  } catch (VQCException const& acrException) {
    VQ_LOG(VQLL_Critical, "-C-", "run", cFile, "Thread %s ended with exception: %s (%u)",
           lpComponent->getName().get(), acrException.what(), acrException.getCode());
    sStopSystem(lpComponent);
  } catch (std::exception const& acrException) {
    VQ_LOG(VQLL_Critical, "-C-", "run", cFile, "Thread %s ended with exception: %s", lpComponent->getName().get(),
           acrException.what());
    sStopSystem(lpComponent);
  } catch (...) {
    VQ_LOG(VQLL_Critical, "-C-", "run", cFile, "Thread %s ended with an unknown exception",
           lpComponent->getName().get());
    sStopSystem(lpComponent);
  }
  try {
    // Reached after a normal return and after a caught exception alike. The component is still
    // used below, so a false isInited() does not mean it may be destroyed; join() must return
    // first.
    lpComponent->finish();
  } catch (...) {
    VQ_LOG(VQLL_Error, "-E-", "run", cFile, "Finishing thread %s failed", lpComponent->getName().get());
  }
  VQ_LOG(VQLL_Info, "-I-", "run", cFile, "Thread %s ended", lpComponent->getName().get());
  return 0;
}

VQCThreadComponent::VQCThreadComponent(VQThreadProcedure apProcedure, char const* acpName,
                                       VQCSystemInterface* apSystem)
    : mExitState(new (std::nothrow) VQCSynchBoolState, VQPST_Individual, VQPAT_New),
      mInitState(new (std::nothrow) VQCSynchBoolState, VQPST_Individual, VQPAT_New),
      mThread(new (std::nothrow) VQCThread, VQPST_Individual, VQPAT_New),
      mProcedure(apProcedure),
      mName(acpName != 0 ? acpName : ""),
      mpSystem(apSystem),
      mArgs() {
  // The procedure receives this object's own address, so the component must stay alive and in
  // place until its thread has ended.
  mArgs.mpComponent = this;
  mArgs.mpSystem = apSystem;
}

void VQCThreadComponent::finish() { setInited(false); }

bool VQCThreadComponent::isSetForExit() const { return sGet(mExitState); }

// Raises the flag without interrupting or waiting; the procedure has to check isSetForExit() and
// return by itself.
void VQCThreadComponent::setForExit() { sSet(mExitState, true); }

bool VQCThreadComponent::isInited() const { return sGet(mInitState); }

void VQCThreadComponent::setInited(bool acInited) { sSet(mInitState, acInited); }

void VQCThreadComponent::start() {
  if (mProcedure == 0) throw VQCInvalidEx("Thread component without procedure", VQEC_Invalid);
  // Inited from the start on, so that a component is never seen as ended
  // before its thread ran.
  setInited(true);
  // Raising inited after this call could overwrite the false already written by a thread that
  // ended quickly.
  try {
    mThread->start(this);
  } catch (...) {
    // After a failed creation no thread will call finish(), so the flag is lowered here.
    setInited(false);
    throw;
  }
}

void VQCThreadComponent::join() { mThread->join(); }

bool VQCThreadComponent::isStarted() const { return mThread->isStarted(); }

void VQCConditionWaitThreadComponent::finish() { VQCThreadComponent::finish(); }

void VQCConditionTimedWaitThreadComponent::finish() { VQCConditionWaitThreadComponent::finish(); }

void VQCConditionVariableTimedWaitThreadComponent::finish() { VQCConditionWaitThreadComponent::finish(); }
