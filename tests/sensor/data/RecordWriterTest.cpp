// The record writer: context and data vectors, where units end, the
// descriptor repeated after a split, items too large for any unit, and a
// property test over random contexts read back with the unit reader.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "DataTestUtil.h"
#include "ElementCodec.h"
#include "Log.h"
#include "TestSupport.h"

using namespace quvtest;

namespace {

// Quiet logs (the time stamps log every encoding at level 64), and the
// served flag back to clear.
class RecordWriterTest : public ::testing::Test {
 protected:
  // 0x3F lacks the bit 0x40, the level 64 of the time lines. The served flag is global, so a value
  // left by one test would change which contexts the next one writes.
  void SetUp() override {
    mSavedCode = LogGetCode();
    LogSetCode(0x3F);
    gGetDataServed = 0;
    mController = make<VQCSensorDataController>(0x800000);
  }
  void TearDown() override {
    LogSetCode(mSavedCode);
    gGetDataServed = 0;
  }

  // A context of the tag with a descriptor of 15 + aNameLength bytes and one
  // dataset: scope for initiators, latency for the rest.
  VQCPointer<TestContext> context(std::uint8_t aTag, std::uint32_t aId, std::uint32_t aNameLength = 4) {
    VQCPointer<TestContext> lContext = make<TestContext>(mController, aTag, aId, aNameLength);
    if (aTag == 0x7c) {
      lContext->addDataset(VQSFT_Scope, VQCPointer<VQCSensorDataset>(make<VQCSensorScopeDataset>()));
    } else {
      lContext->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>()));
    }
    return lContext;
  }

  static VQCPointer<VQCSensorIoDataContext> asContext(VQCPointer<TestContext> const& acrContext) {
    return VQCPointer<VQCSensorIoDataContext>(acrContext);
  }

  // All records into the snapshot.
  static void snapshot(VQCPointer<TestContext> const& acrContext) { acrContext->createSnapshots(0, 0, 0, 0, 1); }

  unsigned int mSavedCode = 0;
  VQCPointer<VQCSensorDataController> mController;
};

// Units of a finished stream, each parsed with the given unit size.
std::vector<CdUnit> parsed(VQCSensorCapturedDataStream& arStream, std::size_t aUnitSize) {
  std::vector<CdUnit> lUnits;
  for (Bytes const& lrBytes : unitsOf(arStream)) lUnits.push_back(parseUnit(lrBytes, aUnitSize));
  return lUnits;
}

}  // namespace

TEST_F(RecordWriterTest, ExactFitFitsAndOneByteShortSplits) {
  // Unit: 33 header + 6 context vector + 20 descriptor structure + 6 data
  // vector + 3 latency record structures of 143 bytes = 494.
  for (std::uint32_t lUnitSize : {494u, 493u}) {
    VQCPointer<TestContext> lContext = context(0x6c, 7);
    // latencyData(i) gives the full form: 138 bytes for the record and 5 for the structure header
    // around it make 143.
    for (std::uint32_t i = 1; i <= 3; ++i) lContext->record(latencyData(i), i);
    snapshot(lContext);
    VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(1, lUnitSize);
    *lStream << asContext(lContext) << gcEndContextVector;
    std::vector<CdUnit> lUnits = parsed(*lStream, lUnitSize);
    if (lUnitSize == 494) {
      ASSERT_EQ(1u, lUnits.size());
      EXPECT_EQ(494u, lUnits[0].length);
      ASSERT_EQ(1u, lUnits[0].vectors.size());
      CdContext const& lrContext = lUnits[0].vectors[0].contexts.at(0);
      EXPECT_EQ(3u, lrContext.count);
      EXPECT_EQ(3u, lrContext.dataVectors.at(0).records.size());
    } else {
      ASSERT_EQ(2u, lUnits.size());
      // One byte less moves just the third record. The first unit ends at 351 bytes, and the
      // second repeats the context vector, descriptor and data vector in front of the record,
      // which makes 208 bytes and not 33 + 143.
      EXPECT_EQ(494u - 143, lUnits[0].length);
      EXPECT_EQ(33u + 6 + 20 + 6 + 143, lUnits[1].length);
      for (CdUnit const& lrUnit : lUnits) {
        EXPECT_EQ(2u, lrUnit.elementCount);
        CdContext const& lrContext = lrUnit.vectors.at(0).contexts.at(0);
        EXPECT_EQ(lContext->descriptor(), lrContext.descriptor);
        // Two descriptor elements and one data vector, in both units alike: the count covers what
        // stands in this unit, not what the whole context holds.
        EXPECT_EQ(3u, lrContext.count);
      }
      EXPECT_EQ(2u, lUnits[0].vectors[0].contexts[0].dataVectors[0].records.size());
      EXPECT_EQ(1u, lUnits[1].vectors[0].contexts[0].dataVectors[0].records.size());
    }
    lContext->clearSnapshots();
  }
}

