// VQCProcessInstanceManager: single-instance control of a daemon. The
// running instance holds an exclusive lock on its instance lock file for its
// whole life and records its process id in its pid file; the lock, not the
// recorded number alone, tells whether the instance is alive. The lock file
// lies beside the pid file, named like it with ".lock" for ".pid"
// (quv-sn.lock). It is created with mode 0600 and used only when it is a
// regular file of the daemon's user that nobody else may open, so no other
// user can open, take or hold the lock and keep the daemon from starting. It
// is never removed: deleting the pid file lets no second instance start, and
// no start can lock a file that is being removed.
#ifndef VQ_SYSTEM_PROCESSINSTANCEMANAGER_H
#define VQ_SYSTEM_PROCESSINSTANCEMANAGER_H

#include <sys/types.h>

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
  // has released its lock. VQCNotFoundEx when no instance runs, VQCTimeOutEx
  // when it does not stop in time, VQCInvalidEx when its files are refused.
  virtual void killRunningInstance();
  // Gives up the instance: removes the pid file and releases the lock.
  virtual void exitInstanceManagement();
  // Returns normally when an instance holds the lock of the named pid file's
  // instance (it runs, and has written its number or is about to); raises
  // VQCClibGetProcStatusFailedEx otherwise (nobody holds it: no number, no
  // such process, or a process that is not the instance, such as a reused
  // process id).
  virtual void getProcStatus(VQCString acPidFilePath);

  // The instance lock file of a pid file: ".pid" replaced by ".lock", or
  // ".lock" added when the name does not end in ".pid".
  static VQCString lockFilePathOf(VQCString const& acrPidFilePath);

  // The process id a pid file records (a regular file, opened without
  // following a link); 0 when it cannot be read or records none.
  static pid_t pidRecordedIn(char const* acpPidFilePath);

  VQCString const& getPidFilePath() const { return mPidFilePath; }
  int getInstanceHandle() const { return mInstanceHandle; }
  bool getInstanceFlag() const { return mInstanceFlag; }

 private:
  VQCString mPidFilePath;
  int mInstanceHandle;   // descriptor of the pid file, -1 when not held
  bool mInstanceFlag;    // this process holds the instance
  int mLockHandle = -1;  // descriptor of the locked instance lock file, -1 when not held
};

#endif
