// The test daemon quv-td on the process framework, run as a real process:
// options, single instance, signals, daemonising, and two daemons watching
// each other's pid-file heartbeat.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CommonHeartbeat.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeWriterClient.h"
#include "ProtocolHelper.h"
#include "ProcessInstanceManager.h"
#include "SystemTestSupport.h"
#include "TestSupport.h"

using quvtest::Child;
using quvtest::waitFor;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

std::string sRead(std::string const& acrPath) {
  int lFd = open(acrPath.c_str(), O_RDONLY);
  if (lFd < 0) return std::string();
  close(lFd);
  return quvtest::readFile(acrPath);
}

pid_t sPidIn(std::string const& acrPath) {
  std::string lText = sRead(acrPath);
  return lText.empty() ? 0 : static_cast<pid_t>(atol(lText.c_str()));
}

// True while the process exists and is not a zombie.
bool sAlive(pid_t acPid) {
  if (acPid <= 0 || kill(acPid, 0) != 0) return false;
  std::string lStat = sRead("/proc/" + std::to_string(acPid) + "/stat");
  std::string::size_type lClose = lStat.rfind(')');
  return lClose == std::string::npos || lClose + 2 >= lStat.size() || lStat[lClose + 2] != 'Z';
}

// One directory as VQ_QUV_SENSOR_DIR with the daemons started in it. Every
// process is killed on the way out, also the daemonised ones found through
// the pid file.
class Site {
 public:
  std::string dir() const { return mDir.path(); }
  std::string pidFile() const { return mDir.file("quv-td.pid"); }
  std::string log() const { return sRead(mDir.file("log/quv-td.log")); }

  ~Site() {
    pid_t lPid = sPidIn(pidFile());
    if (lPid > 0 && lPid != getpid()) kill(lPid, SIGKILL);
  }