TEST_F(RecordWriterTest, ContextsWithoutRecordsSplitAtTheirOwnSize) {
  // 33 + 6 + 3 x 20 = 99.
  for (std::uint32_t lUnitSize : {99u, 98u}) {
    // With 98 bytes the third context moves on whole, and the first unit ends at 33 + 6 + 2 x 20 =
    // 79.
    VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(2, lUnitSize);
    for (std::uint32_t i = 1; i <= 3; ++i) *lStream << asContext(context(0x5c, i));
    *lStream << gcEndContextVector;
    std::vector<CdUnit> lUnits = parsed(*lStream, lUnitSize);
    ASSERT_EQ(lUnitSize == 99 ? 1u : 2u, lUnits.size());
    EXPECT_EQ(lUnitSize == 99 ? 3u : 2u, lUnits[0].vectors.at(0).contexts.size());
    for (CdContext const& lrContext : lUnits[0].vectors[0].contexts) {
      EXPECT_EQ(2u, lrContext.count);
      EXPECT_TRUE(lrContext.dataVectors.empty());
    }
  }
}

// Latency records written by the record writer are byte for byte what each
// record's own encode writes, with its element count, and each logs its
// "Encoded time" line once.
TEST_F(RecordWriterTest, LatencyRecordsAsTheirOwnEncodingWithOneTimeLineEach) {
  VQCPointer<TestContext> lContext = context(0x6c, 1);
  lContext->record(latencyData(5, true), 0x5000);
  lContext->record(latencyData(6, false), 0x5001);
  snapshot(lContext);
  VQCSensorDataset::RecordList const& lrRecords = lContext->getDataset(VQSFT_Latency)->getSnapshot();
  ASSERT_EQ(2u, lrRecords.size());
  // The vector header for two 1c structures. Each record adds its own 1c header with its element
  // count, 8 for the full one and 3 for the short, followed by the bytes of its own encoding.
  std::string lExpected = "0b1c00000002";
  char lHeader[16];
  for (VQCSensorDataset::RecordList::const_iterator lIt = lrRecords.begin(); lIt != lrRecords.end(); ++lIt) {
    VQCPointer<VQCSensorCapturedDataStream> lAlone = makeStream(2);
    std::snprintf(lHeader, sizeof lHeader, "1c%08x", (*lIt)->numEncodedElements(*lAlone));
    lExpected += lHeader + hex(encodeAlone(**lIt, 2));
  }
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(2);
  // Capturing begins after the encodeAlone() calls above, whose time lines would otherwise be
  // counted too. 0x7F adds the bit 0x40 that SetUp leaves out.
  LogCapture lLog(0x7F);
  *lStream << asContext(lContext) << gcEndContextVector;
  std::vector<Bytes> lUnits = unitsOf(*lStream);
  ASSERT_EQ(1u, lUnits.size());
  std::string const lUnit = hex(lUnits[0]);
  // The records have to be the very end of the unit: the last match must start exactly its own
  // length before the end, and a missing match gives npos.
  EXPECT_EQ(lUnit.size() - lExpected.size(), lUnit.rfind(lExpected));
  EXPECT_EQ(1u, lLog.count({"-I-", "Encoded time: 20480s"}));
  EXPECT_EQ(1u, lLog.count({"-I-", "Encoded time: 20481s"}));
}

