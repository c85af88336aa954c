#include "SystemMain.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "Deadline.h"
#include "ErrorText.h"
#include "Exceptions.h"
#include "Log.h"
#include "SignalThread.h"
#include "System.h"

namespace {

constexpr char const* cFile = "framework/system/SystemMain";

VQCSystem* gpSystemObject = 0;
std::atomic<unsigned int> gHbTimeout{240};
// -b and -d were given: defaults set later do not replace them.
std::atomic<bool> gHbTimeoutGiven{false};
std::atomic<bool> gLogCodeGiven{false};

// A stop signal taken by the signal thread (SignalThread.h): the threads of
// the system object are told to exit.
void sOnStopSignal(int acSignal) {
  VQ_LOG(VQLL_Notice, "-N-", "signalThread", cFile, "Received signal %d, stopping", acSignal);
  VQCSystem* lpSystem = gpSystemObject;
  if (lpSystem == 0) return;
  try {
    lpSystem->makeThreadsToExit();
  } catch (VQCException const& acrException) {
    VQ_LOG(VQLL_Error, "-E-", "signalThread", cFile, "Stopping the threads failed: %s", acrException.what());
  }
}

VQCSignalThread gSignalThread(&sOnStopSignal);

// Stops the signal thread when the life cycle is left, by any path.
class CSignalThreadGuard {
 public:
  ~CSignalThreadGuard() { gSignalThread.stop(); }
};

// Set once a failed start has said why on standard error.
bool gReasonShown = false;

void sErrorToTerminal(VQCSystem& arSystem, char const* acpText) {
  fprintf(stderr, "%s: %s\n", arSystem.getName().get(), acpText);
  fflush(stderr);
  gReasonShown = true;
}

// What makes a directory unfit to hold a daemon's files, 0 when nothing. A
// directory that another user owns, or that group or others may write, is
// refused: whoever can write it could delete the pid file, plant a file
// under the log's name or swap a directory for a link.
char const* sDirectoryProblem(char const* acpDir) {
  struct stat lInfo;
  if (stat(acpDir, &lInfo) != 0) return "cannot be examined";
  if (!S_ISDIR(lInfo.st_mode)) return "is not a directory";
  if (lInfo.st_uid != geteuid()) return "is not owned by this user";
  if ((lInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by group or others";
  return 0;
}

// The daemon builds its paths (pid file, fifos, backup file) from
// VQ_QUV_SENSOR_DIR and its log's from VQ_QUV_LOG_DIR. An empty value counts
// as unset. A daemon works from "/", so a relative directory is made
// absolute. A directory that sDirectoryProblem finds unfit ends the start.
void sCheckDirectoryVariable(VQCSystem& arSystem, char const* acpVariable) {
  char const* lpDir = getenv(acpVariable);
  if (lpDir == 0) return;
  if (lpDir[0] == '\0') {
    unsetenv(acpVariable);
    return;
  }
  if (lpDir[0] != '/') {
    char* lpAbsolute = realpath(lpDir, 0);
    if (lpAbsolute != 0) {
      setenv(acpVariable, lpAbsolute, 1);
      free(lpAbsolute);
      lpDir = getenv(acpVariable);
    }
  }
  char const* lpProblem = sDirectoryProblem(lpDir);
  if (lpProblem == 0) return;
  char lMessage[VQCException::cMessageSize];
  snprintf(lMessage, sizeof lMessage, "%s %s %s; refusing to use it", acpVariable, lpDir, lpProblem);
  VQ_LOG(VQLL_Error, "-E-", "SysInit", cFile, "%s", lMessage);
  sErrorToTerminal(arSystem, lMessage);
  throw VQCInvalidEx(lMessage, VQEC_Invalid);
}

// Where the log files go, and why there.
struct SLogDirectory {
  std::string mPath;
  // VQ_QUV_LOG_DIR names a directory that sDirectoryProblem refuses: what is
  // wrong with it. 0 otherwise.
  char const* mpProblem = 0;
  // Set when the log falls back to /tmp: why no directory of the daemon's
  // own could be used.
  char const* mpFallbackReason = 0;
};

// $VQ_QUV_LOG_DIR when set (made absolute), else $VQ_QUV_SENSOR_DIR/log
// (created when missing), else /tmp.
SLogDirectory sLogDirectory() {
  SLogDirectory lResult;
  char const* lpLogDir = getenv("VQ_QUV_LOG_DIR");
  if (lpLogDir != 0 && *lpLogDir != '\0') {
    lResult.mPath = lpLogDir;
    if (lpLogDir[0] != '/') {
      char* lpAbsolute = realpath(lpLogDir, 0);
      if (lpAbsolute != 0) lResult.mPath = lpAbsolute;
      free(lpAbsolute);
    }
    lResult.mpProblem = sDirectoryProblem(lResult.mPath.c_str());
    return lResult;
  }
  char const* lpSensorDir = getenv("VQ_QUV_SENSOR_DIR");
  if (lpSensorDir != 0 && *lpSensorDir != '\0') {
    std::string lDir(lpSensorDir);
    lDir += "/log";
    // Only a directory of this user that nobody else may write: a link put
    // in its place would lead the log anywhere.
    struct stat lInfo;
    if ((mkdir(lDir.c_str(), 0700) == 0 || errno == EEXIST) && lstat(lDir.c_str(), &lInfo) == 0 &&
        S_ISDIR(lInfo.st_mode) && lInfo.st_uid == geteuid() && (lInfo.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
      lResult.mPath = lDir;
      return lResult;
    }
    lResult.mpFallbackReason = "VQ_QUV_LOG_DIR is not set and VQ_QUV_SENSOR_DIR/log is not a directory of this user "
                               "that only it may write";
  } else {
    lResult.mpFallbackReason = "neither VQ_QUV_LOG_DIR nor VQ_QUV_SENSOR_DIR is set";
  }
  lResult.mPath = "/tmp";
  return lResult;
}

}  // namespace

// ------------------------------------------------------------ system object

void setSystemObject(VQCSystem* apSystem) { gpSystemObject = apSystem; }

VQCSystem* getSystemObject() { return gpSystemObject; }

void RegisterSignalHandler(int acSignal, void (*apHandler)(int)) {
  struct sigaction lAction;
  memset(&lAction, 0, sizeof lAction);
  lAction.sa_handler = apHandler;
  sigemptyset(&lAction.sa_mask);
  lAction.sa_flags = SA_RESTART;
  if (sigaction(acSignal, &lAction, 0) != 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot register a handler for signal %d: %s", acSignal,
             OsErrorText(errno).get());
    throw VQCRegisterFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
}

// ---------------------------------------------------------------- heartbeat

void setHbTimeout(unsigned int acSeconds) { gHbTimeout.store(acSeconds); }

void getHbTimeout(unsigned int& arSeconds) { arSeconds = gHbTimeout.load(); }

unsigned int getHbTimeout() { return gHbTimeout.load(); }

void setDefaultHbTimeout(unsigned int acSeconds) {
  if (!gHbTimeoutGiven.load()) gHbTimeout.store(acSeconds);
}

void setHbTimeoutOption(unsigned int acSeconds) {
  gHbTimeout.store(acSeconds);
  gHbTimeoutGiven.store(true);
}

// ---------------------------------------------------------------------- log

VQCString getLogDir() { return VQCString(sLogDirectory().mPath.c_str()); }

namespace {

// Directs the log to the named file, a name without '/' in the log
// directory. Sets arPath to the file's path and, when it fails, arWhy to the
// reason. A log that falls back to /tmp says so on standard error: the
// operator looks for it elsewhere.
bool sOpenLogFile(char const* acpName, std::string& arPath, std::string& arWhy) {
  char const* lpFallbackReason = 0;
  if (strchr(acpName, '/') != 0) {
    arPath = acpName;
  } else {
    SLogDirectory lDirectory = sLogDirectory();
    arPath = lDirectory.mPath + "/" + acpName;
    if (lDirectory.mpProblem != 0) {
      arWhy = "VQ_QUV_LOG_DIR " + lDirectory.mPath + " " + lDirectory.mpProblem;
      return false;
    }
    lpFallbackReason = lDirectory.mpFallbackReason;
  }
  char const* lpProblem = 0;
  if (!LogSetFile(arPath.c_str(), &lpProblem)) {
    arWhy = lpProblem != 0 ? lpProblem : OsErrorText(errno).get();
    return false;
  }
  if (lpFallbackReason != 0) {
    fprintf(stderr, "%s: logging to %s: %s\n", program_invocation_short_name, arPath.c_str(), lpFallbackReason);
    fflush(stderr);
  }
  return true;
}

}  // namespace

void setLogFilePath(char const* acpPath) {
  if (acpPath == 0 || *acpPath == '\0') {
    LogSetFile(0);
    return;
  }
  std::string lPath;
  std::string lWhy;
  if (!sOpenLogFile(acpPath, lPath, lWhy)) {
    VQ_LOG(VQLL_Warning, "-W-", "setLogFilePath", cFile, "Cannot open log file %s: %s; logging to standard error",
           lPath.c_str(), lWhy.c_str());
  }
}

void CreateLogger(char const* acpPath) {
  if (acpPath == 0 || *acpPath == '\0') throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  std::string lPath;
  std::string lWhy;
  if (!sOpenLogFile(acpPath, lPath, lWhy)) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot open log file %s: %s", lPath.c_str(), lWhy.c_str());
    throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
  }
}

void setLogCode(unsigned int acCode) { LogSetCode(acCode); }

void setDefaultLogCode(unsigned int acCode) {
  if (!gLogCodeGiven.load()) LogSetCode(acCode);
}

void setLogCodeOption(unsigned int acCode) {
  LogSetCode(acCode);
  gLogCodeGiven.store(true);
}

unsigned int getLogCode() { return LogGetCode(); }

// --------------------------------------------------------------- life cycle

namespace {

// Runs init and starts the threads; when that fails, the threads already
// started are stopped and joined and what init built is taken down before
// the failure goes on to main.
void sInit(VQCSystem& arSystem) {
  try {
    arSystem.init();
    arSystem.openRegisteredChannels();
    arSystem.startThreads();
    arSystem.postThreadsInit();
    arSystem.createStartUpEvent();
  } catch (...) {
    VQ_LOG(VQLL_Error, "-E-", "SysInit", cFile, "Initialisation of %s failed; shutting down",
           arSystem.getName().get());
    try {
      arSystem.makeThreadsToExit();
      arSystem.waitForThreads();
      arSystem.destroy();
    } catch (VQCException const& acrException) {
      VQ_LOG(VQLL_Error, "-E-", "SysInit", cFile, "Ignoring failure while shutting down: %s", acrException.what());
    }
    try {
      arSystem.exitInstanceManagement();
      arSystem.postDestroy();
    } catch (VQCException const& acrException) {
      VQ_LOG(VQLL_Error, "-E-", "SysInit", cFile, "Ignoring failure while shutting down: %s", acrException.what());
    }
    throw;
  }
}

// The life cycle's steps, 1 to 9 (SystemMain.h).
void sLifeCycle(VQCSystem& arSystem, int argc, char** argv) {
  VQCSystem& lrSystem = arSystem;
  VQ_LOG(VQLL_Info, "-I-", "SysInit", cFile, "Starting %s", lrSystem.getName().get());
  OsClearStop();
  gHbTimeoutGiven.store(false);
  gLogCodeGiven.store(false);

  // Stop signals wait, blocked, for the signal thread; a broken pipe is an
  // error of the write, not the end of the process.
  sigset_t lStopSignals;
  VQCSignalThread::stopSignals(lStopSignals);
  pthread_sigmask(SIG_BLOCK, &lStopSignals, 0);
  signal(SIGPIPE, SIG_IGN);

  sCheckDirectoryVariable(lrSystem, "VQ_QUV_SENSOR_DIR");
  sCheckDirectoryVariable(lrSystem, "VQ_QUV_LOG_DIR");

  // 1. options as described by the daemon.
  lrSystem.setCmdLineArgDescs();
  try {
    lrSystem.processCommandLine(argc, argv);
  } catch (VQCInvalidEx const& acrException) {
    sErrorToTerminal(lrSystem, acrException.what());
    throw;
  }

  // 2, 3. the daemon's defaults, then the options over them.
  lrSystem.preInit();
  try {
    lrSystem.processCommandLineArguments();
  } catch (VQCInvalidEx const& acrException) {
    sErrorToTerminal(lrSystem, acrException.what());
    throw;
  }
  lrSystem.applySettings();

  // 4. the options that answer and end.
  VQCCommandLineParser& lrParser = *lrSystem.getCommandLineParser();
  if (lrParser.hasArgument("-h")) lrSystem.displayHelpAndExit();
  if (lrParser.hasArgument("-v")) {
    if (lrSystem.getVersion() != 0) lrSystem.displayVersionAndExit();
    // The version of some daemons is set only by init; the name is all
    // there is to show before.
    std::cout << lrSystem.getName().get() << " v";
    std::cout.flush();
    exit(0);
  }
  bool lHaveInstanceManager = lrSystem.hasProcessInstanceManager();
  if (lrParser.hasArgument("-s")) {
    if (!lHaveInstanceManager) {
      sErrorToTerminal(lrSystem, "no pid file to find a running instance by");
      throw VQCExitConditionEx("No pid file to find a running instance by", VQEC_ExitCondition);
    }
    try {
      lrSystem.killRunningInstance();
    } catch (VQCNotFoundEx const&) {
      sErrorToTerminal(lrSystem, "no running instance");
      throw VQCExitConditionEx("No running instance to stop", VQEC_ExitCondition);
    } catch (VQCException const& acrException) {
      sErrorToTerminal(lrSystem, acrException.what());
      throw;
    }
    throw VQCExitConditionEx("Stopped the running instance", VQEC_ExitCondition);
  }

  // 5. one instance only.
  if (lHaveInstanceManager && lrSystem.isAnInstanceRunning()) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Another instance of %s is running (%s)", lrSystem.getName().get(),
             lrSystem.getPidFilePathStr().get());
    sErrorToTerminal(lrSystem, lMessage);
    throw VQCExistsEx(lMessage, VQEC_Exists);
  }

  // 6. daemon unless -D false.
  bool lDaemon = true;
  if (lrParser.hasArgument("-D") && lrParser.getArgument("-D") == "false") lDaemon = false;
  if (lDaemon) lrSystem.systemDaemonize("/", "/dev/null", "/dev/null", "/dev/null");

  // 7. from here on this is the process that runs.
  CSignalThreadGuard lSignalGuard;
  gSignalThread.start();
  if (lHaveInstanceManager) lrSystem.markAsRunning();

  // 8. init, then the threads that init left.
  sInit(lrSystem);
  VQ_LOG(VQLL_Notice, "-N-", "SysInit", cFile, "%s is running", lrSystem.getName().get());

  // 9. until every thread has ended.
  lrSystem.waitForThreads();
  VQ_LOG(VQLL_Notice, "-N-", "SysInit", cFile, "Every thread of %s has ended; shutting down", lrSystem.getName().get());
  lrSystem.createShutDownEvent();
  try {
    lrSystem.destroy();
  } catch (...) {
    if (lHaveInstanceManager) lrSystem.exitInstanceManagement();
    throw;
  }
  if (lHaveInstanceManager) lrSystem.exitInstanceManagement();
  lrSystem.postDestroy();
}

}  // namespace

void SysInit(int argc, char** argv) {
  VQCSystem* lpSystem = gpSystemObject;
  if (lpSystem == 0) throw VQCNotFoundEx("No system object registered", VQEC_NotFound);
  gReasonShown = false;
  try {
    sLifeCycle(*lpSystem, argc, argv);
  } catch (VQCParentExitEx const&) {
    throw;
  } catch (VQCExitConditionEx const&) {
    throw;
  } catch (VQCException const& acrException) {
    // A start that fails (a refused file, a segment that cannot be had, a
    // failed init) says why on standard error as well as in the log: a run
    // in the foreground shows it, and a service manager keeps it in its
    // journal.
    if (!gReasonShown) sErrorToTerminal(*lpSystem, *acrException.what() != '\0' ? acrException.what() : "start failed");
    throw;
  }
}

void SysExit() {
  gSignalThread.stop();
  VQCSystem* lpSystem = gpSystemObject;
  gpSystemObject = 0;
  delete lpSystem;
  LogFlush();
}

int SystemMain(int argc, char** argv) {
  SysInit(argc, argv);
  SysExit();
  return 0;
}
