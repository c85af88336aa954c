// The scope-agent protocol over real fifos with the real quv-sca and the
// simulated vendor library, driven through the sensor's protocol handler.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "Exceptions.h"
#include "ScopeAgentHarness.h"
#include "ScopeDataReader.h"

using quvtest::countLines;
using quvtest::ScopeAgentProcess;

namespace {

std::string const cNode0 = "20000000c9000001";
std::string const cPort0 = "10000000c9000001";
std::string const cNode1 = "20000000c9000002";
std::string const cPort1 = "10000000c9000002";
// A PLOGI payload about port 21000000aa000001 (remote node 21000000bb000002).
std::string const cPlogiPayload = "0000000021000000aa00000121000000bb000002";

std::vector<quvtest::ScopeEntry> getScopeData(ScopeAgentProcess& arAgent) {
  VQCPointer<VQCBuffer> lResponse;
  arAgent.sensor().processDataResponseCommand(quvtest::command(VQSSCAC_GetScopeData), lResponse);
  return quvtest::readScopeData(lResponse);
}

template <class E>
void expectFailure(ScopeAgentProcess& arAgent, VQCPointer<VQCBuffer> const& acrCommand, unsigned int aCode,
                   char const* acpText) {
  try {
    arAgent.sensor().processNoDataResponseCommand(acrCommand);
    ADD_FAILURE() << "no failure for " << acpText;
  } catch (E const& e) {
    EXPECT_EQ(aCode, e.getCode());
    EXPECT_STREQ(acpText, e.what());
  }
}

TEST(ScopeAgentProtocolTest, EveryCommandIsServedOverTheFifos) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());

  // RegisterTargets: the remote port of the PLOGI events below.
  lAgent.sensor().processNoDataResponseCommand(
      quvtest::registerTargets({{"21000000bb000002", "21000000aa000001", 0x010203}}));
  expectFailure<VQCInvalidEx>(lAgent, quvtest::registerTargets({}), 6, "Sensor-Agent: Invalid value");

  // GetScopeData before any event: one empty entry per adapter.
  std::vector<quvtest::ScopeEntry> lEntries = getScopeData(lAgent);
  ASSERT_EQ(2u, lEntries.size());
  EXPECT_EQ(cNode0 + "." + cPort0, lEntries[0].mInitiator);
  EXPECT_EQ(cNode1 + "." + cPort1, lEntries[1].mInitiator);
  EXPECT_TRUE(lEntries[0].mRecords.empty());

  // StartScope: 20 catalogue events for each of the two initiators.
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_StartScope, 1000));
  EXPECT_EQ(34u, countLines(lAgent.journal(), "register vqapi "));
  EXPECT_EQ(6u, countLines(lAgent.journal(), "register mask "));

  // Events fired by the library reach the next GetScopeData, consolidated.
  ASSERT_TRUE(lAgent.fire("event 0 1 1 5 1 " + cPlogiPayload));
  ASSERT_TRUE(lAgent.fire("temp 1 2"));
  lEntries = getScopeData(lAgent);
  ASSERT_EQ(2u, lEntries.size());
  ASSERT_EQ(1u, lEntries[0].mRecords.size());
  EXPECT_EQ(5u, lEntries[0].mRecords[0].mOccurrences);
  EXPECT_EQ(1, lEntries[0].mRecords[0].mCategory);
  EXPECT_EQ(20u, lEntries[0].mRecords[0].mEventDataSize);
  EXPECT_TRUE(lEntries[0].mRecords[0].mNames);
  ASSERT_EQ(1u, lEntries[1].mRecords.size());
  EXPECT_EQ(2u, lEntries[1].mRecords[0].mOccurrences);
  EXPECT_EQ(8, lEntries[1].mRecords[0].mCategory);
  EXPECT_EQ(4, lEntries[1].mRecords[0].mSubcategory);
  // The second GetScopeData reports only what came after the first.
  EXPECT_TRUE(getScopeData(lAgent)[0].mRecords.empty());

  // SetCollectionPeriod.
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_CollectionPeriod, 3600));
  expectFailure<VQCInvalidEx>(lAgent, quvtest::command(VQSSCAC_CollectionPeriod, 0), 6,
                              "Sensor-Agent: Invalid value");

  // StartScope again removes the first registrations before it registers anew.
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_StartScope, 1000));
  std::string lJournal = lAgent.journal();
  EXPECT_EQ(40u, countLines(lJournal, "unregister "));
  EXPECT_EQ(80u, countLines(lJournal, "register "));

  // Stop removes every registration; events then reach nobody.
  lAgent.sensor().processNoDataResponseCommand(VQSSCAC_Stop);
  EXPECT_EQ(80u, countLines(lAgent.journal(), "unregister "));
  ASSERT_TRUE(lAgent.fire("event 0 1 1 1 1 " + cPlogiPayload));
  EXPECT_EQ(1u, countLines(lAgent.journal(), "fired 3 0 1"));

  // ShutDown: answered, then the agent ends and leaves no fifo or pid file.
  lAgent.sensor().setShutdownExchange();
  lAgent.sensor().processNoDataResponseCommand(VQSSCAC_ShutDown);
  lAgent.sensor().clearShutdownExchange();
  EXPECT_EQ(0, lAgent.waitForExit());
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quvscacmd.fifo"));
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quvscaout.fifo"));
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quv-sca.pid"));
  EXPECT_EQ(1u, countLines(lAgent.journal(), "close"));
}

