// VQCProcessInstanceManager: single-instance control of a daemon over its pid
// file. The running instance holds an exclusive lock on the pid file for its
// whole life and records its process id in it; the lock, not the recorded
// number alone, tells whether the instance is alive. Because another process
// may delete the pid file (and a new one could then be locked), the instance
// also holds a name of its own in the kernel's abstract socket namespace,
// made from the pid file's path: nobody can remove that name, and it goes
// away with the process.
#ifndef VQ_SYSTEM_PROCESSINSTANCEMANAGER_H
#define VQ_SYSTEM_PROCESSINSTANCEMANAGER_H

#include "Log.h"
#include "VQString.h"

class VQCProcessInstanceManager {
  static constexpr char const* cFile = "backend/system/include/ProcessInstanceManager";

 public:
  explicit VQCProcessInstanceManager(VQCString const& acrPidFilePath)
      : mPidFilePath(acrPidFilePath), mInstanceHandle(-1), mInstanceFlag(false) {
    VQ_TRACE("VQCProcessInstanceManager", cFile, "Entered");
    VQ_TRACE("VQCProcessInstanceManager", cFile, "Left");
  }
  // Closes the pid file without releasing the instance: a process that
  // daemonised leaves the lock to its child.
  virtual ~VQCProcessInstanceManager();

  // True when another process holds the instance. Otherwise this process
  // takes the instance (the lock on the pid file) and false is returned.
  virtual bool isAnInstanceRunning();
  // Records the calling process's id in the pid file, taking the instance
  // first when it is not held yet (VQCExistsEx when another process has it).
  virtual void markAsRunning();
  // Asks the running instance to stop (SIGTERM) and waits, bounded, until it
  // has released the pid file. VQCNotFoundEx when no instance runs,
  // VQCTimeOutEx when it does not stop in time.
  virtual void killRunningInstance();
  // Gives up the instance: removes the pid file and releases the lock.
  virtual void exitInstanceManagement();
  // Returns normally when an instance holds the named pid file's lock (it
  // runs, and has written its number or is about to); raises
  // VQCClibGetProcStatusFailedEx otherwise (no file, or nobody holds it: no
  // number, no such process, or a process that is not the instance, such as
  // a reused process id).
  virtual void getProcStatus(VQCString acPidFilePath);

  VQCString const& getPidFilePath() const { return mPidFilePath; }
  int getInstanceHandle() const { return mInstanceHandle; }
  bool getInstanceFlag() const { return mInstanceFlag; }

 private:
  VQCString mPidFilePath;
  int mInstanceHandle;   // descriptor of the locked pid file, -1 when not held
  bool mInstanceFlag;    // this process holds the instance
  int mInstanceSocket = -1;  // bound to the instance's abstract name while held
};

#endif
