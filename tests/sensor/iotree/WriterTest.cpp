// The node and path writers splitting an answer across units: LUNs, then
// paths, each with its latency records. Read back with the unit reader: every
// record once and in order, the objects in writing order, and a context
// split over two units carries its descriptor again in the second.
#include <gtest/gtest.h>

#include <map>

#include "Log.h"
#include "SensorIoObjectWriter.h"
#include "TopologyTestUtil.h"

using namespace quvtest;

namespace {

std::uint32_t timeOf(CdRecord const& acrRecord) {
  // The first element of a latency record is its u32 time: tag 06, 4 bytes.
  std::uint32_t lTime = 0;
  for (int i = 1; i <= 4; ++i) lTime = (lTime << 8) | acrRecord.elements.at(i);
  return lTime;
}

TEST(IoObjectWriter, SplitsAcrossUnitsWithEveryRecordOnceInOrder) {
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(0x3F);
  gGetDataServed = 0;
  Topology topo;
  SanLayout lSan{{0x2100000000000001ull, 0x2100000000000002ull}, {}, {}};
  for (int t = 0; t < 3; ++t) {
    for (int l = 0; l < 4; ++l) {
      std::string const lLun = "lun-" + std::to_string(t) + "-" + std::to_string(l);
      for (std::uint64_t lPort : lSan.initiators) {
        lSan.paths.push_back(PathLayout{lPort, 0x5000000000000010ull + t, lLun, "sd" + std::to_string(lSan.paths.size()),
                                      std::to_string(l) + " : sd"});
      }
    }
  }
  topo.build(lSan);
  VQCSensorIoTree& tree = *topo.tree;

  // Objects in writing order, each with its descriptor bytes and records
  // (time = 1000 x object number + record number, 1 to 4 records each).
  std::vector<VQCPointer<VQCSensorIoDataContext> > lObjects;
  for (auto lIt = tree.beginScsiLuns(); lIt != tree.endScsiLuns(); ++lIt) lObjects.push_back(lIt->second);
  std::size_t const lLuns = lObjects.size();
  for (auto lIt = tree.beginIoPaths(); lIt != tree.endIoPaths(); ++lIt) lObjects.push_back(lIt->second);
  std::map<Bytes, std::size_t> lIndexOf;
  std::vector<std::vector<std::uint32_t> > lWritten(lObjects.size());
  for (std::size_t i = 0; i < lObjects.size(); ++i) {
    lIndexOf[encodeAlone(*lObjects[i], 2)] = i;
    for (std::uint32_t r = 1; r <= 1 + i % 4; ++r) {
      lObjects[i]->record(latencyData(r), std::uint32_t(1000 * i + r));
      lWritten[i].push_back(std::uint32_t(1000 * i + r));
    }
    lObjects[i]->createSnapshots(0, 0, 0, 0, 1);
  }
  ASSERT_EQ(lObjects.size(), lIndexOf.size());

  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(2);
  for (auto lIt = tree.beginScsiLuns(); lIt != tree.endScsiLuns(); ++lIt) *lStream << lIt->second;
  *lStream << gcEndContextVector;
  for (auto lIt = tree.beginIoPaths(); lIt != tree.endIoPaths(); ++lIt) *lStream << lIt->second;
  *lStream << gcEndContextVector;

  std::vector<std::vector<std::uint32_t> > lRead(lObjects.size());
  std::vector<std::size_t> lOrder;
  std::size_t lSplits = 0;
  std::size_t lPreviousLast = lObjects.size();
  std::vector<Bytes> lUnits = unitsOf(*lStream);
  ASSERT_GT(lUnits.size(), 3u);
  for (Bytes const& lrBytes : lUnits) {
    CdUnit lUnit = parseUnit(lrBytes);
    bool lFirstInUnit = true;
    for (CdContextVector const& lrVector : lUnit.vectors) {
      for (CdContext const& lrContext : lrVector.contexts) {
        ASSERT_EQ(1u, lIndexOf.count(lrContext.descriptor));
        std::size_t const lIndex = lIndexOf[lrContext.descriptor];
        EXPECT_EQ(lIndex < lLuns ? 0x6c : 0x5c, lrVector.tag);
        EXPECT_EQ(lIndex < lLuns ? 0x6c : 0x5c, lrContext.tag);
        if (lFirstInUnit && lIndex == lPreviousLast) {
          ++lSplits;
        } else {
          lOrder.push_back(lIndex);
        }
        lFirstInUnit = false;
        lPreviousLast = lIndex;
        for (CdDataVector const& lrData : lrContext.dataVectors) {
          EXPECT_EQ(0x1c, lrData.tag);
          for (CdRecord const& lrRecord : lrData.records) lRead[lIndex].push_back(timeOf(lrRecord));
        }
      }
    }
  }
  EXPECT_GT(lSplits, 0u);
  std::vector<std::size_t> lExpectedOrder;
  for (std::size_t i = 0; i < lObjects.size(); ++i) lExpectedOrder.push_back(i);
  EXPECT_EQ(lExpectedOrder, lOrder);
  EXPECT_EQ(lWritten, lRead);
  for (VQCPointer<VQCSensorIoDataContext> const& lrObject : lObjects) EXPECT_TRUE(lrObject->isRecorded());
  LogSetCode(lSavedCode);
}

// Whether an initiator comes in an answer, by what happened before (a path
// always has a record: an empty latency window gets its dummy). A context is
// marked once it has been offered (written or left out, with records or
// without); once a GetData has been served since the last Handshake, a
// marked context without records is left out. Records are never left out.
TEST(IoObjectWriter, AContextWithoutRecordsIsLeftOutOnceOfferedWhileGetDataWasServed) {
  struct Answer {
    std::uint8_t served;  // the flag as the answer finds it
    std::uint32_t records;
    bool sent;
  };
  struct Case {
    char const* name;
    std::vector<Answer> answers;
  } const lCases[] = {
      {"first offer empty", {{1, 0, true}, {1, 0, false}, {1, 1, true}, {1, 0, false}}},
      {"first offer with records, then empty", {{0, 2, true}, {1, 0, false}, {1, 1, true}}},
      {"after a Handshake", {{0, 0, true}, {1, 0, false}, {0, 0, true}, {0, 0, true}, {1, 0, false}}},
      {"records never left out", {{1, 1, true}, {1, 3, true}, {0, 1, true}}},
  };
  std::uint8_t const lSavedServed = gGetDataServed;
  for (Case const& lrCase : lCases) {
    SCOPED_TRACE(lrCase.name);
    Topology topo;
    topo.build(SanLayout{{0x2100000000000001ull}, {{0x2100000000000001ull, 0x5000000000000010ull, "lun-0", "sda",
                                                    "0 : sda"}}, {}});
    VQCPointer<VQCSensorIoNode> const lInitiator = topo.tree->beginFcInitiators()->second;
    Bytes const lDescriptor = encodeAlone(*lInitiator, 2);
    std::uint32_t lTime = 0;
    for (Answer const& lrAnswer : lrCase.answers) {
      gGetDataServed = lrAnswer.served;
      for (std::uint32_t r = 0; r < lrAnswer.records; ++r) {
        ++lTime;
        lInitiator->record(scopeRecord(lTime, 1, 20, true), lTime);
      }
      lInitiator->createSnapshots(0, 0, 0, 0, 1);
      VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(2);
      *lStream << lInitiator << gcEndContextVector;
      lInitiator->clearSnapshots();
      std::vector<Bytes> const lUnits = unitsOf(*lStream);
      ASSERT_EQ(1u, lUnits.size());
      std::size_t lSent = 0, lRecords = 0;
      for (CdContextVector const& lrVector : parseUnit(lUnits[0]).vectors) {
        for (CdContext const& lrContext : lrVector.contexts) {
          EXPECT_EQ(lDescriptor, lrContext.descriptor);
          ++lSent;
          for (CdDataVector const& lrData : lrContext.dataVectors) lRecords += lrData.records.size();
        }
      }
      EXPECT_EQ(lrAnswer.sent ? 1u : 0u, lSent);
      EXPECT_EQ(lrAnswer.records, lRecords);
      EXPECT_TRUE(lInitiator->isRecorded());
    }
  }
  gGetDataServed = lSavedServed;
}

}  // namespace
