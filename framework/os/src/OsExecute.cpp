// Command execution through the shell, with the child's signal state reset.
#include "OsExecute.h"
#include "ErrorText.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Deadline.h"
#include "IpcError.h"
#include "Log.h"

extern char** environ;

namespace {

// Closes a descriptor once, whatever path leaves the scope.
class FdCloser {
 public:
  explicit FdCloser(int acFd) : mFd(acFd) {}
  ~FdCloser() { release(); }
  void release() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }

 private:
  int mFd;
};

// Spawn attributes that give the child an empty signal mask and the default
// action for every signal: a daemon blocks signals in its threads and may
// ignore SIGPIPE, and neither must leak into the tools it runs.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&mAttributes);
    posix_spawn_file_actions_init(&mActions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&mActions);
    posix_spawnattr_destroy(&mAttributes);
  }
  // Standard output goes to acOutFd, standard input comes from /dev/null.
  bool prepare(int acOutFd) {
    sigset_t lEmpty;
    sigset_t lAll;
    sigemptyset(&lEmpty);
    sigfillset(&lAll);
    return posix_spawnattr_setsigmask(&mAttributes, &lEmpty) == 0 &&
           posix_spawnattr_setsigdefault(&mAttributes, &lAll) == 0 &&
           posix_spawnattr_setflags(&mAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawn_file_actions_adddup2(&mActions, acOutFd, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_addopen(&mActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
  }
  posix_spawnattr_t mAttributes;
  posix_spawn_file_actions_t mActions;
};

// Everything the descriptor delivers until its end.
std::string sReadAll(int acFd) {
  std::string lText;
  char lChunk[4096];
  for (;;) {
    ssize_t lCount = ::read(acFd, lChunk, sizeof lChunk);
    if (lCount > 0) {
      lText.append(lChunk, static_cast<size_t>(lCount));
    } else if (lCount == 0 || errno != EINTR) {
      return lText;
    }
  }
}

void sSplitLines(std::string const& acrText, VQCList<VQCString>& arLines) {
  std::string::size_type lStart = 0;
  while (lStart < acrText.size()) {
    std::string::size_type lEnd = acrText.find('\n', lStart);
    if (lEnd == std::string::npos) lEnd = acrText.size();
    arLines.push_back(VQCString(acrText.substr(lStart, lEnd - lStart).c_str()));
    lStart = lEnd + 1;
  }
}

}  // namespace

void OsExecute(char const* acpCommand, VQCList<VQCString>& arLines) {
  arLines.clear();
  int lPipe[2];
  if (::pipe2(lPipe, O_CLOEXEC) != 0)
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot run command '%s': %s", acpCommand, OsErrorText(errno).get());
  FdCloser lReadEnd(lPipe[0]);
  FdCloser lWriteEnd(lPipe[1]);

  SpawnSetup lSetup;
  if (!lSetup.prepare(lPipe[1]))
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot run command '%s': spawn setup failed", acpCommand);
  char lShell[] = "/bin/sh";
  char lOption[] = "-c";
  std::string lCommand(acpCommand);
  char* lArgs[] = {lShell, lOption, &lCommand[0], 0};
  pid_t lChild = 0;
  int lRc = posix_spawn(&lChild, lShell, &lSetup.mActions, &lSetup.mAttributes, lArgs, environ);
  if (lRc != 0) VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot run command '%s': %s", acpCommand, OsErrorText(lRc).get());
  lWriteEnd.release();

  std::string lOutput = sReadAll(lPipe[0]);
  int lStatus = 0;
  while (::waitpid(lChild, &lStatus, 0) < 0 && errno == EINTR) {
  }
  sSplitLines(lOutput, arLines);
}

void ClibSleepMS(unsigned long acMilliseconds) {
  // A thread idle this long writes its lines out itself: the log's writer
  // need not wake for them.
  if (acMilliseconds >= gcLogWriteOutMs) LogWriteOutBeforeIdle();
  // A stop ends the pause: the sampler between its passes would otherwise
  // hold a stopping sensor up for the rest of its second.
  OsSleepUnlessStopped(static_cast<long long>(acMilliseconds));
}