// Without the "Encoded time" line the writer takes a record's time from the
// record, except for a record made for 0 ("now"), whose stamp holds the time.
TEST_F(RecordWriterTest, LatencyRecordTimesWithoutTheTimeLine) {
  for (std::uint32_t lTime : {0x5000u, 0u}) {
    VQCPointer<TestContext> lContext = context(0x6c, 1);
    lContext->record(latencyData(5, true), lTime);
    snapshot(lContext);
    VQCPointer<VQCSensorDataRecord> lRecord = lContext->getDataset(VQSFT_Latency)->getSnapshot().front();
    // For the record made for 0 this shows that the clock's time took the place of the 0. Its
    // bytes differ from run to run, so they are compared with the record itself and not with a
    // literal.
    ASSERT_NE(0u, lRecord->getTimingDetail()->getTime());
    Bytes const lAlone = encodeAlone(*lRecord, 2);
    ASSERT_LE(5u, lAlone.size());
    std::uint32_t const lWritten = std::uint32_t(lAlone[1]) << 24 | std::uint32_t(lAlone[2]) << 16 |
                                   std::uint32_t(lAlone[3]) << 8 | lAlone[4];
    EXPECT_EQ(lRecord->getTimingDetail()->getTime(), lWritten);
    VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(2);
    *lStream << asContext(lContext) << gcEndContextVector;
    std::vector<Bytes> lUnits = unitsOf(*lStream);
    ASSERT_EQ(1u, lUnits.size());
    std::string const lUnit = hex(lUnits[0]);
    // A writer that put the given 0 in place of the time in the stamp would find no match here.
    EXPECT_EQ(lUnit.size() - hex(lAlone).size(), lUnit.rfind(hex(lAlone))) << lTime;
  }
}

TEST_F(RecordWriterTest, TwoContextVectorsAndTwoDatasetsInOneUnit) {
  VQCPointer<TestContext> lBoth = context(0x7c, 1);
  lBoth->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>()));
  lBoth->record(scopeRecord(5, 2, 3, true), 5);
  lBoth->record(latencyData(9), 5);
  snapshot(lBoth);
  VQCPointer<TestContext> lPath = context(0x5c, 2);
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(2);
  *lStream << asContext(lBoth) << gcEndContextVector << asContext(lPath) << gcEndContextVector;
  std::vector<CdUnit> lUnits = parsed(*lStream, 1200);
  ASSERT_EQ(1u, lUnits.size());
  // The version element and two context vectors: gcEndContextVector closes the vector of the first
  // context, and the second context opens a new one.
  EXPECT_EQ(3u, lUnits[0].elementCount);
  CdContext const& lrContext = lUnits[0].vectors.at(0).contexts.at(0);
  EXPECT_EQ(4u, lrContext.count);  // 2 descriptor elements and 2 data vectors
  ASSERT_EQ(2u, lrContext.dataVectors.size());
  EXPECT_EQ(0x2c, lrContext.dataVectors[0].tag);
  EXPECT_EQ(0x1c, lrContext.dataVectors[1].tag);
  EXPECT_EQ(encodeAlone(*lBoth->getDataset(VQSFT_Scope)->getSnapshot().front(), 2),
            lrContext.dataVectors[0].records.at(0).elements);
  EXPECT_EQ(0x5c, lUnits[0].vectors.at(1).tag);
  lBoth->clearSnapshots();
}