TEST(ScopeAgentProtocolTest, MalformedCommandsGetAFailureAndTheAgentGoesOn) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());
  VQCPointer<VQCBuffer> const lTruncatedRegister = [] {
    VQCEncodableOutStream lOut(1024);
    unsigned char const lCode = VQSSCAC_RegisterTargets;
    std::uint32_t const lCount = 2;
    lOut << lCode << lCount;
    return lOut.getBuffer();
  }();
  VQCPointer<VQCBuffer> const lCases[] = {
      quvtest::command(VQSSCAC_StartScope),        // no limit
      quvtest::command(VQSSCAC_CollectionPeriod),  // no period
      lTruncatedRegister,                          // two targets announced, none sent
      quvtest::command(6),                         // unknown code
      quvtest::command(200),
      VQCPointer<VQCBuffer>(new VQCBuffer(3, 0)),  // not an element at all
  };
  for (auto const& lCommand : lCases) expectFailure<VQCInvalidEx>(lAgent, lCommand, 6, "Sensor-Agent: Invalid value");
  EXPECT_EQ(2u, getScopeData(lAgent).size());
  EXPECT_EQ(0u, countLines(lAgent.journal(), "register "));
}

TEST(ScopeAgentProtocolTest, AFailedRegistrationAnswersNotAllowedAndKeepsWhatWasRegistered) {
  ScopeAgentProcess lAgent(true, "refuse 1 0 1\n");  // LINK of the second adapter
  ASSERT_TRUE(lAgent.connect());
  expectFailure<VQCNotAllowedEx>(lAgent, quvtest::command(VQSSCAC_StartScope, 1000), 9, "Sensor-Agent: Not Allowed");
  // The first initiator's 20 and the second's 17 before LINK stay, and Stop removes them.
  EXPECT_EQ(37u, countLines(lAgent.journal(), "register "));
  lAgent.sensor().processNoDataResponseCommand(VQSSCAC_Stop);
  EXPECT_EQ(37u, countLines(lAgent.journal(), "unregister "));
}

TEST(ScopeAgentProtocolTest, TheAgentsEndRemovesItsRegistrations) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_StartScope, 1000));
  ASSERT_EQ(0, ::kill(lAgent.pid(), SIGTERM));
  EXPECT_EQ(0, lAgent.waitForExit());
  EXPECT_EQ(40u, countLines(lAgent.journal(), "unregister "));
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quv-sca.pid"));
}

