// What every daemon's main and start-up do alike: run the life cycle and turn
// the way it ended into the exit status, and make the run directory. The log
// texts are each program's own: the caller hands them in.
#ifndef VQ_SYSTEM_DAEMONMAIN_H
#define VQ_SYSTEM_DAEMONMAIN_H

class VQCSystem;

// One log line of a daemon's main: its level (the tag follows from it) and
// its text; a text of 0 logs nothing.
struct VQSDaemonLogLine {
  unsigned int mLevel;
  char const* mpText;
};

// The lines a daemon's main writes on each way out of the life cycle, with
// the source file its lines name.
struct VQSDaemonExitTexts {
  char const* mpFile;
  VQSDaemonLogLine mNoSystem;       // the system object could not be made
  VQSDaemonLogLine mExiting;        // SystemMain returned
  VQSDaemonLogLine mParentExit;     // the parent after daemonising
  VQSDaemonLogLine mExitCondition;  // -s, a start with nothing to do; %s: its text
  VQSDaemonLogLine mFailure;        // a start or -s that failed; %s: the error
  int mFailureStatus;               // the exit status of a failure
};

// Makes the system object with acCreate, hands it to the framework and runs
// SystemMain. Returns the process's exit status: 0 when the daemon ran and
// ended, for the parent after daemonising and for an exit condition;
// mFailureStatus for any other framework exception (an unknown option, a
// second instance, a failed init, a -s that failed) and 1 when the object
// could not be made. The log is flushed before it returns.
int RunDaemonMain(int argc, char** argv, VQCSystem* (*acCreate)(), VQSDaemonExitTexts const& acrTexts);

// Makes a daemon's run directory as /tmp is made: writable by all only with
// the sticky bit (mode 1777, whatever the umask), so that nobody removes
// another user's files in it. A directory already there (as /tmp always is)
// is left exactly as it is, and acpExistsText (one %s: the path) is logged as
// a warning; other failures leave as the wrapper's exception. acpFile is the caller's source file, as
// its log lines name it.
void CreateRunDirectory(char const* acpPath, char const* acpFile, char const* acpExistsText);

#endif