  // Starts quv-td with the arguments; standard output and error go to files.
  // With acRelative the directory is named relative to the working directory
  // the daemon starts in.
  // With acpDir the variable is set to exactly that text instead.
  Child* start(std::vector<std::string> const& acrArguments, bool acRelative = false, char const* acpDir = nullptr) {
    mRuns.emplace_back(new Child);
    unsigned int lRun = static_cast<unsigned int>(mRuns.size());
    std::string lOut = mDir.file("out." + std::to_string(lRun));
    std::string lErr = mDir.file("err." + std::to_string(lRun));
    pid_t lPid = fork();
    if (lPid == 0) {
      if (acpDir != nullptr) {
        setenv("VQ_QUV_SENSOR_DIR", acpDir, 1);
      } else if (acRelative) {
        std::string::size_type lSlash = mDir.path().rfind('/');
        if (chdir(mDir.path().substr(0, lSlash).c_str()) != 0) _exit(126);
        setenv("VQ_QUV_SENSOR_DIR", mDir.path().substr(lSlash + 1).c_str(), 1);
      } else {
        setenv("VQ_QUV_SENSOR_DIR", mDir.path().c_str(), 1);
      }
      for (auto const& lrSetting : mEnvironment) setenv(lrSetting.first.c_str(), lrSetting.second.c_str(), 1);
      int lOutFd = open(lOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int lErrFd = open(lErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(lOutFd, 1);
      dup2(lErrFd, 2);
      std::vector<char*> lArgv;
      lArgv.push_back(const_cast<char*>(QUV_TESTDAEMON));
      for (auto const& lrArgument : acrArguments) lArgv.push_back(const_cast<char*>(lrArgument.c_str()));
      lArgv.push_back(nullptr);
      execv(QUV_TESTDAEMON, lArgv.data());
      _exit(127);
    }
    mRuns.back()->reset(lPid);
    return mRuns.back().get();
  }
  // A variable set for the starts that follow.
  void setEnvironment(std::string const& acrName, std::string const& acrValue) {
    mEnvironment.emplace_back(acrName, acrValue);
  }
  std::string file(std::string const& acrName) const { return mDir.file(acrName); }
  std::string out(unsigned int acRun) const { return sRead(mDir.file("out." + std::to_string(acRun))); }
  std::string err(unsigned int acRun) const { return sRead(mDir.file("err." + std::to_string(acRun))); }

  // Waits until the pid file names the process.
  bool running(pid_t acPid, milliseconds acLimit = milliseconds(10000)) {
    return waitFor([&] { return sPidIn(pidFile()) == acPid && log().find("quv-td is running") != std::string::npos; },
                   acLimit);
  }

 private:
  quvtest::TempDir mDir;
  std::vector<std::unique_ptr<Child> > mRuns;
  std::vector<std::pair<std::string, std::string> > mEnvironment;
};

}  // namespace

TEST(TestDaemon, HelpAndVersionAnswerAndExit) {
  Site lSite;
  Child* lpHelp = lSite.start({"-b", "5", "-d", "7", "-h"});
  EXPECT_EQ(0, lpHelp->waitExit(milliseconds(10000)));
  std::string lHelp = lSite.out(1);
  EXPECT_EQ(0u, lHelp.find("quv-td -[hvsDdbpfe] VALUE\n"));
  // The options are applied before the help shows the values in force.
  EXPECT_NE(std::string::npos, lHelp.find("  -d {number}    : Debug level (default: 7)\n"));
  EXPECT_NE(std::string::npos, lHelp.find("  -b {number}    : Heartbeat Timeout (default: 5)\n"));

  Child* lpVersion = lSite.start({"-v"});
  EXPECT_EQ(0, lpVersion->waitExit(milliseconds(10000)));
  EXPECT_EQ("quv-td v1.0.0.7", lSite.out(2));

  // Neither started anything.
  EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
}

TEST(TestDaemon, BadOptionsEndTheStart) {
  Site lSite;
  struct {
    std::vector<std::string> mArguments;
    char const* mError;
  } const lCases[] = {
      {{"-x"}, "quv-td: Unknown option '-x'"},
      {{"-d"}, "quv-td: Option -d needs a value"},
      {{"-D", "maybe"}, "quv-td: Invalid value 'maybe' for option -D"},
      {{"-b", "0"}, "quv-td: Invalid value '0' for option -b"},
      {{"-d", "x7"}, "quv-td: Invalid value 'x7' for option -d"},
  };
  unsigned int lRun = 0;
  for (auto const& lrCase : lCases) {
    Child* lpRun = lSite.start(lrCase.mArguments);
    ++lRun;
    EXPECT_EQ(2, lpRun->waitExit(milliseconds(10000))) << lrCase.mError;
    EXPECT_NE(std::string::npos, lSite.err(lRun).find(lrCase.mError)) << lSite.err(lRun);
  }
  EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
}

TEST(TestDaemon, EachStopSignalEndsItWithinASecond) {
  for (int lSignal : {SIGTERM, SIGINT, SIGHUP}) {
    Site lSite;
    Child* lpDaemon = lSite.start({"-D", "false"});
    ASSERT_TRUE(lSite.running(lpDaemon->pid())) << lSite.log();
    // Give the threads time to settle into their 3600, 1200 and 240 s waits.
    std::this_thread::sleep_for(milliseconds(200));
    auto lStart = steady_clock::now();
    kill(lpDaemon->pid(), lSignal);
    EXPECT_EQ(0, lpDaemon->waitExit(milliseconds(5000)));
    EXPECT_LT(steady_clock::now() - lStart, milliseconds(1000)) << "signal " << lSignal;
    std::string lLog = lSite.log();
    EXPECT_NE(std::string::npos, lLog.find("Received signal " + std::to_string(lSignal) + ", stopping"));
    EXPECT_NE(std::string::npos, lLog.find("Heartbeat thread set for exit"));
    EXPECT_NE(std::string::npos, lLog.find("Ticker thread set for exit"));
    EXPECT_NE(std::string::npos, lLog.find("Test daemon exiting"));
    EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
  }
}

TEST(TestDaemon, AFailedInitStopsWhatItStartedAndReleasesThePidFile) {
  Site lSite;
  Child* lpDaemon = lSite.start({"-D", "false", "-f"});
  EXPECT_EQ(2, lpDaemon->waitExit(milliseconds(5000)));
  std::string lLog = lSite.log();
  EXPECT_NE(std::string::npos, lLog.find("Initialisation of quv-td failed; shutting down"));
  EXPECT_NE(std::string::npos, lLog.find("Ticker thread set for exit"));
  EXPECT_NE(std::string::npos, lLog.find("Failed with error - Cannot open the test channel"));
  EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
}

// Fifo ends that init registered unopened are created and opened by the
// framework; messages go through the protocol helper by channel number; a
// thread waiting on a channel stops within about a second.
TEST(TestDaemon, RegisteredFifosAreOpenedAndCarryWholeMessages) {
  Site lSite;
  Child* lpDaemon = lSite.start({"-D", "false", "-e"});
  ASSERT_TRUE(lSite.running(lpDaemon->pid()));
  std::string lIn = lSite.dir() + "/quv-td-in.fifo";
  std::string lOut = lSite.dir() + "/quv-td-out.fifo";
  struct stat lInfo;
  ASSERT_EQ(0, lstat(lIn.c_str(), &lInfo));
  EXPECT_TRUE(S_ISFIFO(lInfo.st_mode));
  EXPECT_EQ(0600u, lInfo.st_mode & 07777);
  {
    VQCNamedPipeWriterClient lWriter(lIn.c_str(), 2);
    VQCNamedPipeReaderClient lReader(lOut.c_str(), 1);
    lWriter.open();
    lReader.open();
    VQCProtocolHelper lHelper;
    for (unsigned int lSize : {1u, 100u, 70000u}) {
      VQCPointer<VQCBuffer> lMessage(new VQCBuffer(lSize, 0));
      for (unsigned int lIndex = 0; lIndex < lSize; ++lIndex) {
        static_cast<unsigned char*>(*lMessage)[lIndex] = static_cast<unsigned char>(lIndex * 7);
      }
      unsigned int lCount = 0;
      lHelper.send(lWriter, lMessage, lCount);
      lHelper.waitForActivity(lReader, 10);
      VQCPointer<VQCBuffer> lAnswer;
      lHelper.receive(lReader, lAnswer, lCount);
      ASSERT_EQ(lSize, lAnswer->getLength());
      for (unsigned int lIndex = 0; lIndex < lSize; ++lIndex) ASSERT_EQ(lMessage->byte(lIndex), lAnswer->byte(lIndex));
    }
    lWriter.close();
    lReader.close();
  }
  std::this_thread::sleep_for(milliseconds(200));
  auto lStart = steady_clock::now();
  kill(lpDaemon->pid(), SIGTERM);
  EXPECT_EQ(0, lpDaemon->waitExit(milliseconds(5000)));
  // The echo thread's one-second slice, with room for a loaded machine.
  EXPECT_LT(steady_clock::now() - lStart, milliseconds(3000));
  EXPECT_NE(std::string::npos, lSite.log().find("Echo thread set for exit"));
  // The daemon's destroy removed the fifos it created.
  EXPECT_NE(0, access(lIn.c_str(), F_OK));
  EXPECT_NE(0, access(lOut.c_str(), F_OK));
}

// A bad message on the daemon's fifo (a length prefix past the limit) is
// dropped: the echo thread goes on, the daemon keeps running, and the next
// message is answered whole.
TEST(TestDaemon, ABadFifoMessageIsDroppedAndTheDaemonGoesOn) {
  Site lSite;
  Child* lpDaemon = lSite.start({"-D", "false", "-e"});
  ASSERT_TRUE(lSite.running(lpDaemon->pid()));
  VQCNamedPipeWriterClient lWriter((lSite.dir() + "/quv-td-in.fifo").c_str(), 2);
  VQCNamedPipeReaderClient lReader((lSite.dir() + "/quv-td-out.fifo").c_str(), 1);
  lWriter.open();
  lReader.open();
  VQCPointer<VQCBuffer> lBad(new VQCBuffer(12, 0));
  static_cast<unsigned char*>(*lBad)[0] = 0xFF;  // announces about 4 GB
  unsigned int lCount = 0;
  lWriter.write(lBad, lCount);
  ASSERT_TRUE(
      waitFor([&] { return lSite.log().find("Dropped a bad message") != std::string::npos; }, milliseconds(10000)));
  VQCProtocolHelper lHelper;
  VQCPointer<VQCBuffer> lGood(new VQCBuffer(5, 7));
  lHelper.send(lWriter, lGood, lCount);
  lHelper.waitForActivity(lReader, 10);
  VQCPointer<VQCBuffer> lAnswer;
  lHelper.receive(lReader, lAnswer, lCount);
  EXPECT_EQ(5u, lAnswer->getLength());
  EXPECT_TRUE(sAlive(lpDaemon->pid()));
  lWriter.close();
  lReader.close();
  kill(lpDaemon->pid(), SIGTERM);
  EXPECT_EQ(0, lpDaemon->waitExit(milliseconds(10000)));
}

// -b and -d given on the command line hold over the defaults the daemon sets
// in preInit and init; without them the defaults apply.
TEST(TestDaemon, CommandLineOptionsHoldOverTheDaemonsDefaults) {
  struct {
    std::vector<std::string> mArguments;
    char const* mLine;
  } const lCases[] = {
      {{"-D", "false", "-b", "7", "-d", "127"}, "Heartbeat period 7 s, log code 0x7f"},
      {{"-D", "false"}, "Heartbeat period 3600 s, log code 0x3f"},
  };
  for (auto const& lrCase : lCases) {
    Site lSite;
    Child* lpDaemon = lSite.start(lrCase.mArguments);
    ASSERT_TRUE(lSite.running(lpDaemon->pid()));
    EXPECT_NE(std::string::npos, lSite.log().find(lrCase.mLine)) << lSite.log();
    kill(lpDaemon->pid(), SIGTERM);
    EXPECT_EQ(0, lpDaemon->waitExit(milliseconds(10000)));
  }
}

TEST(TestDaemon, OnlyOneInstanceRuns) {
  Site lSite;
  Child* lpFirst = lSite.start({"-D", "false"});
  ASSERT_TRUE(lSite.running(lpFirst->pid()));
  Child* lpSecond = lSite.start({"-D", "false"});
  EXPECT_EQ(2, lpSecond->waitExit(milliseconds(10000)));
  EXPECT_NE(std::string::npos, lSite.err(2).find("Another instance of quv-td is running"));
  EXPECT_TRUE(sAlive(lpFirst->pid()));
  EXPECT_EQ(lpFirst->pid(), sPidIn(lSite.pidFile()));
  // A daemonising start is refused before it forks.
  Child* lpThird = lSite.start({});
  EXPECT_EQ(2, lpThird->waitExit(milliseconds(10000)));
  EXPECT_EQ(lpFirst->pid(), sPidIn(lSite.pidFile()));
}

// The pid file is only one half of the single-instance check: a second start
// after someone deleted the running instance's pid file is refused too.
TEST(TestDaemon, ASecondInstanceIsRefusedAlsoWhenThePidFileWasDeleted) {
  Site lSite;
  Child* lpFirst = lSite.start({"-D", "false"});
  ASSERT_TRUE(lSite.running(lpFirst->pid()));
  ASSERT_EQ(0, unlink(lSite.pidFile().c_str()));
  Child* lpSecond = lSite.start({"-D", "false"});
  EXPECT_EQ(2, lpSecond->waitExit(milliseconds(10000)));
  EXPECT_NE(std::string::npos, lSite.err(2).find("Another instance of quv-td is running")) << lSite.err(2);
  EXPECT_TRUE(sAlive(lpFirst->pid()));
  kill(lpFirst->pid(), SIGTERM);
  EXPECT_EQ(0, lpFirst->waitExit(milliseconds(10000)));
  // Once it has ended, a new instance starts.
  Child* lpThird = lSite.start({"-D", "false"});
  EXPECT_TRUE(lSite.running(lpThird->pid()));
}

// Hostile things where the daemon expects its pid file or its directory: a
// fifo as the pid file blocks neither -s nor a start, and a directory that
// others may write, or an empty directory name, is refused with a clear
// message and a failed exit status.
TEST(TestDaemon, HostileFilesAndDirectoriesAreRefused) {
  {
    Site lSite;
    ASSERT_EQ(0, mkfifo(lSite.pidFile().c_str(), 0600));
    struct RemoveFifo {
      std::string path;
      ~RemoveFifo() { unlink(path.c_str()); }
    } lRemove{lSite.pidFile()};
    Child* lpStop = lSite.start({"-s"});
    EXPECT_EQ(2, lpStop->waitExit(milliseconds(5000)));
    EXPECT_NE(std::string::npos, lSite.err(1).find("is not a regular file")) << lSite.err(1);
    Child* lpStart = lSite.start({"-D", "false"});
    EXPECT_EQ(2, lpStart->waitExit(milliseconds(5000)));
  }
  {
    Site lSite;
    ASSERT_EQ(0, chmod(lSite.dir().c_str(), 0777));
    Child* lpStart = lSite.start({"-D", "false"});
    EXPECT_EQ(2, lpStart->waitExit(milliseconds(5000)));
    EXPECT_NE(std::string::npos, lSite.err(1).find("may be written by group or others; refusing to use it"))
        << lSite.err(1);
    EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
    chmod(lSite.dir().c_str(), 0700);
  }
  {
    Site lSite;
    bool lRootPidFileBefore = access("/quv-td.pid", F_OK) == 0;
    Child* lpStart = lSite.start({"-D", "false"}, false, "");
    EXPECT_NE(0, lpStart->waitExit(milliseconds(5000)));
    bool lRootPidFileAfter = access("/quv-td.pid", F_OK) == 0;
    if (!lRootPidFileBefore && lRootPidFileAfter) unlink("/quv-td.pid");
    EXPECT_EQ(lRootPidFileBefore, lRootPidFileAfter);
  }
}

// The log is the daemon's own: a file another user planted under its name is
// left alone (the daemon logs to standard error and says why), a
// VQ_QUV_LOG_DIR that others may write or that another user owns ends the
// start as a bad VQ_QUV_SENSOR_DIR does, and a log that falls back to /tmp
// says so on standard error.
TEST(TestDaemon, TheLogIsOnlyWrittenWhereItIsTheDaemonsOwn) {
  {
    Site lSite;
    ASSERT_EQ(0, mkdir(lSite.file("log").c_str(), 0700));
    std::string const lPlanted = lSite.file("log/quv-td.log");
    { std::ofstream(lPlanted) << "planted\n"; }
    if (chown(lPlanted.c_str(), geteuid() + 1, getegid()) != 0) GTEST_SKIP() << "changing a file's owner needs root";
    Child* lpDaemon = lSite.start({"-D", "false"});
    EXPECT_TRUE(waitFor([&] { return lSite.err(1).find("quv-td is running") != std::string::npos; }, 10000))
        << lSite.err(1);
    EXPECT_NE(std::string::npos, lSite.err(1).find("Cannot open log file " + lPlanted +
                                                   ": is not owned by this user; logging to standard error"))
        << lSite.err(1);
    EXPECT_EQ("planted\n", sRead(lPlanted));
    kill(lpDaemon->pid(), SIGTERM);
    EXPECT_EQ(0, lpDaemon->waitExit(milliseconds(10000)));
  }
  for (mode_t lMode : {mode_t(0777), mode_t(0700)}) {
    Site lSite;
    std::string const lLogs = lSite.file("logs");
    ASSERT_EQ(0, mkdir(lLogs.c_str(), 0700));
    ASSERT_EQ(0, chmod(lLogs.c_str(), lMode));
    bool const lForeign = lMode == 0700;
    if (lForeign && chown(lLogs.c_str(), geteuid() + 1, getegid()) != 0) continue;
    lSite.setEnvironment("VQ_QUV_LOG_DIR", lLogs);
    Child* lpStart = lSite.start({"-D", "false"});
    EXPECT_EQ(2, lpStart->waitExit(milliseconds(5000)));
    std::string const lWhy = lForeign ? "is not owned by this user" : "may be written by group or others";
    EXPECT_NE(std::string::npos, lSite.err(1).find("quv-td: VQ_QUV_LOG_DIR " + lLogs + " " + lWhy +
                                                   "; refusing to use it"))
        << lSite.err(1);
    EXPECT_NE(0, access((lLogs + "/quv-td.log").c_str(), F_OK));
    EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
  }
  {
    // No log directory of the daemon's own: a file where VQ_QUV_SENSOR_DIR/log
    // should be.
    Site lSite;
    { std::ofstream(lSite.file("log")) << ""; }
    std::string const lFallback = "/tmp/quv-td.log";
    bool const lHadFallback = access(lFallback.c_str(), F_OK) == 0;
    Child* lpVersion = lSite.start({"-v"});
    EXPECT_EQ(0, lpVersion->waitExit(milliseconds(10000)));
    if (!lHadFallback) unlink(lFallback.c_str());
    EXPECT_NE(std::string::npos,
              lSite.err(1).find(": logging to /tmp/quv-td.log: VQ_QUV_LOG_DIR is not set and "
                                "VQ_QUV_SENSOR_DIR/log is not a directory of this user that only it may write"))
        << lSite.err(1);
  }
}

// The configuration file (-c, else the daemon's default file when there) is
// read as the framework's settings before the options that answer and end:
// -v shows whether a file was taken. Unknown keys are warned about and
// ignored; a bad file ends the start with a clear error.
TEST(TestDaemon, TheConfigurationFileIsReadAsSettingsAndABadOneEndsTheStart) {
  Site lSite;
  std::string const lConf = lSite.file("test.conf");
  std::string const lBig = "# " + std::string(64 * 1024, 'x') + "\n";
  struct {
    std::string mText;
    int mStatus;
    std::string mStderr;  // a part of what standard error must hold
  } const lCases[] = {
      {"# sizes\n\nLogMaxSize = 1048576\nLogKeptFiles=3\n", 0, ""},
      {"LogMaxSize = 65536\nColour = blue\n", 0,
       "quv-td: Configuration file " + lConf + " line 2: unknown setting 'Colour' ignored"},
      {"LogMaxSize 1048576\n", 2, "Configuration file " + lConf + " line 1: no '='"},
      {" = 5\n", 2, "Configuration file " + lConf + " line 1: no key before '='"},
      {"LogMaxSize = 1000\n", 2,
       "Configuration file " + lConf +
           " line 1: LogMaxSize must be a number of bytes from 65536 to 4294967295, not '1000'"},
      {"LogMaxSize = 4294967296\n", 2, "LogMaxSize must be a number of bytes from 65536 to 4294967295"},
      {"LogMaxSize = -65536\n", 2, "not '-65536'"},
      {"LogMaxSize = 64k\n", 2, "not '64k'"},
      {"LogKeptFiles = 0\n", 2, "LogKeptFiles must be a number of files from 1 to 99, not '0'"},
      {"LogKeptFiles = 100\n", 2, "not '100'"},
      {lBig, 2, "Configuration file " + lConf + " is larger than 65536 bytes"},
  };
  unsigned int lRun = 0;
  for (auto const& lrCase : lCases) {
    SCOPED_TRACE(lrCase.mText.substr(0, 40));
    { std::ofstream(lConf) << lrCase.mText; }
    Child* lpRun = lSite.start({"-c", lConf, "-v"});
    ++lRun;
    EXPECT_EQ(lrCase.mStatus, lpRun->waitExit(milliseconds(10000))) << lSite.err(lRun);
    EXPECT_NE(std::string::npos, lSite.err(lRun).find(lrCase.mStderr)) << lSite.err(lRun);
    EXPECT_EQ(lrCase.mStatus == 0 ? "quv-td v1.0.0.7" : "", lSite.out(lRun));
  }
  // What cannot be read: no file, a directory, a fifo with a writer (which
  // a read would wait on for ever).
  std::string const lFifo = lSite.file("fifo.conf");
  ASSERT_EQ(0, mkfifo(lFifo.c_str(), 0600));
  int lReader = open(lFifo.c_str(), O_RDONLY | O_NONBLOCK);
  int lWriter = open(lFifo.c_str(), O_WRONLY);
  struct {
    std::string mPath;
    std::string mStderr;
  } const lUnreadable[] = {
      {lSite.file("absent.conf"),
       "quv-td: Configuration file: Cannot open " + lSite.file("absent.conf") + ": No such file or directory"},
      {lSite.dir(), "quv-td: Configuration file: Cannot read " + lSite.dir() + ": not a regular file"},
      {lFifo, "quv-td: Configuration file: Cannot read " + lFifo + ": not a regular file"},
  };
  for (auto const& lrCase : lUnreadable) {
    Child* lpRun = lSite.start({"-c", lrCase.mPath, "-v"});
    ++lRun;
    EXPECT_EQ(2, lpRun->waitExit(milliseconds(5000))) << lrCase.mPath;
    EXPECT_NE(std::string::npos, lSite.err(lRun).find(lrCase.mStderr)) << lSite.err(lRun);
  }
  close(lWriter);
  close(lReader);
  // Without -c the default file is read when it is there, and not required.
  Child* lpNoDefault = lSite.start({"-v"});
  ++lRun;
  EXPECT_EQ(0, lpNoDefault->waitExit(milliseconds(10000))) << lSite.err(lRun);
  { std::ofstream(lSite.file("quv-td.conf")) << "LogKeptFiles = 200\n"; }
  Child* lpBadDefault = lSite.start({"-v"});
  ++lRun;
  EXPECT_EQ(2, lpBadDefault->waitExit(milliseconds(10000)));
  EXPECT_NE(std::string::npos, lSite.err(lRun).find("Configuration file " + lSite.file("quv-td.conf") + " line 1"))
      << lSite.err(lRun);
  EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
}


// Another user can neither take nor hold the daemon's instance: whatever it
// can do in a sensor directory it may read (bind the abstract socket name
// the instance check once used, lock a pid file an earlier run left, open or
// make the instance lock file) leaves the start free. Run as root, with a
// child that becomes nobody.
TEST(TestDaemon, AnotherUserCannotKeepTheDaemonFromStarting) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  Site lSite;
  ASSERT_EQ(0, chmod(lSite.dir().c_str(), 0755));
  {
    std::ofstream(lSite.pidFile()) << "999999\n";  // left by a run killed with SIGKILL
  }
  ASSERT_EQ(0, chmod(lSite.pidFile().c_str(), 0644));
  std::string const lLockFile = lSite.dir() + "/quv-td.lock";
  int lPipe[2];
  ASSERT_EQ(0, pipe(lPipe));
  Child lSquatter;
  pid_t lPid = fork();
  ASSERT_GE(lPid, 0);
  if (lPid == 0) {
    close(lPipe[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    char lHeld = 0;
    sockaddr_un lAddress;
    memset(&lAddress, 0, sizeof lAddress);
    lAddress.sun_family = AF_UNIX;
    int lLength =
        snprintf(lAddress.sun_path + 1, sizeof lAddress.sun_path - 1, "quv-instance:%s", lSite.pidFile().c_str());
    int lSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(lSocket, reinterpret_cast<sockaddr*>(&lAddress),
             socklen_t(offsetof(sockaddr_un, sun_path) + 1 + lLength)) == 0)
      lHeld |= 1;
    int lPidFile = open(lSite.pidFile().c_str(), O_RDONLY);
    if (lPidFile >= 0 && flock(lPidFile, LOCK_EX | LOCK_NB) == 0) lHeld |= 2;
    int lLock = open(lLockFile.c_str(), O_RDWR | O_CREAT, 0666);
    if (lLock >= 0 && flock(lLock, LOCK_EX | LOCK_NB) == 0) lHeld |= 4;
    if (write(lPipe[1], &lHeld, 1) != 1) _exit(4);
    for (;;) pause();
  }
  close(lPipe[1]);
  lSquatter.reset(lPid);
  char lHeld = 0;
  ASSERT_EQ(1, read(lPipe[0], &lHeld, 1));
  close(lPipe[0]);
  EXPECT_EQ(3, lHeld) << "the other user holds the old name and a lock on the pid file, and no lock file";
  Child* lpDaemon = lSite.start({"-D", "false"});
  EXPECT_TRUE(lSite.running(lpDaemon->pid())) << lSite.err(1);
  struct stat lInfo;
  ASSERT_EQ(0, stat(lLockFile.c_str(), &lInfo));
  EXPECT_EQ(0u, lInfo.st_uid);
  EXPECT_EQ(0600u, lInfo.st_mode & 07777);
}

// The instance lock file is used only when it is a regular file of the
// daemon's user that nobody else may open: anything else planted under its
// name refuses the start, saying so on standard error, before the pid file
// is touched.
TEST(TestDaemon, ALockFileThatIsNotTheUsersOwnIsRefused) {
  struct Row {
    char const* mpWhat;
    std::function<bool(std::string const&)> mPlant;
    char const* mpReason;
  } const lRows[] = {
      {"another owner's",
       [](std::string const& acrPath) {
         int lFd = open(acrPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
         bool lOk = lFd >= 0 && fchown(lFd, 65534, 65534) == 0;
         if (lFd >= 0) close(lFd);
         return lOk;
       },
       "belongs to uid 65534, not to this user"},
      {"open to others",
       [](std::string const& acrPath) {
         int lFd = open(acrPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
         bool lOk = lFd >= 0 && fchmod(lFd, 0644) == 0;
         if (lFd >= 0) close(lFd);
         return lOk;
       },
       "may be opened by other users (mode 0644)"},
      {"a link", [](std::string const& acrPath) { return symlink("/etc/passwd", acrPath.c_str()) == 0; },
       "is a symbolic link"},
      {"a fifo", [](std::string const& acrPath) { return mkfifo(acrPath.c_str(), 0600) == 0; },
       "is not a regular file"},
  };
  for (Row const& lrRow : lRows) {
    SCOPED_TRACE(lrRow.mpWhat);
    if (geteuid() != 0 && std::string(lrRow.mpWhat) == "another owner's") continue;
    Site lSite;
    std::string const lLockFile = lSite.dir() + "/quv-td.lock";
    ASSERT_TRUE(lrRow.mPlant(lLockFile));
    Child* lpStart = lSite.start({"-D", "false"});
    EXPECT_EQ(2, lpStart->waitExit(milliseconds(5000)));
    std::string const lErr = lSite.err(1);
    EXPECT_NE(std::string::npos, lErr.find("quv-td: The instance lock file " + lLockFile + " ")) << lErr;
    EXPECT_NE(std::string::npos, lErr.find(lrRow.mpReason)) << lErr;
    EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
    unlink(lLockFile.c_str());
  }
}

TEST(TestDaemon, StopOptionEndsTheRunningInstance) {
  Site lSite;
  Child* lpDaemon = lSite.start({"-D", "false"});
  ASSERT_TRUE(lSite.running(lpDaemon->pid()));
  Child* lpStop = lSite.start({"-s"});
  EXPECT_EQ(0, lpStop->waitExit(milliseconds(20000)));
  // -s returns once the instance has let go of its pid file.
  EXPECT_EQ(0, lpDaemon->waitExit(milliseconds(5000)));
  EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
  EXPECT_EQ("", lSite.err(2));

  Child* lpAgain = lSite.start({"-s"});
  EXPECT_EQ(0, lpAgain->waitExit(milliseconds(10000)));
  EXPECT_NE(std::string::npos, lSite.err(3).find("quv-td: no running instance"));
}

// Started with a relative directory, which the daemon, working from "/",
// must have made absolute.
TEST(TestDaemon, ADaemonisedRunWritesItsPidFile) {
  Site lSite;
  Child* lpLauncher = lSite.start({"-b", "3600"}, true);
  EXPECT_EQ(0, lpLauncher->waitExit(milliseconds(10000)));
  pid_t lDaemon = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        lDaemon = sPidIn(lSite.pidFile());
        return lDaemon > 0 && lSite.log().find("quv-td is running") != std::string::npos;
      },
      milliseconds(10000)));
  EXPECT_NE(lpLauncher->pid(), lDaemon);
  EXPECT_TRUE(sAlive(lDaemon));
  EXPECT_NE(std::string::npos, lSite.log().find("Running as daemon, process " + std::to_string(lDaemon)));
  // Detached from our session (and so from any terminal).
  EXPECT_NE(getsid(0), getsid(lDaemon));
  kill(lDaemon, SIGTERM);
  EXPECT_TRUE(waitFor([&] { return !sAlive(lDaemon); }, milliseconds(3000)));
  EXPECT_NE(0, access(lSite.pidFile().c_str(), F_OK));
}