TEST(ScopeAgentProtocolTest, AfterAKillTheAgentStartsAgainOverItsFilesAndAStopLeavesNone) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_StartScope, 1000));
  lAgent.killAndRestart();
  // The killed agent's pid file and fifos are still there; the new agent
  // takes them over and serves the sensor's side again.
  ASSERT_TRUE(lAgent.connect()) << lAgent.log();
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_StartScope, 1000));
  ASSERT_TRUE(lAgent.fire("event 0 1 1 5 1 " + cPlogiPayload));
  std::vector<quvtest::ScopeEntry> const lEntries = getScopeData(lAgent);
  ASSERT_FALSE(lEntries.empty());
  ASSERT_EQ(1u, lEntries[0].mRecords.size());
  EXPECT_EQ(5u, lEntries[0].mRecords[0].mOccurrences);
  ASSERT_EQ(0, ::kill(lAgent.pid(), SIGTERM));
  EXPECT_EQ(0, lAgent.waitForExit());
  for (char const* lName : {"/quvscacmd.fifo", "/quvscaout.fifo", "/quv-sca.pid"})
    EXPECT_FALSE(quvtest::exists(lAgent.dir() + lName)) << lName;
}

TEST(ScopeAgentProtocolTest, WithoutAVendorLibraryTheAgentEndsCleanly) {
  ScopeAgentProcess lAgent(false);
  EXPECT_EQ(0, lAgent.waitForExit());
  std::string const lLog = lAgent.log();
  EXPECT_NE(std::string::npos, lLog.find("-N- initLibzel"));
  EXPECT_NE(std::string::npos, lLog.find("No Libzel Found or Disabled.. ScopeAgent would exit"));
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quvscacmd.fifo"));
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quvscaout.fifo"));
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quv-sca.pid"));
}

// A library without adapters, or a driver without the scope-event interface:
// the library is closed, the agent says why and ends with status 0 before
// any fifo exists.
TEST(ScopeAgentDaemonTest, NoAdapterOrAnOldDriverEndsTheAgentWithTheLibraryClosed) {
  struct Case {
    char const* mpAdapters;
    char const* mpExtra;
    char const* mpText;
  } const lCases[] = {
      {"", "", "-N- initLibzel backend/scopeagent/ScopeAgentSystem"},
      {quvtest::cScenario, "vqapi off\n", "-N- initLibzel backend/scopeagent/ScopeAgentSystem"},
  };
  char const* const lTexts[] = {"No QUV Adapters found.. ScopeAgent would exit",
                                "Old incompatible driver found.. ScopeAgent would exit"};
  for (int i = 0; i < 2; ++i) {
    ScopeAgentProcess lAgent(true, lCases[i].mpExtra, {"-D", "false"}, lCases[i].mpAdapters);
    EXPECT_EQ(0, lAgent.waitForExit()) << lTexts[i];
    std::string const lLog = lAgent.log();
    size_t const lAt = lLog.find(lTexts[i]);
    ASSERT_NE(std::string::npos, lAt) << lLog;
    EXPECT_NE(std::string::npos, lLog.rfind(lCases[i].mpText, lAt)) << lLog;
    EXPECT_EQ(1u, countLines(lAgent.journal(), "close")) << lTexts[i];
    EXPECT_EQ(0u, countLines(lAgent.journal(), "register ")) << lTexts[i];
    for (char const* lName : {"/quvscacmd.fifo", "/quvscaout.fifo", "/quv-sca.pid"})
      EXPECT_FALSE(quvtest::exists(lAgent.dir() + lName)) << lName;
  }
}

// Statuses 5, 6 and 7 are registrations made: their handles are filed and Stop
// removes them. A refused temperature registration is a warning, and StartScope
// goes on and succeeds.
TEST(ScopeAgentProtocolTest, StatusesFiveToSevenRegisterAndARefusedTemperatureDoesNotFailStartScope) {
  ScopeAgentProcess lAgent(true, "answer 0 1 1 5\nanswer 0 1 2 6\nanswer 1 1 1 7\nrefuse 0 0 32\n");
  ASSERT_TRUE(lAgent.connect());
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_StartScope, 1000));
  std::string const lJournal = lAgent.journal();
  EXPECT_EQ(39u, countLines(lJournal, "register ")) << lJournal;
  for (char const* lMade : {"register vqapi 0 1 1 ", "register vqapi 0 1 2 ", "register vqapi 1 1 1 "})
    EXPECT_EQ(1u, countLines(lJournal, lMade)) << lMade;
  EXPECT_EQ(0u, countLines(lJournal, "register mask 0 32 "));
  lAgent.sensor().processNoDataResponseCommand(VQSSCAC_Stop);
  EXPECT_EQ(39u, countLines(lAgent.journal(), "unregister "));
  EXPECT_EQ(0u, countLines(lAgent.journal(), "unregister vqapi 0 0 1"));  // no handle 0 went back
  EXPECT_TRUE(quvtest::waitFor(
      [&] {
        return lAgent.log().find("-W- handleStartScopeCommand backend/scopeagent/ScopeAgentProtocolHandler") !=
                   std::string::npos &&
               lAgent.log().find("Failed to register TEMPERATURE for Initiator <20000000c9000001, "
                                 "10000000c9000001> - Error 0") != std::string::npos;
      },
      10000))
      << lAgent.log();
  EXPECT_EQ(std::string::npos, lAgent.log().find("Failed to register event"));
}

