// The pid-file heartbeat of the daemons. Each daemon shows that it lives by
// renewing the modification time of its own pid file (VQCSetHeartbeat) and
// watches a peer by looking at the modification time of the peer's pid file
// (VQCCheckHeartbeat): two checks in a row without a change raise
// VQCHeartbeatFailedEx (492), after which the daemon asks the framework
// whether the peer's process still runs. A peer that dies is therefore
// found two to three periods after its last renewal: the first check that
// sees the time unchanged counts a miss, the next one asks for the process.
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
      : mPidFile(aPidFile), mSystem(apSystem), mLastModTime(0), mMissCount(0) {}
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

  // What one check of the peer found.
  enum Outcome {
    cRenewed,  // the peer renews its pid file, or has not missed twice in a row yet
    cStuck,    // two checks in a row without renewal, but its process runs
    cEnded     // two checks in a row without renewal, and its process is gone
  };

  // One check of the peer, as the heartbeat threads make it: CheckStatus,
  // and from the second miss in a row on the process status. acpMissed (a
  // notice, none when 0) is logged under acpMethod/acpFile before the process
  // is asked for.
  Outcome check(char const* acpMissed, char const* acpMethod, char const* acpFile) {
    try {
      CheckStatus();
      return cRenewed;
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

 private:
  VQCPointer<VQCString> mPidFile;
  VQCSystemInterface* mSystem;
  time_t mLastModTime;
  unsigned int mMissCount;
};

#endif
