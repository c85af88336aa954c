// Command execution: runs a command line through the shell and hands back its
// standard output line by line. The multipath handler runs the driver's tools
// through a VQCCommandExecutor, so that tests hand in recorded outputs.
#ifndef VQ_FRAMEWORK_OSEXECUTE_H
#define VQ_FRAMEWORK_OSEXECUTE_H

#include "VQList.h"
#include "VQString.h"

// Runs the command with "/bin/sh -c" and replaces the content of arLines with
// its standard output, one string per line, without the line ends. A last
// line without a line end is kept; the output's final line end adds no empty
// string. The child starts with an empty signal mask and every signal at its
// default action (whatever the calling thread blocks or ignores), standard
// input from /dev/null and standard error inherited. The command's exit status
// is not looked at. A child that cannot be started raises VQCOpenFailedEx.
void OsExecute(char const* acpCommand, VQCList<VQCString>& arLines);

// Pauses the calling thread for at least the given milliseconds, or until a
// stop is requested (OsRequestStop: at once when one already is); before a
// pause of gcLogWriteOutMs or more, the lines waiting in the log's buffer are
// written out (LogWriteOutBeforeIdle).
void ClibSleepMS(unsigned long acMilliseconds);

// Runs commands for a component that reads tool output.
class VQCCommandExecutor {
 public:
  virtual ~VQCCommandExecutor() {}
  // As OsExecute.
  virtual void execute(char const* acpCommand, VQCList<VQCString>& arLines) = 0;
  // As ClibSleepMS.
  virtual void sleepMs(unsigned long acMilliseconds) = 0;
};

// The executor of the running system: the shell and the real clock.
class VQCShellCommandExecutor : public VQCCommandExecutor {
 public:
  void execute(char const* acpCommand, VQCList<VQCString>& arLines) override { OsExecute(acpCommand, arLines); }
  void sleepMs(unsigned long acMilliseconds) override { ClibSleepMS(acMilliseconds); }
};

#endif