// At log code 255 every operation of the agent that a session passes through
// traces its entry and its exit.
TEST(ScopeAgentDaemonTest, OperationsTraceTheirEntryAndExit) {
  ScopeAgentProcess lAgent(true, "", {"-D", "false", "-d", "255"});
  ASSERT_TRUE(lAgent.connect());
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_StartScope, 1000));
  lAgent.sensor().processNoDataResponseCommand(quvtest::registerTargets({{cNode1, cPort1, 0x010203}}));
  ASSERT_TRUE(lAgent.fire("rscn 0 1 6104000800010203"));
  EXPECT_EQ(2u, getScopeData(lAgent).size());
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_CollectionPeriod, 900));
  lAgent.sensor().processNoDataResponseCommand(VQSSCAC_Stop);
  lAgent.sensor().setShutdownExchange();
  lAgent.sensor().processNoDataResponseCommand(VQSSCAC_ShutDown);
  lAgent.sensor().clearShutdownExchange();
  EXPECT_EQ(0, lAgent.waitForExit());
  std::string const lLog = lAgent.log();
  struct Operation {
    char const* mpMethod;
    char const* mpFile;
  } const lOperations[] = {
      // (preInit and setCmdLineArgDescs run before -d takes effect.)
      {"init", "ScopeAgentSystem"},
      {"initLibzel", "ScopeAgentSystem"},
      {"initScopeAgentHandlers", "ScopeAgentSystem"},
      {"addFcTarget", "ScopeAgentSystem"},
      {"addWwpnTarget", "ScopeAgentSystem"},
      {"closeLibzel", "ScopeAgentSystem"},
      {"destroy", "ScopeAgentSystem"},
      {"postDestroy", "ScopeAgentSystem"},
      {"CommandHandlerThreadProcedure", "ScopeAgentCommandHandler"},
      {"sReadAndProcessCommand", "ScopeAgentCommandHandler"},
      {"sReadCommand", "ScopeAgentCommandHandler"},
      {"sProcessCommand", "ScopeAgentCommandHandler"},
      {"sOutputResponse", "ScopeAgentCommandHandler"},
      {"process", "ScopeAgentProtocolHandler"},
      {"createSuccessResponse", "ScopeAgentProtocolHandler"},
      {"handleStartScopeCommand", "ScopeAgentProtocolHandler"},
      {"handleRegisterTargetsCommand", "ScopeAgentProtocolHandler"},
      {"handleGetScopeDataCommand", "ScopeAgentProtocolHandler"},
      {"handleSetCollectionPeriodCommand", "ScopeAgentProtocolHandler"},
      {"handleStopCommand", "ScopeAgentProtocolHandler"},
      {"unregisterEvents", "ScopeAgentProtocolHandler"},
      {"handleShutDownCommand", "ScopeAgentProtocolHandler"},
      {"ScopeCb_ZelRscn", "ScopeAgentProtocolHandler"},
      {"sProcessScopeEvent", "ScopeAgentConsolidator"},
      {"sProcessRscnEvent", "ScopeAgentConsolidator"},
      {"sConsolidateRscnEvent", "ScopeAgentConsolidator"},
      {"setPrevScopeData", "ScopeAgentConsolidator"},
      {"handOverRecordLists", "ScopeAgentConsolidator"},
      {"createRecordLists", "ScopeAgentConsolidator"},
  };
  for (Operation const& lrOperation : lOperations) {
    for (char const* lpText : {"Entered", "Left"}) {
      std::string const lLine = std::string("-T- ") + lrOperation.mpMethod + " backend/scopeagent/" +
                                lrOperation.mpFile + ":";
      bool lFound = false;
      for (size_t lAt = lLog.find(lLine); lAt != std::string::npos && !lFound; lAt = lLog.find(lLine, lAt + 1)) {
        size_t const lEnd = lLog.find('\n', lAt);
        std::string const lWhole = lLog.substr(lAt, lEnd - lAt);
        lFound = lWhole.size() > std::strlen(lpText) &&
                 lWhole.compare(lWhole.size() - std::strlen(lpText) - 1, std::string::npos,
                                std::string(" ") + lpText) == 0;
      }
      EXPECT_TRUE(lFound) << lrOperation.mpMethod << " " << lpText;
    }
  }
}