TEST(TestDaemon, PeersTellALiveSilentPeerFromADeadOne) {
  Site lA;
  Site lB;
  // A checks every 2 s, B renews every second: a loaded machine cannot make
  // A miss B twice in a row while B runs.
  Child* lpA = lA.start({"-D", "false", "-b", "2", "-p", lB.pidFile()});
  Child* lpB = lB.start({"-D", "false", "-b", "1", "-p", lA.pidFile()});
  ASSERT_TRUE(lA.running(lpA->pid()));
  ASSERT_TRUE(lB.running(lpB->pid()));
  std::this_thread::sleep_for(milliseconds(4500));
  EXPECT_EQ(std::string::npos, lA.log().find("Peer alive"));
  EXPECT_EQ(std::string::npos, lA.log().find("Peer is gone"));

  // A stopped peer still runs: it is alive but silent.
  kill(lpB->pid(), SIGSTOP);
  EXPECT_TRUE(waitFor([&] { return lA.log().find("Peer alive, but not renewing its pid file") != std::string::npos; },
                      milliseconds(12000)));
  EXPECT_TRUE(sAlive(lpA->pid()));

  // A killed peer is gone: A, whose misses go on counting, stops itself at
  // its next check.
  lpB->kill();
  auto lStart = steady_clock::now();
  // Two more misses and the status query: about two of A's periods, with
  // room for a loaded machine.
  EXPECT_EQ(0, lpA->waitExit(milliseconds(12000)));
  EXPECT_LT(steady_clock::now() - lStart, milliseconds(10000));
  EXPECT_NE(std::string::npos, lA.log().find("Peer is gone, stopping"));
}

