// Scope records end to end inside the sensor's parts: the I/O tree built by
// the data manager from the simulated SAN, events fired by the simulated
// vendor library into the real quv-sca, fetched by the scope-agent interface
// into the initiators' datasets, and read back from a GetData answer with
// the independent captured-data reader.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>

#include "CapturedDataReader.h"
#include "DataTestUtil.h"
#include "NapTypes.h"
#include "SanTopologyTestUtil.h"
#include "ScopeAgentHarness.h"
#include "SensorDataManager.h"
#include "SensorScopeAgentInterface.h"

namespace {

unsigned int const cRequest = 0x0a0b0c0d;
std::uint32_t const cBoundary = 1800;

// The occurrence counts of the scope records of each FC initiator of the
// answer, in their order, keyed by the initiator's descriptor bytes.
std::map<quvtest::Bytes, std::vector<std::uint32_t> > initiatorRecords(
    VQCList<VQCPointer<VQCBuffer> > const& acrResponses) {
  std::map<quvtest::Bytes, std::vector<std::uint32_t> > lResult;
  size_t lIndex = 0;
  for (VQCPointer<VQCBuffer> const& lrBuffer : acrResponses) {
    quvtest::Bytes const lBytes = quvtest::bytesOf(lrBuffer);
    if (++lIndex == acrResponses.size()) {
      EXPECT_EQ(VQRST_EndOfData, lBytes.at(10));
      break;
    }
    quvtest::CdUnit const lUnit = quvtest::parseUnit(lBytes);
    for (auto const& lrVector : lUnit.vectors)
      for (auto const& lrContext : lrVector.contexts) {
        if (lrContext.tag != VQCSST_FcInitiator) continue;
        std::vector<std::uint32_t>& lrCounts = lResult[lrContext.descriptor];
        for (auto const& lrData : lrContext.dataVectors)
          for (auto const& lrRecord : lrData.records) {
            // The first element is the u32 occurrence count (tag 6).
            EXPECT_EQ(6, lrRecord.elements.at(0));
            lrCounts.push_back(std::uint32_t(lrRecord.elements.at(1)) << 24 |
                               std::uint32_t(lrRecord.elements.at(2)) << 16 |
                               std::uint32_t(lrRecord.elements.at(3)) << 8 | lrRecord.elements.at(4));
          }
      }
  }
  return lResult;
}

TEST(ScopeGetData, FiredEventsReachTheGetDataAnswerAsScopeRecordsOfTheirInitiators) {
  quvtest::SimulatedSan lSan;
  lSan.enter();
  // The SAN's adapters are the vendor event library's two, WWN for WWN.
  quvtest::ScenarioWriter(lSan)
      .line("adapter simfc-0 20000000c9000001 10000000c9000001")
      .line("adapter simfc-1 20000000c9000002 10000000c9000002")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .map("simfc-1", "sdb", 1, 0, "6006016000000001")
      .write();
  VQCSensorTopologyFlags lFlags;
  quvtest::DiscoveryParts lParts;
  VQCSensorDataManager lManager(&lFlags, quvtest::napManager(), lParts.get());
  lManager.gatherSanInfo();
  lManager.getIoTree()->lockForRefresh();
  lManager.build();
  lManager.getIoTree()->unlockAfterRefresh();
  lManager.clearSanInfo();
  ASSERT_EQ(2u, lManager.getIoTree()->numberOfFcInitiators());

  quvtest::ScopeAgentProcess lAgent;
  ASSERT_TRUE(lAgent.connect()) << lAgent.log();
  VQCSensorScopeAgentInterface lScope(&lAgent.host(), 0, 0, 20);
  lScope.handleInitial(lManager.getIoTree());
  lScope.startScope(1000);
  ASSERT_TRUE(lAgent.fire("temp 0 3"));
  ASSERT_TRUE(lAgent.fire("temp 1 7"));
  ASSERT_TRUE(lAgent.fire("link 1 1 10000000c9000002"));
  // Records are filed under the controller's lock: the interface takes it
  // through the sensor's system object, which this test's host is not, so
  // the test holds it.
  lManager.getDataController()->lock();
  lScope.getScopeData(lManager.getIoTree(), cBoundary);
  lManager.getDataController()->unlock();

  VQCList<VQCPointer<VQCBuffer> > lResponses;
  lManager.getCapturedData(0, 0, 0, cBoundary + 900, 0, 1, 1, cRequest, quvtest::testAddress(), lResponses);
  std::map<quvtest::Bytes, std::vector<std::uint32_t> > const lRecords = initiatorRecords(lResponses);
  ASSERT_EQ(2u, lRecords.size());
  std::multiset<std::vector<std::uint32_t> > lCounts;
  for (auto const& lrEntry : lRecords) lCounts.insert(lrEntry.second);
  // One initiator with its temperature record (3), the other with its
  // temperature (7) and link (1) records, in the order the agent wrote them.
  EXPECT_EQ(1u, lCounts.count({3u})) << lAgent.log();
  size_t lTwo = 0;
  for (auto const& lrCounts : lCounts) lTwo += lrCounts.size() == 2 ? 1 : 0;
  EXPECT_EQ(1u, lTwo);
  lScope.shutDown();
  EXPECT_EQ(0, lAgent.waitForExit());
}

}  // namespace