TEST(ScopeAgentProtocolTest, AnExchangeGivenUpIsResynchronisedAndShutdownAbortsAWait) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect(1));
  quvtest::LogCapture lLog;
  // The agent stopped: the sensor gives the GetScopeData up after its limit.
  ASSERT_TRUE(quvtest::stopChild(lAgent.pid()));
  VQCPointer<VQCBuffer> lResponse;
  EXPECT_THROW(lAgent.sensor().processDataResponseCommand(VQSSCAC_GetScopeData, lResponse), VQCTimeOutEx);
  EXPECT_EQ(1u, lAgent.sensor().getOwedResponses());
  ASSERT_TRUE(lAgent.resume());
  // The late scope-data response is dropped: the next exchange gets its own
  // (once it has come: until then a command is refused without being sent).
  ASSERT_NO_THROW(lAgent.host().getReader(0)->waitForActivity(10));
  expectFailure<VQCInvalidEx>(lAgent, quvtest::command(VQSSCAC_CollectionPeriod, 0), 6, "Sensor-Agent: Invalid value");
  EXPECT_EQ(0u, lAgent.sensor().getOwedResponses());
  EXPECT_EQ(2u, getScopeData(lAgent).size());
  EXPECT_EQ(1u, lLog.count({"-W-", "Dropped the late response of an abandoned exchange"}));

  // The sensor stopping ends a wait at once, except for the ShutDown exchange,
  // which reads the answer of the exchange the stop cut short.
  ASSERT_TRUE(quvtest::stopChild(lAgent.pid()));
  lAgent.host().setForExit();
  auto const lStart = std::chrono::steady_clock::now();
  EXPECT_THROW(lAgent.sensor().processDataResponseCommand(VQSSCAC_GetScopeData, lResponse), VQCShutDownEx);
  EXPECT_LT(std::chrono::steady_clock::now() - lStart, std::chrono::seconds(3));
  ASSERT_TRUE(lAgent.resume());
  lAgent.sensor().setShutdownExchange();
  lAgent.sensor().processNoDataResponseCommand(VQSSCAC_ShutDown);
  lAgent.sensor().clearShutdownExchange();
  EXPECT_EQ(0, lAgent.waitForExit());
  EXPECT_EQ(0u, lAgent.sensor().getOwedResponses());
  EXPECT_EQ(1u, lLog.count({"-W-", "Dropped the late response"}));
  EXPECT_EQ(1u, lLog.count({"-T-", "Dropped the late response of an exchange the stop cut short"}));
}

// A stalled agent is asked once: while its answer is owed past the limit,
// further commands are refused at once and never sent (they would pile up
// in its fifo and cost each caller the whole limit). Once it answers, the
// late answer is dropped and commands go out again.
TEST(ScopeAgentProtocolTest, AStalledAgentIsNotAskedAgainUntilItAnswers) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect(1));
  ASSERT_TRUE(lAgent.stall());
  VQCPointer<VQCBuffer> lResponse;
  EXPECT_THROW(lAgent.sensor().processDataResponseCommand(VQSSCAC_GetScopeData, lResponse), VQCTimeOutEx);
  for (int i = 0; i < 3; ++i)
    EXPECT_THROW(lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_CollectionPeriod, 600)),
                 VQCTimeOutEx);
  EXPECT_EQ(1u, lAgent.sensor().getOwedResponses());
  ASSERT_TRUE(lAgent.resume());
  ASSERT_NO_THROW(lAgent.host().getReader(0)->waitForActivity(10));
  expectFailure<VQCInvalidEx>(lAgent, quvtest::command(VQSSCAC_CollectionPeriod, 0), 6, "Sensor-Agent: Invalid value");
  EXPECT_EQ(0u, lAgent.sensor().getOwedResponses());
}

