// Doubles and helpers of the framework tests.
#ifndef QUV_TEST_SYSTEM_SUPPORT_H
#define QUV_TEST_SYSTEM_SUPPORT_H

#include <signal.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "Deadline.h"
#include "Exceptions.h"
#include "ProcessInstanceManager.h"
#include "System.h"
#include "TestSupport.h"

namespace quvtest {

// A system object whose tables the tests reach.
class TestSystem : public VQCSystem {
 public:
  explicit TestSystem(char const* acpName = "quv-test") : VQCSystem(VQCString(acpName)) {}
  using VQCSystem::mAuxMutex;
  using VQCSystem::mBufferManager;
  using VQCSystem::mBufferSizes;
  using VQCSystem::mCmdLineArgDescs;
  using VQCSystem::mConditionals;
  using VQCSystem::mExitMutex;
  using VQCSystem::mProcessInstanceManager;
  using VQCSystem::mReaders;
  using VQCSystem::mSettings;
  using VQCSystem::mSynchLists;
  using VQCSystem::mSynchQueues;
  using VQCSystem::mThreadComponents;
  using VQCSystem::mThreadPools;
  using VQCSystem::mWriters;

  void addConditionals(unsigned int acCount) {
    for (unsigned int lIndex = 0; lIndex < acCount; ++lIndex) {
      VQCPointer<VQCConditional> lConditional(new (std::nothrow) VQCConditional, VQPST_Individual, VQPAT_New);
      mConditionals.add(lConditional);
    }
  }
};

// A reader that never has a message: each wait lasts its seconds and times
// out, or ends at a stop request, as the framework's readers do.
class SilentReader : public VQCReader {
 public:
  void read(VQCPointer<VQCBuffer>&, unsigned int&) override { throw VQCReadFailedEx("nothing to read", 5); }
  void waitForActivity(unsigned int acSeconds) override {
    OsSleepUnlessStopped((long long)acSeconds * 1000);
    throw VQCTimeOutEx("nothing arrived", 110);
  }
};

class NullWriter : public VQCWriter {
 public:
  void write(VQCPointer<VQCBuffer> const&, unsigned int& arCount) override { arCount = 0; }
};

// A child process that is killed and reaped when the object goes.
class Child {
 public:
  Child() : mPid(-1) {}
  explicit Child(pid_t acPid) : mPid(acPid) {}
  ~Child() { kill(); }
  Child(Child const&) = delete;
  Child& operator=(Child const&) = delete;
  pid_t pid() const { return mPid; }
  void reset(pid_t acPid) {
    kill();
    mPid = acPid;
  }
  void kill() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    int lStatus = 0;
    waitpid(mPid, &lStatus, 0);
    mPid = -1;
  }
  // Waits up to the limit for the child to end; its exit status or -1.
  int waitExit(std::chrono::milliseconds acLimit) {
    auto lDeadline = std::chrono::steady_clock::now() + acLimit;
    while (mPid > 0) {
      int lStatus = 0;
      pid_t lResult = waitpid(mPid, &lStatus, WNOHANG);
      if (lResult == mPid) {
        mPid = -1;
        return WIFEXITED(lStatus) ? WEXITSTATUS(lStatus) : 128 + WTERMSIG(lStatus);
      }
      if (std::chrono::steady_clock::now() >= lDeadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  pid_t mPid;
};

// Starts a child that takes the instance on the pid file, as a running
// daemon holds it, and writes its number into the file (unless told not to);
// the child then stays until it is killed. 'o' when it took the instance, 'r'
// when another process holds it, 0 when the child could not be started.
inline char startInstance(Child& arChild, std::string const& acrPath, bool acWriteNumber = true) {
  int lPipe[2];
  if (pipe(lPipe) != 0) return 0;
  pid_t lPid = fork();
  if (lPid < 0) return 0;
  if (lPid == 0) {
    close(lPipe[0]);
    VQCProcessInstanceManager lManager(acrPath.c_str());
    char lAnswer = lManager.isAnInstanceRunning() ? 'r' : 'o';
    if (lAnswer == 'o' && acWriteNumber) lManager.markAsRunning();
    if (write(lPipe[1], &lAnswer, 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(lPipe[1]);
  arChild.reset(lPid);
  char lAnswer = 0;
  if (read(lPipe[0], &lAnswer, 1) != 1) lAnswer = 0;
  close(lPipe[0]);
  return lAnswer;
}

// Sets the modification time of a file to the given second; false when it
// cannot.
inline bool setModTime(std::string const& acrPath, time_t acSeconds) {
  struct timeval lTimes[2];
  lTimes[0].tv_sec = acSeconds;
  lTimes[0].tv_usec = 0;
  lTimes[1] = lTimes[0];
  return utimes(acrPath.c_str(), lTimes) == 0;
}

}  // namespace quvtest

#endif