// The checker against another process that renews its pid file four times a
// second, checked every 2 seconds.
TEST(PidFileHeartbeat, MissesCountAfterTheRenewerStops) {
  quvtest::TempDir lDir;
  std::string lPath = lDir.file("peer.pid");
  int lPipe[2];
  ASSERT_EQ(0, pipe(lPipe));
  Child lRenewer;
  pid_t lPid = fork();
  ASSERT_GE(lPid, 0);
  if (lPid == 0) {
    close(lPipe[0]);
    VQCProcessInstanceManager lManager(lPath.c_str());
    lManager.markAsRunning();
    VQCSetHeartbeat lSet(VQCPointer<VQCString>(new VQCString(lPath.c_str())));
    if (write(lPipe[1], "x", 1) != 1) _exit(3);
    for (;;) {
      lSet.SetHeartbeat();
      usleep(250 * 1000);
    }
  }
  close(lPipe[1]);
  lRenewer.reset(lPid);
  char lReady = 0;
  ASSERT_EQ(1, read(lPipe[0], &lReady, 1));
  close(lPipe[0]);

  quvtest::TestSystem lSystem;
  VQCPointer<VQCProcessInstanceManager> lManager(new VQCProcessInstanceManager(lDir.file("own.pid").c_str()));
  lSystem.mProcessInstanceManager = lManager;
  VQCCheckHeartbeat lCheck(VQCPointer<VQCString>(new VQCString(lPath.c_str())), &lSystem);
  auto lPeriod = milliseconds(2000);
  // Renewed four times a second, checked every 2 s: the whole-second time has
  // moved at every check unless a renewal is late by more than 0.75 s, which
  // costs one miss, never two.
  for (int lRound = 0; lRound < 3; ++lRound) {
    EXPECT_NO_THROW(lCheck.CheckStatus());
    EXPECT_LE(lCheck.getMissCount(), 1u);
    std::this_thread::sleep_for(lPeriod);
  }
  // Stopped: alive, but the time stands still. A new watcher records the
  // time, counts one miss, and raises at the second.
  kill(lPid, SIGSTOP);
  std::this_thread::sleep_for(milliseconds(100));
  VQCCheckHeartbeat lStill(VQCPointer<VQCString>(new VQCString(lPath.c_str())), &lSystem);
  lStill.CheckStatus();
  EXPECT_EQ(0u, lStill.getMissCount());
  std::this_thread::sleep_for(lPeriod);
  lStill.CheckStatus();
  EXPECT_EQ(1u, lStill.getMissCount());
  std::this_thread::sleep_for(lPeriod);
  try {
    lStill.CheckStatus();
    FAIL() << "the second miss in a row must raise";
  } catch (VQCHeartbeatFailedEx const& acrException) {
    EXPECT_EQ(492u, acrException.getCode());
  }
  EXPECT_EQ(2u, lStill.getMissCount());
  EXPECT_NO_THROW(lStill.getProcStatus());
  // Dead: the same misses, and now the process is gone.
  lRenewer.kill();
  EXPECT_THROW(lStill.CheckStatus(), VQCHeartbeatFailedEx);
  EXPECT_THROW(lStill.getProcStatus(), VQCClibGetProcStatusFailedEx);
}
