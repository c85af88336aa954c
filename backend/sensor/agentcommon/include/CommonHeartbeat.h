// The pid-file heartbeat of the daemons. Each daemon shows that it lives by
// renewing the modification time of its own pid file (VQCSetHeartbeat) and
// watches a peer by looking at the modification time of the peer's pid file
// (VQCCheckHeartbeat): two checks in a row without a change raise
// VQCHeartbeatFailedEx (492), after which the daemon asks the framework
// whether the peer's process still runs. A peer once found running whose
// process is then gone is known dead at once (hasPeerEnded), without waiting
// for two checks without change.
#ifndef VQ_AGENTCOMMON_COMMONHEARTBEAT_H
#define VQ_AGENTCOMMON_COMMONHEARTBEAT_H

#include <sys/stat.h>

#include <ctime>

#include "Clib.h"
#include "Exceptions.h"
#include "Log.h"
#include "Pointer.h"
#include "System.h"
#include "VQString.h"

class VQCSetHeartbeat {
  static constexpr char const* cFile = "backend/sensor/agentcommon/include/CommonHeartbeat";

 public:
  explicit VQCSetHeartbeat(VQCPointer<VQCString> aPidFile) : mPidFile(aPidFile) {}
  virtual ~VQCSetHeartbeat() {}

  // Sets the file's modification time to now; VQCClibUtimeFailedEx when the
  // file cannot be touched.
  void SetHeartbeat() {
    VQ_LOG(VQLL_Trace, "-T-", "SetHeartbeat", cFile, "%s", "Entered");
    VQ_LOG(VQLL_Trace, "-T-", "SetHeartbeat", cFile, "Setting the mod time of %s", mPidFile->get());
    ClibUtime(mPidFile->get());
    VQ_LOG(VQLL_Trace, "-T-", "SetHeartbeat", cFile, "%s", "Left");
  }

 private:
  VQCPointer<VQCString> mPidFile;
};

class VQCCheckHeartbeat {
  static constexpr char const* cFile = "backend/sensor/agentcommon/include/CommonHeartbeat";

 public:
  VQCCheckHeartbeat(VQCPointer<VQCString> aPidFile, VQCSystemInterface* apSystem)
      : mPidFile(aPidFile), mSystem(apSystem), mLastModTime(0), mMissCount(0), mSeenRunning(false), mWatchStart() {}
  virtual ~VQCCheckHeartbeat() {}

  // Examines the watched file once. A changed modification time resets the
  // count of misses; an unchanged time or a file that cannot be examined
  // counts one; from the second miss in a row on, VQCHeartbeatFailedEx.
  void CheckStatus() {
    VQ_LOG(VQLL_Trace, "-T-", "CheckStatus", cFile, "%s", "Entered");
    struct stat lRecord;
    ClibMemset(&lRecord, 0, sizeof lRecord);
    try {
      ClibStat(mPidFile->get(), &lRecord);
    } catch (VQCClibStatFailedEx const&) {
      VQ_LOG(VQLL_Warning, "-W-", "CheckStatus", cFile, "Failed in stat on %s file", mPidFile->get());
      ++mMissCount;
      VQ_LOG(VQLL_Trace, "-T-", "CheckStatus", cFile, "%s", "Left");
      if (mMissCount > 1) throw VQCHeartbeatFailedEx("", VQEC_HeartbeatFailed);
      return;
    }
    time_t lModTime = lRecord.st_mtime;
    if (mLastModTime == 0) {
      mLastModTime = lModTime;
      VQ_LOG(VQLL_Trace, "-T-", "CheckStatus", cFile, "%s", "Left");
      return;
    }
    if (lModTime != mLastModTime) {
      mLastModTime = lModTime;
      mMissCount = 0;
      VQ_LOG(VQLL_Trace, "-T-", "CheckStatus", cFile, "%s", "Left");
      return;
    }
    ++mMissCount;
    VQ_LOG(VQLL_Trace, "-T-", "CheckStatus", cFile, "%s", "Left");
    if (mMissCount > 1) {
      VQ_LOG(VQLL_Warning, "-W-", "CheckStatus", cFile, "Modfication time of the %s hasn't changed", mPidFile->get());
      throw VQCHeartbeatFailedEx("", VQEC_HeartbeatFailed);
    }
  }

