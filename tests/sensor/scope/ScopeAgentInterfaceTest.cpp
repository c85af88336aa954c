// The scope-agent interface against the real quv-sca over real fifos, with
// the simulated vendor library firing the events: targets registered from
// the tree, records filed into the initiators' scope datasets under the
// collection time, refusals raised as their exceptions.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <sstream>

#include "Deadline.h"
#include "Exceptions.h"
#include "ScopeAgentHarness.h"
#include "SensorScopeAgentInterface.h"
#include "SensorScopeRecord.h"
#include "TopologyTestUtil.h"

using quvtest::ScopeAgentProcess;

namespace {

// The two adapters of the simulated library, as port WWNs (the tree's node
// WWNs follow from them as the library's do).
std::uint64_t const cPort0 = 0x10000000c9000001ull;
std::uint64_t const cPort1 = 0x10000000c9000002ull;
// A PLOGI payload about port 21000000aa000001.
char const* const cPlogiPayload = "0000000021000000aa00000121000000bb000002";
std::uint32_t const cBoundary = 1800000900u;

quvtest::SanLayout san(std::vector<std::uint64_t> const& acrInitiators, std::vector<std::uint64_t> const& acrTargets) {
  quvtest::SanLayout lSan;
  lSan.initiators = acrInitiators;
  int lLun = 0;
  for (std::uint64_t lTarget : acrTargets)
    for (std::uint64_t lInitiator : acrInitiators) {
      ++lLun;
      lSan.paths.push_back({lInitiator, lTarget, "lun-" + std::to_string(lLun), "sd" + std::string(1, 'a' + lLun),
                            "LUN " + std::to_string(lLun)});
    }
  return lSan;
}

// The scope records filed for the initiator of the port, in filing order.
std::vector<VQCSensorScopeRecord const*> records(quvtest::Topology& arTopology, std::uint64_t aPort) {
  VQCString const lKey(quvtest::makeInitiator(arTopology.controller, aPort)->getStringForm());
  VQCSensorIoNode& lrInitiator = *arTopology.tree->getFcInitiator(lKey);
  std::vector<VQCSensorScopeRecord const*> lResult;
  for (auto const& lrRecord : lrInitiator.getDataset(VQSFT_Scope)->getRecords())
    lResult.push_back(dynamic_cast<VQCSensorScopeRecord const*>(lrRecord.get()));
  return lResult;
}

size_t occurrences(std::string const& acrText, std::string const& acrWhat) {
  size_t lCount = 0;
  for (size_t lAt = acrText.find(acrWhat); lAt != std::string::npos; lAt = acrText.find(acrWhat, lAt + 1)) ++lCount;
  return lCount;
}

struct Agent {
  explicit Agent(std::string const& acrScenario = "") : process(true, acrScenario) {
    if (!process.connect()) return;
    scope.reset(new VQCSensorScopeAgentInterface(&process.host(), 0, 0, 20));
  }
  ScopeAgentProcess process;
  std::unique_ptr<VQCSensorScopeAgentInterface> scope;
};

TEST(ScopeAgentInterface, EventsFiredByTheLibraryAreFiledAsScopeRecordsOfTheirInitiators) {
  Agent lAgent;
  ASSERT_TRUE(lAgent.scope) << lAgent.process.log();
  quvtest::Topology lTopology;
  lTopology.build(san({cPort0, cPort1}, {0x21000000aa000001ull, 0x21000000aa000002ull, 0x50000000aa000003ull}));
  ASSERT_EQ(3u, lTopology.tree->numberOfFcTargets());
  // Three targets in one RegisterTargets (a count of 0 would be refused).
  auto const lRegistered = [&](size_t aCount) {
    return quvtest::waitFor([&] { return occurrences(lAgent.process.log(), "Registered Target <") == aCount; },
                            10000);
  };
  lAgent.scope->handleInitial(lTopology.tree);
  EXPECT_TRUE(lRegistered(3)) << lAgent.process.log();
  EXPECT_NE(std::string::npos, lAgent.process.log().find("Registered Target <20000000aa000003, 50000000aa000003, "));
  // A refresh that finds a fourth target registers that one alone.
  lTopology.walk(san({cPort0, cPort1}, {0x21000000aa000001ull, 0x21000000aa000002ull, 0x50000000aa000003ull,
                                        0x21000000aa000004ull}));
  ASSERT_EQ(1u, lTopology.delta->numberOfNewFcTargets());
  lAgent.scope->handleDelta(lTopology.delta);
  EXPECT_TRUE(lRegistered(4)) << lAgent.process.log();
  EXPECT_NE(std::string::npos, lAgent.process.log().find("Registered Target <20000000aa000004, 21000000aa000004, "));
  lAgent.scope->startScope(1000);

  ASSERT_TRUE(lAgent.process.fire(std::string("event 0 1 1 5 1 ") + cPlogiPayload));
  ASSERT_TRUE(lAgent.process.fire("temp 1 2"));
  lAgent.scope->getScopeData(lTopology.tree, cBoundary);

  std::vector<VQCSensorScopeRecord const*> lFirst = records(lTopology, cPort0);
  ASSERT_EQ(1u, lFirst.size());
  EXPECT_EQ(5u, lFirst[0]->getOccurrences());
  EXPECT_EQ(cBoundary, lFirst[0]->getTime());
  std::vector<VQCSensorScopeRecord const*> lSecond = records(lTopology, cPort1);
  ASSERT_EQ(1u, lSecond.size());
  EXPECT_EQ(2u, lSecond[0]->getOccurrences());

  // The next collection hands over only what came since.
  ASSERT_TRUE(lAgent.process.fire("temp 1 1"));
  lAgent.scope->getScopeData(lTopology.tree, cBoundary + 900);
  EXPECT_EQ(1u, records(lTopology, cPort0).size());
  ASSERT_EQ(2u, records(lTopology, cPort1).size());
  EXPECT_EQ(cBoundary + 900, records(lTopology, cPort1)[1]->getTime());

  lAgent.scope->setCollectionPeriod(600);
  lAgent.scope->stop();
  lAgent.scope->shutDown();
  EXPECT_EQ(0, lAgent.process.waitForExit());
}

TEST(ScopeAgentInterface, RecordsOfAPortTheTreeDoesNotHoldAreDroppedAndTheRestStillFiled) {
  Agent lAgent;
  ASSERT_TRUE(lAgent.scope) << lAgent.process.log();
  // The tree knows only the second adapter's port, and no target: nothing
  // is registered (a RegisterTargets of 0 would be refused).
  quvtest::Topology lTopology;
  lTopology.build(san({cPort1}, {}));
  lAgent.scope->handleInitial(lTopology.tree);
  lAgent.scope->handleDelta(lTopology.delta);
  lAgent.scope->startScope(1000);
  ASSERT_TRUE(lAgent.process.fire(std::string("event 0 1 1 3 1 ") + cPlogiPayload));
  ASSERT_TRUE(lAgent.process.fire("temp 1 4"));
  lAgent.scope->getScopeData(lTopology.tree, cBoundary);
  std::vector<VQCSensorScopeRecord const*> lRecords = records(lTopology, cPort1);
  ASSERT_EQ(1u, lRecords.size());
  EXPECT_EQ(4u, lRecords[0]->getOccurrences());
  EXPECT_EQ(0u, lAgent.scope->getOwedResponses());
}

TEST(ScopeAgentInterface, ARefusedStartScopeRaisesNotAllowedAndLeavesTheInterfaceUsable) {
  Agent lAgent("refuse 1 0 1\n");
  ASSERT_TRUE(lAgent.scope) << lAgent.process.log();
  try {
    lAgent.scope->startScope(1000);
    ADD_FAILURE() << "StartScope was not refused";
  } catch (VQCNotAllowedEx const& e) {
    EXPECT_EQ(9u, e.getCode());
    EXPECT_STREQ("Sensor-Agent: Not Allowed", e.what());
  }
  // The mutex is free and the exchange in step: the next commands are served.
  try {
    lAgent.scope->setCollectionPeriod(0);
    ADD_FAILURE() << "a period of 0 was not refused";
  } catch (VQCInvalidEx const& e) {
    EXPECT_EQ(6u, e.getCode());
  }
  lAgent.scope->stop();
  quvtest::Topology lTopology;
  lTopology.build(san({cPort0, cPort1}, {}));
  lAgent.scope->getScopeData(lTopology.tree, cBoundary);
  EXPECT_TRUE(records(lTopology, cPort0).empty());
}

TEST(ScopeAgentInterface, ACollectionGivenUpFilesNothingAndShutDownWaitsWhileTheSensorStops) {
  quvtest::ScopeAgentProcess lProcess;
  ASSERT_TRUE(lProcess.connect());
  VQCSensorScopeAgentInterface lScope(&lProcess.host(), 0, 0, 1);
  quvtest::Topology lTopology;
  lTopology.build(san({cPort0, cPort1}, {}));
  lScope.startScope(1000);
  ASSERT_TRUE(lProcess.fire("temp 0 2"));
  // The agent stalls: the collection is given up after the reply limit.
  ASSERT_TRUE(lProcess.stall());
  EXPECT_THROW(lScope.getScopeData(lTopology.tree, cBoundary), VQCTimeOutEx);
  EXPECT_TRUE(records(lTopology, cPort0).empty());
  ASSERT_TRUE(lProcess.resume());
  // The late answer is dropped; the next exchange reads its own.
  ASSERT_NO_THROW(lProcess.host().getReader(0)->waitForActivity(10));
  lScope.stop();
  EXPECT_EQ(0u, lScope.getOwedResponses());

  // ShutDown while the sensor is stopping still waits for the agent's answer.
  lProcess.host().setForExit();
  lScope.shutDown();
  EXPECT_EQ(0, lProcess.waitForExit());
}

// The sensor's stop tells its threads to exit, which also ends the
// framework's waits at once (OsRequestStop). ShutDown then still waits for
// the agent's answer and reads it, instead of asking again without pause
// (a trace line each time) until its reply limit and giving up.
TEST(ScopeAgentInterface, ShutDownReadsTheAgentsAnswerAfterTheStopRequest) {
  quvtest::ScopeAgentProcess lProcess;
  ASSERT_TRUE(lProcess.connect());
  VQCSensorScopeAgentInterface lScope(&lProcess.host(), 0, 0, 5);
  struct StopRequest {
    StopRequest() { OsRequestStop(); }
    ~StopRequest() { OsClearStop(); }
  } const lStop;
  lProcess.host().setForExit();
  EXPECT_NO_THROW(lScope.shutDown());
  EXPECT_EQ(0u, lScope.getOwedResponses());
  EXPECT_EQ(0, lProcess.waitForExit());
}

// The sensor starts while the agent is stalled: the tree's targets are sent
// without waiting for the answer, so the start goes on; commands are refused
// while the answer is overdue, and once the agent goes on it has the targets
// and serves the next command.
TEST(ScopeAgentInterface, TargetsOfAStartWhileTheAgentIsStalledReachItWhenItGoesOn) {
  quvtest::ScopeAgentProcess lProcess;
  ASSERT_TRUE(lProcess.connect());
  VQCSensorScopeAgentInterface lScope(&lProcess.host(), 0, 0, 1);
  quvtest::Topology lTopology;
  lTopology.build(san({cPort0, cPort1}, {0x21000000aa000001ull, 0x21000000aa000002ull}));
  ASSERT_TRUE(lProcess.stall());
  EXPECT_NO_THROW(lScope.handleInitial(lTopology.tree));
  EXPECT_THROW(lScope.startScope(1000), VQCTimeOutEx);
  ASSERT_TRUE(lProcess.resume());
  ASSERT_NO_THROW(lProcess.host().getReader(0)->waitForActivity(10));
  lScope.startScope(1000);
  EXPECT_TRUE(quvtest::waitFor([&] { return occurrences(lProcess.log(), "Registered Target <") == 2; }, 10000))
      << lProcess.log();
  EXPECT_LT(0u, quvtest::countLines(lProcess.journal(), "register vqapi 0 "));
  EXPECT_EQ(0u, lScope.getOwedResponses());
}

// quv-sca killed and started again under a running sensor knows nothing of
// the targets or the scope start: the interface finds another process in
// the agent's pid file and sends both again before the next command, so that
// events of the new agent's library reach the sensor again.
TEST(ScopeAgentInterface, AnAgentStartedAgainGetsTheTargetsAndTheScopeStartAgain) {
  Agent lAgent;
  ASSERT_TRUE(lAgent.scope) << lAgent.process.log();
  lAgent.process.host().setInstallDir(lAgent.process.dir().c_str());
  quvtest::Topology lTopology;
  lTopology.build(san({cPort0, cPort1}, {0x21000000aa000001ull}));
  lAgent.scope->handleInitial(lTopology.tree);
  lAgent.scope->startScope(1000);
  lAgent.scope->setCollectionPeriod(600);
  size_t const lCallbacks = quvtest::countLines(lAgent.process.journal(), "register vqapi ");
  ASSERT_TRUE(lAgent.process.killAndRestartUnderTheSensor()) << lAgent.process.log();
  // The new agent's own log lines (a killed agent's last lines may never
  // have reached the file).
  std::string const lNew = " " + std::to_string(lAgent.process.pid()) + ":";
  auto const lLogged = [&](std::string const& acrText) {
    size_t lCount = 0;
    std::istringstream lLines(lAgent.process.log());
    for (std::string lLine; std::getline(lLines, lLine);)
      if (lLine.find(lNew) != std::string::npos && lLine.find(acrText) != std::string::npos) ++lCount;
    return lCount;
  };
  ASSERT_TRUE(quvtest::waitFor([&] { return lLogged("quv-sca is running") == 1; }, 20000)) << lAgent.process.log();

  lAgent.scope->getScopeData(lTopology.tree, cBoundary);
  EXPECT_TRUE(quvtest::waitFor([&] { return lLogged("Registered Target <") == 1; }, 10000)) << lAgent.process.log();
  EXPECT_LT(lCallbacks, quvtest::countLines(lAgent.process.journal(), "register vqapi ")) << lAgent.process.journal();
  ASSERT_TRUE(lAgent.process.fire(std::string("event 0 1 1 5 1 ") + cPlogiPayload));
  lAgent.scope->getScopeData(lTopology.tree, cBoundary + 900);
  std::vector<VQCSensorScopeRecord const*> lRecords = records(lTopology, cPort0);
  ASSERT_EQ(1u, lRecords.size()) << lAgent.process.journal();
  EXPECT_EQ(5u, lRecords[0]->getOccurrences());
  EXPECT_EQ(cBoundary + 900, lRecords[0]->getTime());
  // Once sent again, nothing is sent a third time.
  size_t const lCallbacksNow = quvtest::countLines(lAgent.process.journal(), "register vqapi ");
  lAgent.scope->getScopeData(lTopology.tree, cBoundary + 1800);
  EXPECT_EQ(lCallbacksNow, quvtest::countLines(lAgent.process.journal(), "register vqapi "));
}

// The stop waits for a stalled agent's answer to ShutDown a few seconds, not
// the reply limit of other exchanges, and goes on.
TEST(ScopeAgentInterface, ShutDownGivesAStalledAgentAFewSecondsOnly) {
  quvtest::ScopeAgentProcess lProcess;
  ASSERT_TRUE(lProcess.connect());
  VQCSensorScopeAgentInterface lScope(&lProcess.host(), 0, 0, 60);
  ASSERT_TRUE(lProcess.stall());
  lProcess.host().setForExit();
  auto const lStart = std::chrono::steady_clock::now();
  EXPECT_THROW(lScope.shutDown(), VQCTimeOutEx);
  EXPECT_LT(std::chrono::steady_clock::now() - lStart, std::chrono::seconds(30));
  ASSERT_TRUE(lProcess.resume());
  // The agent still reads the ShutDown when it goes on.
  EXPECT_EQ(0, lProcess.waitForExit());
}

TEST(ScopeAgentInterface, AResponseOfAnotherKindIsRefusedNotTrusted) {
  quvtest::Topology lTopology;
  lTopology.build(san({cPort0}, {}));
  VQCEncodableOutStream lOut(64);
  unsigned char const lType = VQSAPR_Success;
  lOut << lType << 0;
  VQCSensorScopeAgentInterface lScope(nullptr, 0, 0);
  EXPECT_THROW(lScope.handleEventsData(lOut.getBuffer(), lTopology.tree, cBoundary), VQCInvalidEx);
  // A count of entries the bytes do not hold stops at the end of the bytes.
  VQCEncodableOutStream lShort(64);
  unsigned char const lScopeType = VQSSCAR_ScopeData;
  unsigned int const lCount = 0xFFFFFFFFu;
  lShort << lScopeType << lCount;
  EXPECT_THROW(lScope.handleEventsData(lShort.getBuffer(), lTopology.tree, cBoundary), VQCException);
}

template <class T>
bool isA(VQCException const& e) {
  return dynamic_cast<T const*>(&e) != nullptr;
}

// Every failure code the agent may send becomes the exception of its code,
// with its text and the code itself, not only the 6 and 9 that today's agent
// sends.
TEST(ScopeAgentInterface, EachFailureCodeRaisesItsOwnExceptionAndText) {
  struct Row {
    unsigned short code;
    char const* text;
    bool (*isItsClass)(VQCException const&);
  } const rows[] = {
      {4, "Sensor-Agent: Var Create failed", isA<VQCVarCreateEx>},
      {6, "Sensor-Agent: Invalid value", isA<VQCInvalidEx>},
      {8, "Sensor-Agent: Not Found", isA<VQCNotFoundEx>},
      {9, "Sensor-Agent: Not Allowed", isA<VQCNotAllowedEx>},
      {10, "Sensor-Agent: Element Exists", isA<VQCExistsEx>},
      {11, "Sensor-Agent: Repeat operation", isA<VQCRepeatEx>},
      {12, "Sensor-Agent: Not Supported", isA<VQCNotSupportedEx>},
      {325, "Sensor-Agent: Connect failed", isA<VQCConnectFailedEx>},
      {326, "Sensor-Agent: Open failed", isA<VQCOpenFailedEx>},
      {335, "Sensor-Agent: Lock failed", isA<VQCMutexLockFailedEx>},
      {336, "Sensor-Agent: Unlock failed", isA<VQCMutexUnlockFailedEx>},
      {490, "Sensor-Agent: Refresh failed", isA<VQCRefreshFailedEx>},
  };
  VQCSensorScopeAgentInterface lScope(nullptr, 0, 0);
  for (Row const& row : rows) {
    SCOPED_TRACE(row.code);
    VQCEncodableOutStream lOut(16);
    unsigned char const lType = VQSAPR_Error;
    lOut << lType << row.code;
    try {
      lScope.handleFailedResponse(lOut.getBuffer());
      ADD_FAILURE() << "no exception";
    } catch (VQCException const& e) {
      EXPECT_STREQ(row.text, e.what());
      EXPECT_EQ(row.code, e.getCode());
      EXPECT_TRUE(row.isItsClass(e));
    }
  }
}

}  // namespace
