// The process framework's entry points and process-wide services: the system
// object registry, the life cycle, the heartbeat time-out, the log file and
// log code.
//
// Life cycle (SysInit, or SystemMain = SysInit then SysExit):
//   0. VQ_QUV_SENSOR_DIR and VQ_QUV_LOG_DIR, when set, must name directories
//      of this user that only it may write; else the start ends;
//   1. the option descriptions (setCmdLineArgDescs) and the command line
//      (processCommandLine); an unknown option ends the start;
//   2. preInit;
//   3. the options (processCommandLineArguments: -d, -b, -l, -c, the
//      configuration file) and the settings (applySettings);
//   4. -h: help and exit 0; -v: version and exit 0; -s: stop the running
//      instance and leave through VQCExitConditionEx;
//   5. single instance: when another instance holds the pid file, the start
//      ends with VQCExistsEx;
//   6. unless -D false: daemonise; the parent leaves through VQCParentExitEx;
//   7. the signal thread (SIGTERM, SIGINT, SIGHUP lead to makeThreadsToExit),
//      the pid file (markAsRunning);
//   8. init; the registered fifo ends (created and opened when init left
//      them closed); then every thread component that init did not start;
//   9. wait for every thread; destroy; release the pid file; postDestroy.
#ifndef VQ_SYSTEM_SYSTEMMAIN_H
#define VQ_SYSTEM_SYSTEMMAIN_H

#include "VQString.h"

class VQCSystem;

// The system object of the process; the framework owns it from here on and
// SysExit deletes it.
void setSystemObject(VQCSystem* apSystem);
VQCSystem* getSystemObject();

void SysInit(int argc, char** argv);
void SysExit();
int SystemMain(int argc, char** argv);

// Installs a handler (or SIG_IGN, SIG_DFL) for a signal, for programs that
// do not run the life cycle, and to ignore a signal. The life cycle takes
// SIGTERM, SIGINT and SIGHUP itself: handlers for them never run in a daemon.
// VQCRegisterFailedEx when the signal cannot be handled.
void RegisterSignalHandler(int acSignal, void (*apHandler)(int));

// The heartbeat period in seconds (240 unless set).
void setHbTimeout(unsigned int acSeconds);
void getHbTimeout(unsigned int& arSeconds);
unsigned int getHbTimeout();
// Defaults that a daemon sets in preInit or init: they apply only when the
// option (-b, -d) was not given on the command line, whenever they are set.
void setDefaultHbTimeout(unsigned int acSeconds);
void setDefaultLogCode(unsigned int acCode);
// The values of -b and -d: set, and kept over later defaults. SysInit forgets
// them when a life cycle starts.
void setHbTimeoutOption(unsigned int acSeconds);
void setLogCodeOption(unsigned int acCode);

// The log directory: $VQ_QUV_LOG_DIR when set, else $VQ_QUV_SENSOR_DIR/log
// (created when missing), else /tmp. SysInit refuses to start a daemon whose
// VQ_QUV_LOG_DIR is not a directory of its user that only it may write, as
// it does for VQ_QUV_SENSOR_DIR.
VQCString getLogDir();
// Directs the log to the named file; a name without '/' lives in the log
// directory. The file must be one that LogSetFile takes (a regular file of
// this user), and a name in the log directory needs a directory that passes
// the check above. A log that falls back to /tmp says so on standard error.
// setLogFilePath logs a warning and keeps logging to standard error when the
// file cannot be used; CreateLogger raises VQCOpenFailedEx.
void setLogFilePath(char const* acpPath);
void CreateLogger(char const* acpPath);
void setLogCode(unsigned int acCode);
unsigned int getLogCode();

#endif