TEST_F(RecordWriterTest, RecordedContextWithoutRecordsIsLeftOutOnlyWhileServed) {
  VQCPointer<TestContext> lContext = context(0x6c, 3);
  lContext->setRecorded();
  for (std::uint8_t lServed : {0, 1}) {
    gGetDataServed = lServed;
    VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(1);
    *lStream << asContext(lContext) << gcEndContextVector;
    std::vector<CdUnit> lUnits = parsed(*lStream, 1200);
    // While the flag is set the only context is left out and its vector with it, so the unit holds
    // no empty context vector.
    EXPECT_EQ(lServed ? 0u : 1u, lUnits.at(0).vectors.size());
  }
  // With records it is written whatever the flag.
  lContext->record(latencyData(1), 1);
  snapshot(lContext);
  // gGetDataServed is still 1 from the last pass of the loop, and the context is still marked as
  // recorded, so only its record gets it written here.
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(1);
  *lStream << asContext(lContext) << gcEndContextVector;
  EXPECT_EQ(1u, parsed(*lStream, 1200).at(0).vectors.size());
  lContext->clearSnapshots();
}

TEST_F(RecordWriterTest, ItemsThatFitNoUnitAreLoggedAndLeftOut) {
  LogCapture lLog(0x3F);
  VQCPointer<TestContext> lContext = context(0x7c, 4);
  lContext->record(scopeRecord(1, 1, 10, false), 1);
  // 1140 bytes with its structure header: it fits an empty unit alone but
  // not after the context vector, descriptor and data vector a split repeats.
  lContext->record(scopeRecord(2, 2, 1111, false), 2);
  // Larger than any unit.
  lContext->record(scopeRecord(3, 3, 1200, false), 3);
  lContext->record(scopeRecord(4, 4, 20, false), 4);
  snapshot(lContext);
  VQCPointer<TestContext> lHuge = context(0x7c, 5, 1200);  // its descriptor alone is too large
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(1);
  *lStream << asContext(lContext) << asContext(lHuge) << gcEndContextVector;
  // Two records and the huge context. The second record would need 33 + 6 + 20 + 6 + 1140 = 1205
  // bytes of the 1200, and the third has 1200 event bytes alone. Leaving an item out does not stop
  // the writer, so the fourth record is still expected.
  EXPECT_EQ(3u, lStream->getSkippedCount());
  std::vector<CdUnit> lUnits = parsed(*lStream, 1200);
  std::vector<Bytes> lRecords;
  for (CdUnit const& lrUnit : lUnits) {
    for (CdContextVector const& lrVector : lrUnit.vectors) {
      for (CdContext const& lrContext : lrVector.contexts) {
        // Holds in each unit, also where a split repeats the descriptor, and shows that nothing of
        // the huge context was written.
        EXPECT_EQ(lContext->descriptor(), lrContext.descriptor);
        for (CdDataVector const& lrData : lrContext.dataVectors) {
          for (CdRecord const& lrRecord : lrData.records) lRecords.push_back(lrRecord.elements);
        }
      }
    }
  }
  // The snapshot still holds all four records in the order they were recorded, the skipped ones
  // included, so three steps from the first lead to the fourth.
  VQCSensorDataset::RecordList const& lrSnapshot = lContext->getDataset(VQSFT_Scope)->getSnapshot();
  VQCSensorDataset::RecordList::const_iterator lIt = lrSnapshot.begin();
  Bytes const lFirst = encodeAlone(**lIt, 1);
  ++lIt;
  ++lIt;
  ++lIt;
  Bytes const lLast = encodeAlone(**lIt, 1);
  EXPECT_EQ((std::vector<Bytes>{lFirst, lLast}), lRecords);
  EXPECT_EQ(2u, lLog.count({"-E-", "Record of"}));
  EXPECT_EQ(1u, lLog.count({"-E-", "I/O data context of"}));
  lContext->clearSnapshots();
}

// ---------------------------------------------------------------- property test

