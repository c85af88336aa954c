// Runs quv-sca (the program QUV_SCA_PROGRAM names) as a child process with the simulated vendor library in a
// fresh directory, and plays the sensor: a system object with the client ends
// of the two fifos and the sensor's protocol handler. Also builds and reads
// the protocol's messages.
#ifndef QUV_TEST_SCOPEAGENTHARNESS_H
#define QUV_TEST_SCOPEAGENTHARNESS_H

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EncodableStream.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeWriterClient.h"
#include "ScopeAgentProtocol.h"
#include "SensorAgentProtocolHandler.h"
#include "System.h"
#include "TestSupport.h"
#include "WorldWideName.h"

extern char** environ;

namespace quvtest {

// The adapters of the scenario used throughout.
char const* const cScenario =
    "# two adapters\n"
    "adapter 20000000c9000001 10000000c9000001\n"
    "adapter 20000000c9000002 10000000c9000002\n";

inline bool exists(std::string const& acrPath) {
  struct stat lStat;
  return lstat(acrPath.c_str(), &lStat) == 0;
}

// The sensor's side: the client ends as reader 0 and writer 0.
class SensorHost : public VQCSystem {
 public:
  explicit SensorHost(std::string const& acrDir) : VQCSystem(VQCString("quv-test-sensor")) {
    mProtocolHelper = VQCPointer<VQCProtocolHelper>(new VQCProtocolHelper);
    VQCPointer<VQCNamedPipeReaderClient> lReader(
        new VQCNamedPipeReaderClient(VQCString((acrDir + "/quvscaout.fifo").c_str()), 1));
    lReader->open();
    mReaders.add(VQCPointer<VQCReader>(lReader));
    VQCPointer<VQCNamedPipeWriterClient> lWriter(
        new VQCNamedPipeWriterClient(VQCString((acrDir + "/quvscacmd.fifo").c_str()), 2));
    lWriter->open();
    mWriters.add(VQCPointer<VQCWriter>(lWriter));
  }
};

#ifdef QUV_SCA_PROGRAM
class ScopeAgentProcess {
 public:
  // Starts quv-sca; with aLibrary false the vendor library is absent. The
  // scenario is acpAdapters (the two adapters unless told) and the extra lines.
  explicit ScopeAgentProcess(bool aLibrary = true, std::string const& acrExtraScenario = "",
                             std::vector<std::string> aArgs = {"-D", "false"}, char const* acpAdapters = cScenario) {
    std::string lScenario = mDir.file("san");
    {
      FILE* lpFile = std::fopen(lScenario.c_str(), "w");
      std::fputs(acpAdapters, lpFile);
      std::fputs(acrExtraScenario.c_str(), lpFile);
      std::fclose(lpFile);
    }
    mEnv = {"VQ_QUV_SENSOR_DIR=" + mDir.path(), "VQ_QUV_LOG_DIR=" + mDir.path(),
                                     "VQ_LIBZEL_PATH=" + (aLibrary ? std::string(QUV_ZELSIM_LIBRARY) : mDir.file("none.so")),
                                     "QUV_ZEL_SCENARIO=" + lScenario, "QUV_ZEL_CONTROL=" + control(),
                                     "QUV_ZEL_JOURNAL=" + journalPath()};
    for (char** lpEnv = environ; *lpEnv != nullptr; ++lpEnv) {
      std::string lEntry(*lpEnv);
      if (lEntry.rfind("VQ_", 0) != 0 && lEntry.rfind("QUV_", 0) != 0) mEnv.push_back(lEntry);
    }
    mArgs = std::move(aArgs);
    spawn();
  }

  // Kills the agent with SIGKILL, leaving its files behind, and starts it
  // again in the same directory.
  void killAndRestart() {
    mSensor.reset();
    mHost.reset();
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    spawn();
  }

  // Kills the agent with SIGKILL and starts it again in the same directory
  // while the sensor's side stays connected to the fifos, as a service
  // manager restarts a crashed agent under a running sensor; true once the
  // new agent has written its pid file.
  bool killAndRestartUnderTheSensor() {
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    spawn();
    std::string const lPid = std::to_string(mPid);
    return waitFor([&] { return readFile(mDir.file("quv-sca.pid")).rfind(lPid, 0) == 0; }, 20000);
  }

  ~ScopeAgentProcess() {
    mSensor.reset();
    mHost.reset();
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }

