// The PowerPath handler with recorded outputs of the driver's tools, and its
// detection of the driver's daemon through the real command runner.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SensorLinuxPowerPathHandler.h"
#include "TestSupport.h"

namespace {

char const* const cPgrep = "/usr/bin/pgrep -l emcpd";
char const* const cVersion = "/sbin/powermt version | cut -f7 -d' '";
char const* const cListing =
    "/sbin/powermt display latency dev=all | grep -E '^Pseudo|^Logical' | sed 's/ \\[.*$//g'";

// Hands out a recorded output per command, exactly as the real runner gives it
// (one string per line, nothing after the last line end), and counts runs and
// pauses. With mRealPgrep the process check runs for real on this host.
class RecordedExecutor : public VQCCommandExecutor {
 public:
  void execute(char const* acpCommand, VQCList<VQCString>& arLines) override {
    mRuns.push_back(acpCommand);
    if (mRealPgrep && std::string(acpCommand) == cPgrep) {
      OsExecute(acpCommand, arLines);
      return;
    }
    arLines.clear();
    for (std::string const& lLine : mOutputs[acpCommand]) arLines.push_back(VQCString(lLine.c_str()));
  }
  void sleepMs(unsigned long acMilliseconds) override { mPauses.push_back(acMilliseconds); }
  size_t runsOf(std::string const& acrCommand) const {
    size_t lCount = 0;
    for (std::string const& lRun : mRuns) lCount += lRun == acrCommand;
    return lCount;
  }

  std::map<std::string, std::vector<std::string>> mOutputs;
  std::vector<std::string> mRuns;
  std::vector<unsigned long> mPauses;
  bool mRealPgrep = false;
};

class MultipathHandlerTest : public ::testing::Test {
 protected:
  MultipathHandlerTest()
      : mExecutor(new RecordedExecutor), mShare(mExecutor, VQPST_Individual, VQPAT_New), mHandler(mShare) {
    mExecutor->mOutputs[cPgrep] = {"1234 emcpd"};
    mExecutor->mOutputs[cVersion] = {"5.3.1"};
    mExecutor->mOutputs[cListing] = {"Pseudo name=emcpowera", "Logical device ID=60060160ABCD",
                                     "Pseudo name=emcpowerb", "Logical device ID=60060160EF01 x"};
  }
  std::string pseudoOf(char const* acpUlid) {
    try {
      return mHandler.getPseudoDevice(VQCString(acpUlid)).get();
    } catch (VQCNotFoundEx const& lEx) {
      return std::string("miss: ") + lEx.what();
    }
  }