// Targets are sent without waiting for the answer (the sensor's start and
// its tree refresh do not wait for the agent): the next exchange reads that
// answer first, as expected, not as the late answer of an exchange given up,
// and a refusal in it is logged with its reason.
TEST(ScopeAgentProtocolTest, TheAnswerToTargetsSentWithoutWaitingIsReadByTheNextExchange) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());
  quvtest::LogCapture lLog(VQLL_Error | VQLL_Warning);
  lAgent.sensor().sendWithoutWaiting(quvtest::registerTargets({{"21000000bb000002", "21000000aa000001", 0x010203}}));
  EXPECT_EQ(1u, lAgent.sensor().getOwedResponses());
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_CollectionPeriod, 600));
  EXPECT_EQ(0u, lAgent.sensor().getOwedResponses());
  EXPECT_EQ(std::vector<std::string>(), lLog.lines());

  // A count of 0 is refused (failure 6).
  lAgent.sensor().sendWithoutWaiting(quvtest::registerTargets({}));
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_CollectionPeriod, 600));
  EXPECT_EQ(0u, lAgent.sensor().getOwedResponses());
  EXPECT_EQ(1u, lLog.count({"-E-", "The scope agent refused a command sent without waiting: Sensor-Agent: Invalid value"}));
  EXPECT_EQ(1u, lLog.lines().size());
}

// Bytes on the response fifo that answer nothing the sensor asked (another
// writer's frames, a frame cut short, an answer of the wrong kind) are never
// taken for the answer: what waits before a command is dropped, and a
// response that cannot answer the command sent is dropped while the real
// one is awaited.
TEST(ScopeAgentProtocolTest, ResponsesThatAnswerNoCommandAreNotTakenForTheAnswer) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());
  int const lFd = ::open((lAgent.dir() + "/quvscaout.fifo").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(lFd, 0);
  auto const lPut = [lFd](std::string const& acrBytes) {
    return ::write(lFd, acrBytes.data(), acrBytes.size()) == static_cast<ssize_t>(acrBytes.size());
  };
  // 200 frames that read as success (u8 0, int 0), then a frame cut short.
  std::string const lSuccess = std::string("\0\0\0\7\2\0\5\0\0\0\0", 11);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(lPut(lSuccess));
  ASSERT_TRUE(lPut(std::string("\0\0\0\x64", 4) + "cut"));
  expectFailure<VQCInvalidEx>(lAgent, quvtest::command(VQSSCAC_CollectionPeriod, 0), 6, "Sensor-Agent: Invalid value");

  // A success frame that comes while a GetScopeData waits is no scope data.
  ASSERT_TRUE(lAgent.stall());
  std::future<std::vector<quvtest::ScopeEntry> > lEntries =
      std::async(std::launch::async, [&lAgent] { return getScopeData(lAgent); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(lPut(lSuccess));
  ASSERT_TRUE(lAgent.resume());
  EXPECT_EQ(2u, lEntries.get().size());
  ::close(lFd);
}

TEST(ScopeAgentProtocolTest, MaskEventsAreRecordedAndShortEventsDropped) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());
  lAgent.sensor().processNoDataResponseCommand(quvtest::command(VQSSCAC_StartScope, 1000));
  // A record of 20 bytes cannot hold its own 40-byte header: dropped, logged.
  ASSERT_TRUE(lAgent.fire("event 0 1 1 1 1 " + cPlogiPayload + " 20"));
  // Link attention on board 1; an RSCN with two pages on board 0.
  ASSERT_TRUE(lAgent.fire("link 1 3 21000000aa000001"));
  ASSERT_TRUE(lAgent.fire("rscn 0 1 6104000c0001020301040506"));
  // Each reached the agent's callback.
  std::string const lJournal = lAgent.journal();
  EXPECT_EQ(1u, countLines(lJournal, "fired 1 1 0"));
  EXPECT_EQ(1u, countLines(lJournal, "fired 2 3 0"));
  EXPECT_EQ(1u, countLines(lJournal, "fired 3 1 0"));
  std::vector<quvtest::ScopeEntry> lEntries = getScopeData(lAgent);
  ASSERT_EQ(2u, lEntries.size());
  ASSERT_EQ(2u, lEntries[0].mRecords.size());
  EXPECT_EQ(1, lEntries[0].mRecords[0].mCategory);
  EXPECT_EQ(32, lEntries[0].mRecords[0].mSubcategory);
  EXPECT_EQ(8u, lEntries[0].mRecords[0].mEventDataSize);
  ASSERT_EQ(1u, lEntries[1].mRecords.size());
  EXPECT_EQ(3u, lEntries[1].mRecords[0].mOccurrences);
  EXPECT_EQ(8, lEntries[1].mRecords[0].mCategory);
  EXPECT_EQ(2, lEntries[1].mRecords[0].mSubcategory);
  // The log reaches its file in blocks, at the latest a moment later.
  EXPECT_TRUE(quvtest::waitFor(
      [&] {
        std::string const lLog = lAgent.log();
        return lLog.find("-W- ScopeCb_Generic") != std::string::npos &&
               lLog.find("its record of 20 bytes is shorter than its 40-byte header") != std::string::npos;
      },
      10000));
}

