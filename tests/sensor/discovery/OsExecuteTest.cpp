// Command execution through the shell.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "OsExecute.h"

namespace {

// Runs shell commands through OsExecute and checks the lines delivered and the signal state the
// child starts with. The helper seeds the list with a stale line, so each comparison also proves
// that OsExecute drops earlier content.
std::vector<std::string> sRun(char const* acpCommand) {
  VQCList<VQCString> lLines;
  lLines.push_back(VQCString("left over from an earlier run"));
  OsExecute(acpCommand, lLines);
  std::vector<std::string> lResult;
  for (VQCString const& lLine : lLines) lResult.push_back(lLine.get());
  return lResult;
}

TEST(OsExecuteTest, DeliversOneStringPerLineAndKeepsALastLineWithoutLineEnd) {
  EXPECT_EQ((std::vector<std::string>{"a", "b c"}), sRun("printf 'a\\nb c'"));
  EXPECT_EQ((std::vector<std::string>{"a", ""}), sRun("printf 'a\\n\\n'"));
  EXPECT_EQ((std::vector<std::string>{"x"}), sRun("echo x; echo to-stderr >&2; exit 3"));
  EXPECT_TRUE(sRun("true").empty());
}

// A blocked mask and an ignored action both survive fork and exec, so grep reading its own status
// shows whether they were reset. SIGTERM is 15, so if left blocked it would show as bit 0x4000 in
// SigBlk.
TEST(OsExecuteTest, TheChildStartsWithTheDefaultSignalMaskAndActions) {
  sigset_t lBlocked;
  sigset_t lSaved;
  sigemptyset(&lBlocked);
  sigaddset(&lBlocked, SIGTERM);
  sigaddset(&lBlocked, SIGUSR1);
  ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &lBlocked, &lSaved));
  struct sigaction lIgnore = {};
  lIgnore.sa_handler = SIG_IGN;
  struct sigaction lSavedPipe = {};
  ASSERT_EQ(0, sigaction(SIGPIPE, &lIgnore, &lSavedPipe));

  std::vector<std::string> lStatus = sRun("grep -E '^(SigBlk|SigIgn):' /proc/self/status");

  // Restored before the first assertion on the result, because a failing ASSERT returns at once
  // and would leave later tests with the altered signals.
  sigaction(SIGPIPE, &lSavedPipe, 0);
  pthread_sigmask(SIG_SETMASK, &lSaved, 0);
  ASSERT_EQ(2u, lStatus.size());
  // The standard signals 1 to 31; the C library keeps two real-time signals
  // of its own that no program sets.
  for (std::string const& lLine : lStatus)
    EXPECT_EQ(0u, std::stoull(lLine.substr(lLine.find('\t') + 1), nullptr, 16) & 0x7fffffffull) << lLine;
}

}  // namespace