namespace {

// One item the reader should meet: a context structure without records (tag
// 0) or one record with its data vector's tag.
struct Item {
  std::uint32_t id;
  std::uint8_t tag;
  Bytes bytes;
  bool operator==(Item const& acrOther) const {
    return id == acrOther.id && tag == acrOther.tag && bytes == acrOther.bytes;
  }
};

// Lets gtest print the items when the lists differ. It stands in the namespace of Item so that
// argument-dependent lookup finds it, and int() keeps the tag from printing as a character.
std::ostream& operator<<(std::ostream& arOut, Item const& acrItem) {
  return arOut << "{" << acrItem.id << " " << int(acrItem.tag) << " " << hex(acrItem.bytes) << "}";
}

}  // namespace

// Each round builds random contexts, notes the items the writer owes in order, reads the units
// back into a second list and compares the two. Split points are not predicted: repeated headers
// add no items, so the lists match wherever the units end.
TEST_F(RecordWriterTest, PropertyEveryRecordOnceInOrderWithItsDescriptor) {
  // The fixed seed repeats the same rounds on each run with one standard library;
  // uniform_int_distribution of another library may draw different numbers from it.
  std::mt19937 lRandom(20261217);
  auto lUniform = [&](std::uint32_t aLow, std::uint32_t aHigh) {
    return std::uniform_int_distribution<std::uint32_t>(aLow, aHigh)(lRandom);
  };
  std::uint8_t const lTags[] = {0x7c, 0x6c, 0x5c};
  std::size_t lTotalUnits = 0;
  std::size_t lTotalRecords = 0;
  for (int lRound = 0; lRound < 60; ++lRound) {
    std::uint32_t const lVersion = lUniform(1, 2);
    gGetDataServed = static_cast<std::uint8_t>(lUniform(0, 1));
    VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(lVersion);
    std::vector<Item> lExpected;
    std::map<std::uint32_t, std::pair<std::uint8_t, Bytes> > lDescriptors;
    std::vector<VQCPointer<TestContext> > lContexts;
    std::uint32_t lNextId = 1;
    std::uint32_t const lGroups = lUniform(1, 4);
    for (std::uint32_t lGroup = 0; lGroup < lGroups; ++lGroup) {
      std::uint8_t const lTag = lTags[lUniform(0, 2)];
      std::uint32_t const lCount = lUniform(0, 25);
      for (std::uint32_t c = 0; c < lCount; ++c) {
        std::uint32_t const lId = lNextId++;
        VQCPointer<TestContext> lContext = context(lTag, lId, lUniform(0, 90));
        if (lUniform(0, 9) == 0) {
          lContext->addDataset(lTag == 0x7c ? VQSFT_Latency : VQSFT_Scope,
                               lTag == 0x7c ? VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>())
                                            : VQCPointer<VQCSensorDataset>(make<VQCSensorScopeDataset>()));
        }
        VQCSensorIoDataContext::DatasetMap const& lrSets = lContext->getDatasets();
        for (VQCSensorIoDataContext::DatasetMap::const_iterator lSet = lrSets.begin(); lSet != lrSets.end(); ++lSet) {
          std::uint32_t const lRecords = lUniform(0, 3) == 0 ? 0 : lUniform(1, 20);
          for (std::uint32_t r = 0; r < lRecords; ++r) {
            if (lSet->first == VQSFT_Scope) {
              // One event in six may be large, up to 900 bytes. The largest record then takes 29 +
              // 905 + 26 = 960 bytes, 965 with its structure header, which leaves 235 of 1200 for
              // the headers a split repeats. So no record has to be skipped, as the check for 0
              // below requires; a higher limit can break that.
              std::uint32_t const lEvent = lUniform(0, 5) == 0 ? lUniform(0, 900) : lUniform(0, 40);
              lContext->record(scopeRecord(r, lUniform(1, 1000), lEvent, lUniform(0, 1) == 1), r);
            } else {
              // Times start at 1 because 0 stands for now and would make the bytes differ from run
              // to run.
              lContext->record(latencyData(lUniform(0, 100000), lUniform(0, 4) != 0), lUniform(1, 1000));
            }
          }
        }
        // Has to come before the expected items are collected and the context is written, since
        // both work from the snapshot.
        snapshot(lContext);
        if (lUniform(0, 2) == 0) lContext->setRecorded();
        lDescriptors[lId] = std::make_pair(lTag, lContext->descriptor());
        if (!lContext->hasRecords()) {
          if (!(gGetDataServed && lContext->isRecorded())) lExpected.push_back(Item{lId, 0, Bytes()});
        } else {
          // Walks the datasets in map order, the order in which their data vectors are expected;
          // an empty snapshot adds no item.
          for (VQCSensorIoDataContext::DatasetMap::const_iterator lSet = lrSets.begin(); lSet != lrSets.end();
               ++lSet) {
            VQCSensorDataset::RecordList const& lrSnapshot = lSet->second->getSnapshot();
            for (VQCSensorDataset::RecordList::const_iterator lIt = lrSnapshot.begin(); lIt != lrSnapshot.end();
                 ++lIt) {
              lExpected.push_back(Item{lId, lSet->second->getSequenceType(), encodeAlone(**lIt, lVersion)});
            }
          }
        }
        *lStream << asContext(lContext);
        lContexts.push_back(lContext);
      }
      *lStream << gcEndContextVector;
    }

    std::vector<Item> lActual;
    std::vector<Bytes> lUnits = unitsOf(*lStream);
    for (Bytes const& lrBytes : lUnits) {
      CdUnit lUnit;
      ASSERT_NO_THROW(lUnit = parseUnit(lrBytes)) << "round " << lRound;
      EXPECT_EQ(lVersion, lUnit.version);
      for (CdContextVector const& lrVector : lUnit.vectors) {
        for (CdContext const& lrContext : lrVector.contexts) {
          ASSERT_GE(lrContext.descriptor.size(), 5u);
          // The descriptor begins with the id as a tagged integer, so the number starts after one
          // tag byte; the size check above covers these 5 bytes.
          std::uint32_t const lId = VQCElementDecoder::loadUInt32(lrContext.descriptor.data() + 1);
          ASSERT_EQ(1u, lDescriptors.count(lId)) << "round " << lRound;
          EXPECT_EQ(lDescriptors[lId].first, lrContext.tag);
          EXPECT_EQ(lDescriptors[lId].second, lrContext.descriptor);
          EXPECT_EQ(2u, lrContext.descriptorElems);
          // Counts only the data vectors in this unit, so a context split over several units has a
          // count of its own in each.
          EXPECT_EQ(2u + lrContext.dataVectors.size(), lrContext.count);
          // A context with records must not show up without a data vector: if a unit ended right
          // after such a descriptor, this would add an item with tag 0 that lExpected does not
          // have.
          if (lrContext.dataVectors.empty()) lActual.push_back(Item{lId, 0, Bytes()});
          for (CdDataVector const& lrData : lrContext.dataVectors) {
            for (CdRecord const& lrRecord : lrData.records) lActual.push_back(Item{lId, lrData.tag, lrRecord.elements});
          }
        }
      }
    }
    // One comparison covers lost and repeated records, their order, and a record that lands under
    // the wrong context or data vector.
    ASSERT_EQ(lExpected, lActual) << "round " << lRound;
    EXPECT_EQ(0u, lStream->getSkippedCount());
    // A round has at least one unit, as an empty stream gives one too, so 60 rounds can pass 100
    // units only by splitting.
    lTotalUnits += lUnits.size();
    lTotalRecords += lExpected.size();
    for (VQCPointer<TestContext>& lrContext : lContexts) lrContext->clearSnapshots();
  }
  // The rounds did split: many units, many records.
  EXPECT_GT(lTotalUnits, 100u);
  EXPECT_GT(lTotalRecords, 1000u);
}