TEST(ScopeAgentDaemonTest, WithoutASensorTheHeartbeatStopsTheAgent) {
  // A heartbeat period of 1 s: the sensor's pid file is missing twice in a
  // row, the sensor process is not there, and the agent stops.
  ScopeAgentProcess lAgent(true, "", {"-D", "false", "-b", "1"});
  EXPECT_EQ(0, lAgent.waitForExit());
  EXPECT_NE(std::string::npos, lAgent.log().find("Failed in getting the status of Sensor"));
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quvscacmd.fifo"));
  EXPECT_FALSE(quvtest::exists(lAgent.dir() + "/quv-sca.pid"));
}

TEST(ScopeAgentDaemonTest, HelpShowsTheDefaultsAndAMissingDirectoryIsAnAssertion) {
  quvtest::TempDir lDir;
  std::string const lHelp = lDir.file("help");
  std::string const lCommand = "VQ_QUV_SENSOR_DIR=" + lDir.path() + " VQ_QUV_LOG_DIR=" + lDir.path() + " " +
                               QUV_SCA_PROGRAM + " -h > " + lHelp;
  ASSERT_EQ(0, std::system(lCommand.c_str()));
  std::string const lText = quvtest::readFile(lHelp);
  EXPECT_EQ(0u, lText.find("quv-sca -[hvsDldc] VALUE\n"));
  EXPECT_NE(std::string::npos, lText.find("  -d {number}    : Debug level - OR of numbers from 0-7 (default: 63)\n"));
  EXPECT_NE(std::string::npos, lText.find("  -S             : Run ScopeAgent in Sniffer Mode\n"));
  EXPECT_NE(std::string::npos, lText.find("  -b {number}    : Heartbeat Timeout (default: 240)\n"));
  EXPECT_EQ(9u, countLines(lText, ""));

  std::string const lNoDir = "env -u VQ_QUV_SENSOR_DIR VQ_QUV_LOG_DIR=" + lDir.path() + " " + QUV_SCA_PROGRAM +
                             " -D false 2> " + lDir.file("err");
  int const lStatus = std::system(lNoDir.c_str());
  EXPECT_EQ(1, WEXITSTATUS(lStatus));
  EXPECT_NE(std::string::npos,
            (quvtest::readFile(lDir.file("quv-sca.log")) + quvtest::readFile(lDir.file("err")))
                .find("Assertion [ pQuvSensorDir!=NULL ] failed"));
}

