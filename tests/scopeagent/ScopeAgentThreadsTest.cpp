// Events fired by the simulated vendor library from threads of its own while
// the agent serves GetScopeData: every fired event is either an occurrence in
// a record of some response or a drop at the total limit, never lost or
// counted twice. The agent runs in this process (system object, protocol
// handler, the real library through dlopen), so ThreadSanitizer sees both
// sides.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Reader.h"
#include "ScopeAgentCommandHandler.h"
#include "ScopeAgentHarness.h"
#include "ScopeAgentProtocolHandler.h"
#include "ScopeAgentSystem.h"
#include "ScopeDataReader.h"

namespace {

// An LS_RJT about port 21000000aa000001 with reason 7: repeats append 8 bytes.
std::string const cLsRjt = "0000000021000000aa000001070000000100000002000000";

class InProcessAgent {
 public:
  InProcessAgent() {
    FILE* lpFile = std::fopen(mDir.file("san").c_str(), "w");
    std::fputs(quvtest::cScenario, lpFile);
    std::fclose(lpFile);
    setenv("VQ_LIBZEL_PATH", QUV_ZELSIM_LIBRARY, 1);
    setenv("QUV_ZEL_SCENARIO", mDir.file("san").c_str(), 1);
    setenv("QUV_ZEL_CONTROL", mDir.file("zelctl").c_str(), 1);
    setenv("QUV_ZEL_JOURNAL", mDir.file("journal").c_str(), 1);
    mSystem.initLibzel();
    mSystem.initScopeAgentHandlers();
  }
  ~InProcessAgent() { mSystem.destroy(); }

  VQCPointer<VQCBuffer> process(VQCPointer<VQCBuffer> const& acrCommand) {
    VQCPointer<VQCBuffer> lResponse;
    mSystem.getProtocolHandler()->process(acrCommand, lResponse);
    return lResponse;
  }

  // Hands a line to the library's control fifo without waiting for it.
  void control(std::string const& acrLine) {
    int lFd = ::open(mDir.file("zelctl").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(lFd, 0);
    std::string const lLine = acrLine + "\n";
    ASSERT_EQ(static_cast<ssize_t>(lLine.size()), ::write(lFd, lLine.data(), lLine.size()));
    ::close(lFd);
  }

  // The events the library delivered for control line n, once it is done.
  bool delivered(unsigned aLine, unsigned long& arCount) {
    std::string const lJournal = quvtest::readFile(mDir.file("journal"));
    std::string const lPrefix = "fired " + std::to_string(aLine) + " ";
    size_t const lPos = lJournal.find(lPrefix);
    if (lPos == std::string::npos) return false;
    arCount = std::stoul(lJournal.substr(lPos + lPrefix.size()));
    return true;
  }

  unsigned long occurrencesIn(VQCPointer<VQCBuffer> const& acrResponse) {
    unsigned long lSum = 0;
    for (auto const& lEntry : quvtest::readScopeData(acrResponse))
      for (auto const& lRecord : lEntry.mRecords) lSum += lRecord.mOccurrences;
    return lSum;
  }

 private:
  quvtest::TempDir mDir;
  VQCScopeAgentSystem mSystem{VQCString("quv-sca")};
};

// Room for every line of the run in one log file: the drops are counted there.
class UnrotatedLog {
 public:
  UnrotatedLog() : mSaved(LogGetMaxSize()) { LogSetMaxSize(1ul << 30); }
  ~UnrotatedLog() { LogSetMaxSize(mSaved); }

 private:
  unsigned long mSaved;
};

TEST(ScopeAgentThreadsTest, OccurrencesPlusDropsEqualTheEventsFired) {
  UnrotatedLog lRoom;
  quvtest::LogCapture lLog(VQLL_Assert | VQLL_Notice);
  InProcessAgent lAgent;
  VQCEncodableInStream lStarted(lAgent.process(quvtest::command(VQSSCAC_StartScope, 1000)));
  unsigned char lType = 0xff;
  lStarted >> lType;
  ASSERT_EQ(VQSAPR_Success, lType);

  // A burst past the total limit while nobody collects: some are dropped.
  unsigned long lFirst = 0;
  lAgent.control("event 0 1 8 10000 4 " + cLsRjt);
  ASSERT_TRUE(quvtest::waitFor([&] { return lAgent.delivered(1, lFirst); }, 120000));
  unsigned long lOccurrences = lAgent.occurrencesIn(lAgent.process(quvtest::command(VQSSCAC_GetScopeData)));
  size_t const lFirstDrops = lLog.count({"Ignoring the event as the limit on the total Event Data"});
  EXPECT_GT(lFirstDrops, 0u);

  // A second burst from four library threads while GetScopeData runs again and again.
  unsigned long lSecond = 0;
  lAgent.control("event 0 1 8 5000 4 " + cLsRjt);
  while (!lAgent.delivered(2, lSecond))
    lOccurrences += lAgent.occurrencesIn(lAgent.process(quvtest::command(VQSSCAC_GetScopeData)));
  lOccurrences += lAgent.occurrencesIn(lAgent.process(quvtest::command(VQSSCAC_GetScopeData)));

  size_t const lDrops = lLog.count({"Ignoring the event as the limit on the total Event Data"});
  EXPECT_EQ(40000u, lFirst);
  EXPECT_EQ(20000u, lSecond);
  EXPECT_EQ(lFirst + lSecond, lOccurrences + lDrops);
}

// A command reader whose wait ends the reading thread alone.
class QuittingReader : public VQCReader {
 public:
  void read(VQCPointer<VQCBuffer>&, unsigned int&) override {}
  void waitForActivity(unsigned int) override { throw VQCQuitThreadEx("the reader is gone", VQEC_ExitCondition); }
};

class QuittingAgent : public VQCScopeAgentSystem {
 public:
  QuittingAgent() : VQCScopeAgentSystem(VQCString("quv-sca")) {
    mProtocolHelper = VQCPointer<VQCProtocolHelper>(new VQCProtocolHelper);
    mReaders.add(VQCPointer<VQCReader>(new QuittingReader));
  }
};

// VQCQuitThreadEx ends the command thread alone: it says so at level 1 and
// leaves the agent's other threads running.
TEST(ScopeAgentCommandThread, AQuitThreadEndsOnlyTheCommandThread) {
  quvtest::LogCapture lLog;
  QuittingAgent lAgent;
  VQCScopeAgentCommandHandler lHandler(&lAgent, 3);
  VQSThreadArgs lArgs{&lHandler, &lAgent};
  EXPECT_EQ(nullptr, CommandHandlerThreadProcedure(&lArgs));
  EXPECT_EQ(1u, lLog.count({"-H-", "CommandHandlerThreadProcedure",
                            "Exiting ScopeAgentCommandHnadler thread (thread-only): the reader is gone"}));
  EXPECT_EQ(0u, lLog.count({"Exiting ScopeAgentCommandHandler thread with error"}));
  EXPECT_FALSE(lAgent.isSetForExit());
}

}  // namespace
