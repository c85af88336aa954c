// A run of the real quv-cli for the tests: its standard input is a pipe that
// the test writes, its standard output and error go to files, its sensor
// and log directories are set through its environment, with any further
// variables the test names.
#ifndef QUV_TEST_CLI_RUN_H
#define QUV_TEST_CLI_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace quvtest {

class CliRun {
 public:
  // QUV_CLI names the program (a compile definition of the test).
  CliRun(quvtest::TempDir const& acrDir, std::vector<std::string> const& acrArgs, std::string const& acrName = "cli",
         std::vector<std::string> const& acrEnvironment = {})
      : mOut(acrDir.file(acrName + ".out")), mErr(acrDir.file(acrName + ".err")), mPid(-1), mInput(-1) {
    int lPipe[2];
    // Close-on-exec, so that no other child keeps this input open.
    EXPECT_EQ(0, pipe2(lPipe, O_CLOEXEC));
    std::vector<char*> lArgv;
    lArgv.push_back(const_cast<char*>(QUV_CLI));
    for (std::string const& lcrArg : acrArgs) lArgv.push_back(const_cast<char*>(lcrArg.c_str()));
    lArgv.push_back(nullptr);
    // Everything the child needs is made before the fork: the test process
    // runs threads, so the child calls nothing but system calls before exec.
    std::vector<std::string> lEnvironment = {"QUV_INSTALL_DIR=" + acrDir.path(), "VQ_QUV_LOG_DIR=" + acrDir.path()};
    lEnvironment.insert(lEnvironment.end(), acrEnvironment.begin(), acrEnvironment.end());
    for (char** lppVariable = environ; *lppVariable != nullptr; ++lppVariable) {
      std::string lVariable(*lppVariable);
      if (lVariable.rfind("QUV_", 0) != 0 && lVariable.rfind("VQ_QUV_", 0) != 0) lEnvironment.push_back(lVariable);
    }
    std::vector<char*> lEnvp;
    for (std::string& lrVariable : lEnvironment) lEnvp.push_back(&lrVariable[0]);
    lEnvp.push_back(nullptr);
    mPid = fork();
    if (mPid == 0) {
      dup2(lPipe[0], 0);
      close(lPipe[0]);
      close(lPipe[1]);
      int lOut = open(mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int lErr = open(mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(lOut, 1);
      dup2(lErr, 2);
      execve(QUV_CLI, lArgv.data(), lEnvp.data());
      _exit(127);
    }
    close(lPipe[0]);
    mInput = lPipe[1];
  }
  ~CliRun() {
    closeInput();
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }

  void type(std::string const& acrText) {
    ASSERT_EQ(ssize_t(acrText.size()), write(mInput, acrText.data(), acrText.size()));
  }
  void signal(int acSignal) { kill(mPid, acSignal); }
  void closeInput() {
    if (mInput >= 0) close(mInput);
    mInput = -1;
  }
  // Closes the input and waits for the exit status (-1 when it does not end in time).
  int finish() {
    closeInput();
    bool lEnded = quvtest::waitFor([this] { return waitpid(mPid, &mStatus, WNOHANG) == mPid; }, 20000);
    if (!lEnded) return -1;
    mPid = -1;
    return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : 128 + WTERMSIG(mStatus);
  }
  std::string out() const { return quvtest::readFile(mOut); }
  std::string err() const { return quvtest::readFile(mErr); }

 private:
  std::string mOut;
  std::string mErr;
  pid_t mPid;
  int mInput;
  int mStatus = 0;
};

}  // namespace quvtest

#endif