// -b and -d given on the command line hold over the agent's defaults (240 s,
// 0x3f: information lines off).
TEST(ScopeAgentDaemonTest, HeartbeatAndDebugOptionsHoldOverTheDefaults) {
  auto const lLogShows = [](ScopeAgentProcess& arAgent, std::string const& acrText) {
    return quvtest::waitFor([&] { return arAgent.log().find(acrText) != std::string::npos; }, 10000);
  };
  {
    ScopeAgentProcess lAgent(true, "", {"-D", "false", "-b", "7", "-d", "127"});
    ASSERT_TRUE(lAgent.connect());
    EXPECT_TRUE(lLogShows(lAgent, "Creating the Heartbeat Handler Thread object...Timeout = 7\n"));
    EXPECT_TRUE(lLogShows(lAgent, "-I- init backend/scopeagent/ScopeAgentSystem"));
  }
  {
    ScopeAgentProcess lAgent;
    ASSERT_TRUE(lAgent.connect());
    EXPECT_TRUE(lLogShows(lAgent, "Creating the Heartbeat Handler Thread object...Timeout = 240\n"));
    EXPECT_EQ(std::string::npos, lAgent.log().find("-I- init backend/scopeagent/ScopeAgentSystem"));
  }
}

// A start or -s that failed exits non-zero; an exit condition (-s with no
// instance running) and a -s that stopped the agent exit 0.
TEST(ScopeAgentDaemonTest, ExitStatusesTellFailuresFromExitConditions) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());
  quvtest::TempDir lFresh;
  quvtest::TempDir lFifoDir;
  ASSERT_EQ(0, mkfifo(lFifoDir.file("quv-sca.pid").c_str(), 0600));
  quvtest::TempDir lLogs;
  auto const lRun = [&](std::string const& acrDir, std::string const& acrArgs) {
    std::string const lCommand = "VQ_QUV_SENSOR_DIR=" + acrDir + " VQ_QUV_LOG_DIR=" + lLogs.path() + " " +
                                 QUV_SCA_PROGRAM + " " + acrArgs + " > /dev/null 2>&1";
    int const lStatus = std::system(lCommand.c_str());
    return WIFEXITED(lStatus) ? WEXITSTATUS(lStatus) : -1;
  };
  struct Case {
    std::string mDir;
    char const* mpArgs;
    int mStatus;
  };
  Case const lCases[] = {
      {lFresh.path(), "-D false -x", 1},       // an unknown option
      {lFresh.path(), "-D false -b many", 1},  // a bad value
      {lFresh.path(), "-s", 0},                // nothing to stop
      {lFifoDir.path(), "-s", 1},              // a fifo where the pid file should be
      {lFifoDir.path(), "-D false", 1},
      {lAgent.dir(), "-D false", 1},  // another instance runs
      {lAgent.dir(), "-s", 0},        // stops it
  };
  for (Case const& lrCase : lCases)
    EXPECT_EQ(lrCase.mStatus, lRun(lrCase.mDir, lrCase.mpArgs)) << lrCase.mDir << " " << lrCase.mpArgs;
  EXPECT_EQ(0, lAgent.waitForExit());
  unlink(lFifoDir.file("quv-sca.pid").c_str());
}

// A message on the command fifo whose length prefix is out of bounds is
// dropped; the agent reads on and serves the next command.
TEST(ScopeAgentProtocolTest, ABadCommandMessageIsDroppedAndTheAgentReadsOn) {
  ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect());
  int const lFd = ::open((lAgent.dir() + "/quvscacmd.fifo").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_LE(0, lFd);
  unsigned char const lBad[] = {0xff, 0xff, 0xff, 0xff, 1, 2, 3};
  EXPECT_EQ(static_cast<ssize_t>(sizeof lBad), ::write(lFd, lBad, sizeof lBad));
  ::close(lFd);
  EXPECT_TRUE(quvtest::waitFor([&] { return lAgent.log().find("-W- sReadAndProcessCommand") != std::string::npos; },
                               10000));
  EXPECT_NE(std::string::npos, lAgent.log().find("Dropped a bad command: A fifo message announces"));
  EXPECT_EQ(2u, getScopeData(lAgent).size());
}

}  // namespace