  RecordedExecutor* mExecutor;
  VQCPointer<VQCCommandExecutor> mShare;
  VQCSensorLinuxPowerPathHandler mHandler;
};

TEST_F(MultipathHandlerTest, ActiveDriverLoadsThePairsUnderLowerCaseIds) {
  mHandler.sense(0);
  EXPECT_TRUE(mHandler.isActive());
  EXPECT_EQ("emcpowera", pseudoOf("60060160abcd"));
  EXPECT_EQ("emcpowerb", pseudoOf("60060160ef01 x"));
  EXPECT_EQ("miss: Element not found", pseudoOf("60060160ABCD"));

  // A later listing replaces a changed entry and keeps one no longer listed.
  mExecutor->mOutputs[cListing] = {"Pseudo name=emcpowerc", "Logical device ID=60060160ABCD", "odd one out"};
  mHandler.sense(0);
  EXPECT_EQ("emcpowerc", pseudoOf("60060160abcd"));
  EXPECT_EQ("emcpowerb", pseudoOf("60060160ef01 x"));
}

TEST_F(MultipathHandlerTest, AbsentDriverEmptiesTheMapWithoutRunningPowermt) {
  mHandler.sense(0);
  mExecutor->mOutputs[cPgrep] = {};
  mExecutor->mRuns.clear();
  mHandler.sense(0);
  EXPECT_FALSE(mHandler.isActive());
  EXPECT_EQ("miss: Element not found", pseudoOf("60060160abcd"));
  EXPECT_EQ(std::vector<std::string>{cPgrep}, mExecutor->mRuns);
}

TEST_F(MultipathHandlerTest, NewerDriverVersionsTurnInactiveAndKeepTheMap) {
  mHandler.sense(0);
  for (char const* lVersion : {"5.5", "5.5.0", "6.0"}) {
    mExecutor->mOutputs[cVersion] = {lVersion};
    mExecutor->mRuns.clear();
    mHandler.sense(0);
    EXPECT_FALSE(mHandler.isActive()) << lVersion;
    EXPECT_EQ(0u, mExecutor->runsOf(cListing)) << lVersion;
    EXPECT_EQ("emcpowera", pseudoOf("60060160abcd")) << lVersion;
  }
  // A version that is no number, or no version line at all, reads as 0.0.
  for (std::vector<std::string> const& lVersion : {std::vector<std::string>{"unknown"}, std::vector<std::string>{}}) {
    mExecutor->mOutputs[cVersion] = lVersion;
    mHandler.sense(0);
    EXPECT_TRUE(mHandler.isActive());
  }
}

TEST_F(MultipathHandlerTest, AListingThatStaysShortIsTriedFiveTimes) {
  mHandler.sense(0);
  mExecutor->mOutputs[cListing] = {"Pseudo name=emcpowera"};
  mExecutor->mRuns.clear();
  mHandler.sense(0);
  EXPECT_FALSE(mHandler.isActive());
  EXPECT_EQ(5u, mExecutor->runsOf(cListing));
  EXPECT_EQ(std::vector<unsigned long>(5, 20), mExecutor->mPauses);
  EXPECT_EQ("miss: Element not found", pseudoOf("60060160abcd"));
}

TEST_F(MultipathHandlerTest, MalformedLinesAreSkippedAndOnlyMatchingKindsPair) {
  quvtest::LogCapture lLog;
  mExecutor->mOutputs[cListing] = {
      "Logical device ID=11111111",     // a logical line without its pseudo line
      "Pseudo name=emcpowerx",          // followed by another pseudo line
      "Pseudo name=emcpowery",          "Logical device ID=22222222",
      "Pseudo name-without-equals",     "Logical device ID=33333333",
      "Pseudo name=emcpowerz",          "Logical device ID=44444444",
  };
  mHandler.sense(0);
  EXPECT_TRUE(mHandler.isActive());
  EXPECT_EQ("emcpowery", pseudoOf("22222222"));
  EXPECT_EQ("emcpowerz", pseudoOf("44444444"));
  EXPECT_EQ("miss: Element not found", pseudoOf("11111111"));
  EXPECT_EQ("miss: Element not found", pseudoOf("33333333"));
  EXPECT_EQ(4u, lLog.count({"-W-", "Unpaired multipath listing line skipped"}));
}

// A harmless program (a copy of sleep) running under the daemon's name.
class FakeEmcpd {
 public:
  explicit FakeEmcpd(std::string const& acrProgram) : mPid(fork()) {
    if (mPid == 0) {
      execl(acrProgram.c_str(), "emcpd", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~FakeEmcpd() {
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
  }
  FakeEmcpd(FakeEmcpd const&) = delete;
  FakeEmcpd& operator=(FakeEmcpd const&) = delete;

 private:
  pid_t mPid;
};

// pgrep prints one line per process, so one running emcpd gives one line.
TEST_F(MultipathHandlerTest, OneOrTwoRunningEmcpdProcessesAreDetected) {
  quvtest::TempDir lDir;
  std::string const lProgram = lDir.file("emcpd");
  {
    std::ifstream lFrom("/bin/sleep", std::ios::binary);
    std::ofstream lTo(lProgram, std::ios::binary);
    lTo << lFrom.rdbuf();
  }
  ASSERT_EQ(0, chmod(lProgram.c_str(), 0700));
  mExecutor->mRealPgrep = true;
  std::vector<std::unique_ptr<FakeEmcpd>> lRunning;
  for (size_t lCount : {1u, 2u}) {
    while (lRunning.size() < lCount) lRunning.emplace_back(new FakeEmcpd(lProgram));
    // The processes show under their name once exec has run.
    ASSERT_TRUE(quvtest::waitFor(
        [&] {
          VQCList<VQCString> lLines;
          OsExecute(cPgrep, lLines);
          return lLines.size() >= lCount;
        },
        10000));
    mHandler.sense(0);
    EXPECT_TRUE(mHandler.isActive()) << lCount << " emcpd";
    EXPECT_EQ("emcpowera", pseudoOf("60060160abcd")) << lCount << " emcpd";
  }
}

}  // namespace
