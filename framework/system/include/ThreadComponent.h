// VQCThreadComponent: one thread of a daemon, with its procedure, its name,
// the system object it serves and two synchronised flags: set for exit, and
// inited (its thread runs its procedure). The wait kinds derive virtually
// from it, so a component built on two of them has one VQCThreadComponent
// part.
#ifndef VQ_SYSTEM_THREADCOMPONENT_H
#define VQ_SYSTEM_THREADCOMPONENT_H

#include "Pointer.h"
#include "SynchBoolState.h"
#include "Thread.h"
#include "VQString.h"

class VQCThreadComponent {
 public:
  VQCThreadComponent(VQThreadProcedure apProcedure, char const* acpName, VQCSystemInterface* apSystem);
  // Releases the thread object, then the inited flag, then the exit flag.
  virtual ~VQCThreadComponent() {}
  VQCThreadComponent(VQCThreadComponent const&) = delete;
  VQCThreadComponent& operator=(VQCThreadComponent const&) = delete;

  // Called on the component's thread when its procedure has returned: the
  // component no longer counts as inited.
  virtual void finish();

  // True once the component has been told to stop; thread procedures test it
  // in their loops.
  bool isSetForExit() const;
  // Tells the component to stop (the framework's makeThreadsToExit).
  void setForExit();
  // True while the component's thread runs its procedure.
  bool isInited() const;

  // The framework's: starts the thread once; joins it.
  void start();
  void join();
  bool isStarted() const;

  VQThreadProcedure getProcedure() const { return mProcedure; }
  VQCString const& getName() const { return mName; }
  VQCSystemInterface* getSystem() const { return mpSystem; }
  VQSThreadArgs* getArgs() { return &mArgs; }

 protected:
  void setInited(bool acInited);
  friend class VQCThread;

  VQCPointer<VQCSynchBoolState> mExitState;
  VQCPointer<VQCSynchBoolState> mInitState;
  VQCPointer<VQCThread> mThread;

 private:
  VQThreadProcedure mProcedure;
  VQCString mName;
  VQCSystemInterface* mpSystem;
  VQSThreadArgs mArgs;
};

#endif