  // Returns when the process behind the watched pid file runs; otherwise the
  // framework's VQCClibGetProcStatusFailedEx passes on. A watcher built
  // without the program's system object cannot ask and raises that exception
  // too.
  void getProcStatus() {
    VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(mSystem);
    if (lpSystem == 0) {
      throw VQCClibGetProcStatusFailedEx("No system object to ask for the process status", VQEC_NotFound);
    }
    VQCString lPath(mPidFile->get());
    lpSystem->getProcStatus(lPath);
  }

  // Begins the watch: notes the time, and whether the peer runs now (asked
  // only when its pid file exists: a peer not started yet is nothing to
  // report). A daemon calls it when its heartbeat thread starts, so that a
  // peer that runs then, or starts later, is known to have run once it has
  // ended.
  void startWatching() {
    clock_gettime(CLOCK_REALTIME, &mWatchStart);
    struct stat lRecord;
    if (statFile(lRecord)) isPeerRunning();
  }

  // Asks whether the peer's process runs now (getProcStatus) and remembers
  // when it does.
  bool isPeerRunning() {
    try {
      getProcStatus();
    } catch (VQCClibGetProcStatusFailedEx const&) {
      return false;
    }
    mSeenRunning = true;
    return true;
  }

  // True when the peer's process does not run now but ran during the watch:
  // it was found running before, or its pid file was written after the watch
  // began. Such a peer cannot come back, so the watcher need not wait for two
  // checks without change. A peer that has not run during the watch (not
  // started yet, or a file left behind by an earlier run that its next run
  // will take over) is judged by the count of misses alone, and so is a peer
  // that runs but stops renewing.
  bool hasPeerEnded() {
    bool const lWasRunning = mSeenRunning;
    if (isPeerRunning()) return false;
    return lWasRunning || writtenDuringWatch();
  }

  // What one check of the peer found.
  enum Outcome {
    cRenewed,  // the peer renews its pid file, or has not missed twice yet
    cStuck,    // two checks without renewal, but its process runs
    cEnded     // its process is gone: after two misses, or at once when it ran during the watch
  };

  // One check of the peer, as the heartbeat threads make it: CheckStatus,
  // and after two misses the process status. acpMissed (a notice, none when
  // 0) is logged under acpMethod/acpFile before the process is asked for.
  Outcome check(char const* acpMissed, char const* acpMethod, char const* acpFile) {
    try {
      CheckStatus();
      return hasPeerEnded() ? cEnded : cRenewed;
    } catch (VQCHeartbeatFailedEx const&) {
      if (acpMissed != 0) VQ_LOG(VQLL_Notice, "-N-", acpMethod, acpFile, "%s", acpMissed);
      try {
        getProcStatus();
      } catch (VQCClibGetProcStatusFailedEx const&) {
        return cEnded;
      }
      return cStuck;
    }
  }

  time_t getLastModTime() const { return mLastModTime; }
  unsigned int getMissCount() const { return mMissCount; }
  bool hasSeenRunning() const { return mSeenRunning; }

 private:
  VQCPointer<VQCString> mPidFile;
  VQCSystemInterface* mSystem;
  // Fills the record with the watched file's status; false, without a log
  // line, when the file cannot be examined.
  bool statFile(struct stat& arRecord) {
    ClibMemset(&arRecord, 0, sizeof arRecord);
    try {
      ClibStat(mPidFile->get(), &arRecord);
    } catch (VQCClibStatFailedEx const&) {
      return false;
    }
    return true;
  }

  // True when the watched file's modification time (to the nanosecond) is
  // later than the start of the watch.
  bool writtenDuringWatch() {
    struct stat lRecord;
    if (mWatchStart.tv_sec == 0 || !statFile(lRecord)) return false;
    if (lRecord.st_mtim.tv_sec != mWatchStart.tv_sec) return lRecord.st_mtim.tv_sec > mWatchStart.tv_sec;
    return lRecord.st_mtim.tv_nsec > mWatchStart.tv_nsec;
  }

  time_t mLastModTime;
  unsigned int mMissCount;
  // isPeerRunning has found the peer's process running.
  bool mSeenRunning;
  // When startWatching began the watch; zero before.
  struct timespec mWatchStart;
};

#endif
