// The daemons' shared main: life cycle, exit status, run directory.
#include "DaemonMain.h"

#include <sys/stat.h>

#include <cerrno>

#include "Clib.h"
#include "ErrorText.h"
#include "Exceptions.h"
#include "Log.h"
#include "System.h"
#include "SystemMain.h"

namespace {

void sLog(VQSDaemonLogLine const& acrLine, char const* acpFile, char const* acpDetail = "") {
  if (acrLine.mpText == 0) return;
  VQ_LOG(acrLine.mLevel, LogTagOf(acrLine.mLevel), "main", acpFile, acrLine.mpText, acpDetail);
}

}  // namespace

int RunDaemonMain(int argc, char** argv, VQCSystem* (*acCreate)(), VQSDaemonExitTexts const& acrTexts) {
  int lStatus = 0;
  try {
    VQCSystem* lpSystem = acCreate();
    if (lpSystem == 0) {
      sLog(acrTexts.mNoSystem, acrTexts.mpFile);
      LogFlush();
      return 1;
    }
    setSystemObject(lpSystem);
    SystemMain(argc, argv);
    sLog(acrTexts.mExiting, acrTexts.mpFile);
  } catch (VQCParentExitEx const&) {
    // The daemon goes on in the child; the parent only lets go of its copy.
    sLog(acrTexts.mParentExit, acrTexts.mpFile);
    VQCSystem* lpSystem = getSystemObject();
    if (lpSystem != 0) {
      lpSystem->postDestroy();
      setSystemObject(0);
      delete lpSystem;
    }
  } catch (VQCExitConditionEx const& acrException) {
    sLog(acrTexts.mExitCondition, acrTexts.mpFile, acrException.what());
  } catch (VQCException const& acrException) {
    // A start (or -s) that failed must not look like success to whoever
    // started the daemon.
    sLog(acrTexts.mFailure, acrTexts.mpFile, acrException.what());
    lStatus = acrTexts.mFailureStatus;
  }
  LogFlush();
  return lStatus;
}

void CreateRunDirectory(char const* acpPath, char const* acpFile, char const* acpExistsText) {
  VQ_LOG(VQLL_Trace, "-T-", "sCreateRtdir", acpFile, "Trying to create '%s'", acpPath);
  try {
    ClibMkdir(acpPath, 01777);
  } catch (VQCExistsEx const&) {
    VQ_LOG(VQLL_Warning, "-W-", "sCreateRtdir", acpFile, acpExistsText, acpPath);
    return;
  }
  // The umask may have taken the sticky bit or others' bits away.
  if (chmod(acpPath, 01777) != 0)
    VQ_LOG(VQLL_Warning, "-W-", "sCreateRtdir", acpFile, "Cannot set the mode of '%s': %s", acpPath,
           OsErrorText(errno).get());
}