  std::string const& dir() const { return mDir.path(); }
  std::string control() const { return mDir.file("zelctl"); }
  std::string journalPath() const { return mDir.file("journal"); }
  std::string journal() const { return readFile(journalPath()); }
  std::string log() const { return readFile(mDir.file("quv-sca.log")); }
  pid_t pid() const { return mPid; }

  // Waits for the fifos, then connects the sensor's side.
  bool connect(unsigned int aReplyLimitSeconds = 20) {
    if (!waitFor([&] { return exists(mDir.file("quvscacmd.fifo")) && exists(mDir.file("quvscaout.fifo")); }, 20000))
      return false;
    mHost.reset(new SensorHost(mDir.path()));
    mSensor.reset(new VQCSensorAgentProtocolHandler(mHost.get(), 0, 0, aReplyLimitSeconds));
    return true;
  }
  VQCSensorAgentProtocolHandler& sensor() { return *mSensor; }
  SensorHost& host() { return *mHost; }

  // Has the library fire; waits until it reports the command done.
  bool fire(std::string const& acrLine) {
    size_t const lBefore = countLines(journal(), "fired ");
    int lFd = ::open(control().c_str(), O_WRONLY | O_NONBLOCK);
    if (lFd < 0) return false;
    std::string lLine = acrLine + "\n";
    bool lWritten = ::write(lFd, lLine.data(), lLine.size()) == static_cast<ssize_t>(lLine.size());
    ::close(lFd);
    return lWritten && waitFor([&] { return countLines(journal(), "fired ") > lBefore; }, 30000);
  }

  // Stops the agent with SIGSTOP and waits until the stop has taken hold in
  // every thread, so that nothing it does afterwards can race the caller;
  // false when it did not stop.
  bool stall() { return quvtest::stopChild(mPid); }
  bool resume() { return ::kill(mPid, SIGCONT) == 0; }

  // Waits for the process to end; its exit status, or -1.
  int waitForExit(int aLimitMs = 20000) {
    int lStatus = -1;
    bool lEnded = waitFor([&] { return waitpid(mPid, &lStatus, WNOHANG) == mPid; }, aLimitMs);
    if (!lEnded) return -1;
    mPid = -1;
    return WIFEXITED(lStatus) ? WEXITSTATUS(lStatus) : -1;
  }

 private:
  void spawn() {
    std::vector<char*> lEnvp;
    for (auto& lEntry : mEnv) lEnvp.push_back(&lEntry[0]);
    lEnvp.push_back(nullptr);
    char lProgram[] = QUV_SCA_PROGRAM;
    std::vector<char*> lArgv = {lProgram};
    for (auto& lArg : mArgs) lArgv.push_back(&lArg[0]);
    lArgv.push_back(nullptr);
    if (posix_spawn(&mPid, lProgram, nullptr, nullptr, lArgv.data(), lEnvp.data()) != 0) mPid = -1;
  }

  TempDir mDir;
  std::vector<std::string> mEnv;
  std::vector<std::string> mArgs;
  pid_t mPid = -1;
  std::unique_ptr<SensorHost> mHost;
  std::unique_ptr<VQCSensorAgentProtocolHandler> mSensor;
};
#endif

// Commands.
inline VQCPointer<VQCBuffer> command(unsigned char aCode) {
  VQCEncodableOutStream lOut(1024);
  lOut << aCode;
  return lOut.getBuffer();
}
inline VQCPointer<VQCBuffer> command(unsigned char aCode, std::uint32_t aValue) {
  VQCEncodableOutStream lOut(1024);
  lOut << aCode << aValue;
  return lOut.getBuffer();
}
struct Target {
  std::string mNode;
  std::string mPort;
  std::uint32_t mAddress;
};
inline VQCPointer<VQCBuffer> registerTargets(std::vector<Target> const& acrTargets) {
  VQCEncodableOutStream lOut(1024);
  unsigned char const lCode = VQSSCAC_RegisterTargets;
  std::uint32_t const lCount = static_cast<std::uint32_t>(acrTargets.size());
  lOut << lCode << lCount;
  for (Target const& lTarget : acrTargets) {
    VQCWorldWideName lNode;
    VQCWorldWideName lPort;
    lNode.setStringForm(VQCString(lTarget.mNode.c_str()));
    lPort.setStringForm(VQCString(lTarget.mPort.c_str()));
    lNode.encode(lOut);
    lPort.encode(lOut);
    lOut << lTarget.mAddress;
  }
  return lOut.getBuffer();
}

}  // namespace quvtest

#endif
