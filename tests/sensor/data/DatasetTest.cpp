// Datasets with their time windows and merge flags, the latency merge, the data
// controller's limit and collection purge, and the data context.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "DataTestUtil.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "SensorTimeStamp.h"

using namespace quvtest;

namespace {

// The (time, I/O count) of every record of a list.
std::vector<std::pair<std::uint32_t, std::uint32_t> > contentOf(VQCSensorDataset::RecordList const& acrList) {
  std::vector<std::pair<std::uint32_t, std::uint32_t> > lContent;
  for (VQCSensorDataset::RecordList::const_iterator lIt = acrList.begin(); lIt != acrList.end(); ++lIt) {
    VQCPointer<VQCSensorLatencyData> lData((*lIt)->getData());
    lContent.push_back(std::make_pair((*lIt)->getTime(), lData->getIoCount()));
  }
  return lContent;
}

typedef std::vector<std::pair<std::uint32_t, std::uint32_t> > Content;

// A latency dataset holding records at the given times, each with its time as I/O count.
VQCPointer<VQCSensorDataset> latencySet(std::vector<std::uint32_t> const& acrTimes) {
  VQCPointer<VQCSensorDataset> lSet(make<VQCSensorLatencyDataset>());
  for (std::uint32_t lTime : acrTimes) lSet->insert(latencyData(lTime), lTime);
  return lSet;
}

class DatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSnapshotMerged = false;
    gSnapshotOutOfWindow = false;
  }
};

}  // namespace

TEST_F(DatasetTest, WindowTakesStartExclusiveEndInclusive) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({10, 20, 30});
  lSet->createSnapshot(0, 0, 10, 20, 0);
  // 10 is as old as the start: discarded; 20 taken; 30 stays; then the dummy at the window end.
  EXPECT_EQ((Content{{20, 20}, {20, 0}}), contentOf(lSet->getSnapshot()));
  EXPECT_EQ((Content{{30, 30}}), contentOf(lSet->getRecords()));
  EXPECT_TRUE(gSnapshotOutOfWindow);
  EXPECT_FALSE(gSnapshotMerged);
}

TEST_F(DatasetTest, MergeFlagOneTakesEverythingWithoutDummy) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({5, 50, 500});
  lSet->createSnapshot(10, 20, 20, 40, 1);
  EXPECT_EQ((Content{{5, 5}, {50, 50}, {500, 500}}), contentOf(lSet->getSnapshot()));
  EXPECT_TRUE(lSet->getRecords().isEmpty());
  EXPECT_FALSE(gSnapshotOutOfWindow);
}

TEST_F(DatasetTest, MergeFlagTwoGivesOneAggregatePerWindow) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({15, 18, 25, 50});
  lSet->createSnapshot(10, 20, 20, 40, 2);
  EXPECT_EQ((Content{{20, 33}, {40, 25}}), contentOf(lSet->getSnapshot()));
  EXPECT_EQ((Content{{50, 50}}), contentOf(lSet->getRecords()));
  EXPECT_TRUE(gSnapshotMerged);
}

TEST_F(DatasetTest, MergeFlagTwoWithoutRecordsInWindowsGivesDummies) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({50});
  lSet->createSnapshot(10, 20, 20, 40, 2);
  EXPECT_EQ((Content{{20, 0}, {40, 0}}), contentOf(lSet->getSnapshot()));
  EXPECT_FALSE(gSnapshotMerged);
  // The second step runs only while records remain.
  VQCPointer<VQCSensorDataset> lEmptied = latencySet({15});
  lEmptied->createSnapshot(10, 20, 20, 40, 2);
  EXPECT_EQ((Content{{20, 15}}), contentOf(lEmptied->getSnapshot()));
}

TEST_F(DatasetTest, MergeFlagZeroTakesRecordsThenDummy) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({12, 15, 25});
  lSet->createSnapshot(10, 20, 20, 30, 0);
  EXPECT_EQ((Content{{12, 12}, {15, 15}, {20, 0}, {25, 25}, {30, 0}}), contentOf(lSet->getSnapshot()));
  EXPECT_TRUE(lSet->getRecords().isEmpty());
}

TEST_F(DatasetTest, ZeroStartOrEndSkipsTheFirstWindow) {
  struct Case {
    std::uint32_t s1, e1;
  } const lCases[] = {{0, 20}, {10, 0}, {0, 0}};
  for (Case const& lrCase : lCases) {
    for (std::uint8_t lFlag = 0; lFlag <= 2; ++lFlag) {
      VQCPointer<VQCSensorDataset> lSet = latencySet({15, 25});
      lSet->createSnapshot(lrCase.s1, lrCase.e1, 20, 30, lFlag);
      Content lExpected;
      if (lFlag == 1) {
        lExpected = {{15, 15}, {25, 25}};
      } else if (lFlag == 2) {
        lExpected = {{30, 25}};  // 15 is before the second window: discarded
      } else {
        lExpected = {{25, 25}, {30, 0}};
      }
      EXPECT_EQ(lExpected, contentOf(lSet->getSnapshot())) << lrCase.s1 << "," << lrCase.e1 << " flag " << int(lFlag);
    }
  }
}

TEST_F(DatasetTest, ZeroSecondWindowStillRunsAndStopsAtTheFirstRecord) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({15, 25});
  lSet->createSnapshot(10, 20, 0, 0, 0);
  EXPECT_EQ((Content{{15, 15}, {20, 0}, {0, 0}}), contentOf(lSet->getSnapshot()));
  EXPECT_EQ((Content{{25, 25}}), contentOf(lSet->getRecords()));
}

TEST_F(DatasetTest, EmptyDatasets) {
  VQCPointer<VQCSensorDataset> lLatency(make<VQCSensorLatencyDataset>());
  lLatency->createSnapshot(10, 20, 20, 40, 2);
  EXPECT_EQ((Content{{40, 0}}), contentOf(lLatency->getSnapshot()));
  VQCPointer<VQCSensorLatencyData> lDummy(lLatency->getSnapshot().front()->getData());
  EXPECT_TRUE(lDummy->isFull());
  VQCPointer<VQCSensorDataset> lScope(make<VQCSensorScopeDataset>());
  lScope->createSnapshot(10, 20, 20, 40, 2);
  EXPECT_FALSE(lScope->hasSnapshotRecords());
}

TEST_F(DatasetTest, ScopeRecordsAreNeverMerged) {
  VQCPointer<VQCSensorDataset> lScope(make<VQCSensorScopeDataset>());
  lScope->insert(scopeRecord(15, 1, 0, false), 0);
  lScope->insert(scopeRecord(18, 2, 0, false), 0);
  lScope->createSnapshot(10, 20, 20, 40, 2);
  std::vector<std::uint32_t> lTimes;
  for (VQCSensorDataset::RecordList::const_iterator lIt = lScope->getSnapshot().begin();
       lIt != lScope->getSnapshot().end(); ++lIt) {
    lTimes.push_back((*lIt)->getTime());
  }
  EXPECT_EQ((std::vector<std::uint32_t>{15, 18}), lTimes);
  EXPECT_FALSE(gSnapshotMerged);
}

TEST_F(DatasetTest, SecondSnapshotIsRefusedUntilCleared) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({15});
  lSet->createSnapshot(10, 20, 20, 40, 0);
  EXPECT_THROW(lSet->createSnapshot(10, 20, 20, 40, 0), VQCExistsEx);
  VQCPointer<VQCDateTime> lNow(make<VQCDateTime>("."));
  EXPECT_THROW(lSet->createSnapshot(lNow), VQCExistsEx);
  EXPECT_EQ(218u, lSet->clearSnapshot());  // the record and the dummy of the first window
  EXPECT_FALSE(lSet->hasSnapshotRecords());
  lSet->createSnapshot(10, 20, 20, 40, 0);
}

TEST_F(DatasetTest, SnapshotByDateTimeTakesFrontRecordsNotAfterIt) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({100, 200, 150});
  lSet->createSnapshot(make<VQCDateTime>("150"));
  EXPECT_EQ((Content{{100, 100}}), contentOf(lSet->getSnapshot()));
  EXPECT_EQ(2u, lSet->getRecords().size());
}

TEST_F(DatasetTest, RemoveFrontRecordByTime) {
  VQCPointer<VQCSensorDataset> lSet = latencySet({30, 10});
  EXPECT_EQ(0u, lSet->removeFrontRecord(20));  // the front is newer; the older one behind it stays too
  EXPECT_EQ(2u, lSet->getRecords().size());
  EXPECT_EQ(109u, lSet->removeFrontRecord(30));
  EXPECT_EQ(109u, lSet->removeFrontRecord());
  EXPECT_EQ(0u, lSet->removeFrontRecord());
  EXPECT_EQ(0u, lSet->removeFrontRecord(100));
}

TEST(LatencyMerge, WeightedMeansAndSums) {
  std::uint32_t const lBucketsA[20] = {1, 2};
  std::uint32_t const lBucketsB[20] = {10, 20, 30};
  VQCSensorLatencyData lTotal(1, 100, 1, 10, 1, 2, 3, lBucketsA, 20);
  lTotal.addLatencyRecord(make<VQCSensorLatencyData>(3u, 300u, std::uint8_t(0), 30u, 4u, 5u, 6u, lBucketsB, 20u));
  EXPECT_EQ(4u, lTotal.getIoCount());
  EXPECT_EQ(25u, lTotal.getTrueLatency());
  EXPECT_EQ(250u, lTotal.getAverageIoSize());
  EXPECT_FALSE(lTotal.isFull());
  EXPECT_EQ(4u, lTotal.getSearchType());
  EXPECT_EQ(5u, lTotal.getBase());
  EXPECT_EQ(6u, lTotal.getStep());
  EXPECT_EQ(11u, lTotal.getBuckets()[0]);
  EXPECT_EQ(22u, lTotal.getBuckets()[1]);
  EXPECT_EQ(30u, lTotal.getBuckets()[2]);
}

TEST(LatencyMerge, EmptyIntoEmptyCopiesTheOther) {
  VQCSensorLatencyData lTotal(false);
  lTotal.addLatencyRecord(make<VQCSensorLatencyData>(0u, 300u, std::uint8_t(1), 30u, 4u, 5u, 6u, gcBuckets, 20u));
  EXPECT_EQ(0u, lTotal.getIoCount());
  EXPECT_EQ(30u, lTotal.getTrueLatency());
  EXPECT_EQ(300u, lTotal.getAverageIoSize());
  EXPECT_TRUE(lTotal.isFull());
  EXPECT_EQ(gcBuckets[19], lTotal.getBuckets()[19]);
}

TEST(LatencyMerge, CountsAndBucketsSaturate) {
  std::uint32_t const lMax = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t lBig[20];
  for (std::uint32_t& lrBucket : lBig) lrBucket = lMax - 5;
  VQCSensorLatencyData lTotal(lMax - 10, 100, 1, 1000, 1, 2, 3, lBig, 20);
  lTotal.addLatencyRecord(make<VQCSensorLatencyData>(lMax - 10, 300u, std::uint8_t(1), 3000u, 1u, 2u, 3u, lBig, 20u));
  EXPECT_EQ(lMax, lTotal.getIoCount());
  EXPECT_EQ(2000u, lTotal.getTrueLatency());
  EXPECT_EQ(200u, lTotal.getAverageIoSize());
  for (std::uint32_t lBucket : lTotal.getBuckets()) EXPECT_EQ(lMax, lBucket);
  // Exactly at the largest u32 nothing is lost either.
  VQCSensorLatencyData lEdge(lMax - 1, 0, 1, 0, 0, 0, 0, 0, 0);
  lEdge.addLatencyRecord(make<VQCSensorLatencyData>(1u, 0u, std::uint8_t(1), 0u, 0u, 0u, 0u, gcBuckets, 20u));
  EXPECT_EQ(lMax, lEdge.getIoCount());
}

TEST(LatencyDecode, ReadsTwentySixValuesAndIsFull) {
  VQCEncodableOutStream lOut(1024);
  for (std::uint32_t i = 1; i <= 26; ++i) lOut << i;
  VQCEncodableInStream lIn(lOut.getBuffer());
  VQCSensorLatencyData lData(false);
  lData.decode(lIn);
  EXPECT_TRUE(lData.isFull());
  EXPECT_EQ(1u, lData.getIoCount());
  EXPECT_EQ(2u, lData.getAverageIoSize());
  EXPECT_EQ(3u, lData.getTrueLatency());
  EXPECT_EQ(4u, lData.getSearchType());
  EXPECT_EQ(26u, lData.getBuckets()[19]);
  // Too short: an exception, and the payload as it was.
  VQCEncodableOutStream lShortOut(1024);
  lShortOut << 9u;
  VQCEncodableInStream lShortIn(lShortOut.getBuffer());
  EXPECT_THROW(lData.decode(lShortIn), VQCException);
  EXPECT_EQ(1u, lData.getIoCount());
}

TEST(LatencyText, PrintsAllFieldsAndBuckets) {
  char lText[512];
  latencyData(5, false)->addStringForm(lText);
  EXPECT_STREQ(
      "IOC=5 AVGSZ=512 LAT=12288 SRCH=511 BASE=7 STEP=9 BUCKETS 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 "
      "2695938256 \n",
      lText);
}

TEST(ScopeText, RecordFormWithAndWithoutNames) {
  char lText[512];
  scopeRecord(1, 3, 0, false, "1000", "2000")->addStringForm(lText);
  EXPECT_STREQ("OCC=3 BEG='1000' END='2000' CAT=4 SUB=2 WWPN=n/a WWNN=n/a SIZE=0", lText);
  scopeRecord(1, 12, 2, true, "1000", "2000")->addStringForm(lText);
  EXPECT_STREQ("OCC=12 BEG='1000' END='2000' CAT=4 SUB=2 WWPN=2100000000000001 WWNN=2000000000000002 SIZE=20001",
               lText);
}

// ---------------------------------------------------------------- data controller

namespace {

struct ControllerFixture {
  VQCPointer<VQCSensorDataController> controller;
  VQCPointer<VQCSensorDataset> a;
  VQCPointer<VQCSensorDataset> b;
  explicit ControllerFixture(std::uint32_t aLimit)
      : controller(make<VQCSensorDataController>(aLimit)),
        a(make<VQCSensorLatencyDataset>()),
        b(make<VQCSensorLatencyDataset>()) {}
};

}  // namespace

TEST(DataController, PurgesOldestRecordsAcrossDatasetsPastTheLimit) {
  ControllerFixture lFix(3 * 109);
  lFix.controller->record(1, latencyData(1), lFix.a);
  lFix.controller->record(2, latencyData(2), lFix.b);
  lFix.controller->record(3, latencyData(3), lFix.a);
  EXPECT_EQ(327u, lFix.controller->getTotalSize());  // exactly at the limit: nothing dropped
  EXPECT_EQ(3u, lFix.controller->getNumEntries());
  lFix.controller->record(4, latencyData(4), lFix.b);
  EXPECT_EQ(327u, lFix.controller->getTotalSize());
  EXPECT_EQ((Content{{3, 3}}), contentOf(lFix.a->getRecords()));
  EXPECT_EQ((Content{{2, 2}, {4, 4}}), contentOf(lFix.b->getRecords()));
}

TEST(DataController, EightMebibytesExactlyAndOneByteMore) {
  // 76958 latency records of 109 bytes and one scope record of 35 + n bytes.
  for (std::uint32_t lEventBytes : {151u, 152u}) {
    ControllerFixture lFix(0x800000);
    VQCPointer<VQCSensorDataset> lScope(make<VQCSensorScopeDataset>());
    for (std::uint32_t i = 0; i < 76958; ++i) lFix.controller->record(i + 1, latencyData(i + 1), lFix.a);
    VQCPointer<VQCSensorDataRecord> lRecord = scopeRecord(1, 1, lEventBytes, true);
    ASSERT_EQ(35 + lEventBytes, lRecord->size());
    lFix.controller->record(1, lRecord, lScope);
    if (lEventBytes == 151) {
      EXPECT_EQ(0x800000u, lFix.controller->getTotalSize());
      EXPECT_EQ(76958u, lFix.a->getRecords().size());
    } else {
      EXPECT_EQ(0x800000u + 1 - 109, lFix.controller->getTotalSize());
      EXPECT_EQ(76957u, lFix.a->getRecords().size());
      EXPECT_EQ(2u, lFix.a->getRecords().front()->getTime());
    }
    EXPECT_EQ(1u, lScope->getRecords().size());
  }
}

TEST(DataController, TotalNeverWrapsBelowZero) {
  ControllerFixture lFix(1000);
  lFix.controller->record(1, latencyData(1), lFix.a);
  // Aggregates and dummies were never counted, yet clearing subtracts them.
  lFix.a->createSnapshot(0, 0, 0, 10, 0);
  lFix.controller->clearSnapshot(lFix.a);
  lFix.b->createDummySnapshot(0, 0, 0, 10, 0);
  lFix.controller->clearSnapshot(lFix.b);
  EXPECT_EQ(0u, lFix.controller->getTotalSize());
  lFix.controller->record(2, latencyData(2), lFix.a);
  EXPECT_EQ(109u, lFix.controller->getTotalSize());
}

TEST(DataController, CollectionPurgeStartsAtTheSeventeenthCollection) {
  ControllerFixture lFix(0x800000);
  // Collection c records one record at its own time c * 100, alternately into a and b.
  for (std::uint32_t lCollection = 1; lCollection <= 16; ++lCollection) {
    lFix.controller->purgeCollection(lCollection * 100);
    lFix.controller->record(lCollection * 100, latencyData(lCollection), lCollection % 2 ? lFix.a : lFix.b);
  }
  EXPECT_EQ(16u, lFix.controller->getNumEntries());
  EXPECT_EQ(1600u, lFix.controller->getCollectionTime(0));
  EXPECT_EQ(100u, lFix.controller->getCollectionTime(15));
  // A late record older than everything, at the back of the queue.
  lFix.controller->record(50, latencyData(99), lFix.b);
  // The 17th drops what is at or before the 16th-newest collection (100): the
  // record at 100; the record at 200 stops it, the one at 50 behind it stays.
  lFix.controller->purgeCollection(1700);
  EXPECT_EQ(16u, lFix.controller->getNumEntries());
  EXPECT_EQ(16u * 109, lFix.controller->getTotalSize());
  EXPECT_EQ(300u, lFix.a->getRecords().front()->getTime());
  EXPECT_EQ(50u, contentOf(lFix.b->getRecords()).back().first);
  EXPECT_EQ(200u, lFix.controller->getCollectionTime(15));
  EXPECT_EQ(1700u, lFix.controller->getCollectionTime(0));
  // The 18th drops the record at 200.
  lFix.controller->purgeCollection(1800);
  EXPECT_EQ(15u, lFix.controller->getNumEntries());
  EXPECT_EQ(400u, lFix.b->getRecords().front()->getTime());
}

TEST(DataController, PurgeFollowsTheGlobalOrderAsDatasetsComeAndGo) {
  // A dataset's slot in the controller's queue is given back when its last
  // entry goes and taken by the next dataset; the order of the entries and
  // which dataset each names must survive that.
  ControllerFixture lFix(2 * 109);
  VQCPointer<VQCSensorDataset> lC(make<VQCSensorLatencyDataset>());
  lFix.controller->record(1, latencyData(1), lFix.a);
  lFix.controller->record(2, latencyData(2), lFix.a);
  lFix.controller->record(3, latencyData(3), lFix.b);  // drops a's 1
  EXPECT_EQ(2u, lFix.a.useCount());                      // the fixture and the controller
  lFix.controller->record(4, latencyData(4), lFix.b);  // drops a's 2: a has no entries left
  EXPECT_EQ(1u, lFix.a.useCount());
  EXPECT_EQ(Content{}, contentOf(lFix.a->getRecords()));
  lFix.controller->record(5, latencyData(5), lC);       // in a's old slot; drops b's 3
  lFix.controller->record(6, latencyData(6), lFix.a);  // drops b's 4
  EXPECT_EQ(1u, lFix.b.useCount());
  EXPECT_EQ((Content{{5, 5}}), contentOf(lC->getRecords()));
  lFix.controller->record(7, latencyData(7), lFix.b);  // drops c's 5
  EXPECT_EQ(1u, lC.useCount());
  EXPECT_EQ((Content{{6, 6}}), contentOf(lFix.a->getRecords()));
  EXPECT_EQ((Content{{7, 7}}), contentOf(lFix.b->getRecords()));
  EXPECT_TRUE(lC->getRecords().isEmpty());
  EXPECT_EQ(2u, lFix.controller->getNumEntries());
  EXPECT_EQ(2u * 109, lFix.controller->getTotalSize());
}

TEST(DataController, FewerThanSixteenCollectionsDropNothing) {
  ControllerFixture lFix(0x800000);
  lFix.controller->record(1, latencyData(1), lFix.a);
  for (std::uint32_t i = 1; i <= 15; ++i) lFix.controller->purgeCollection(1000 * i);
  EXPECT_EQ(1u, lFix.controller->getNumEntries());
  EXPECT_EQ(15000u, lFix.controller->getCollectionTime(0));
  EXPECT_EQ(0u, lFix.controller->getCollectionTime(15));
  lFix.controller->reset();
  EXPECT_EQ(0u, lFix.controller->getNumEntries());
  EXPECT_EQ(0u, lFix.controller->getTotalSize());
  EXPECT_EQ(0u, lFix.controller->getCollectionTime(0));
}

// ---------------------------------------------------------------- a kept record's block

// A latency record that a dataset keeps lives in one block with its payload
// and one count: a holder of the record and a holder of its payload keep the
// whole block, and whichever lets go last frees it (AddressSanitizer reports a
// read of a freed block, LeakSanitizer a block nobody frees).
TEST(LatencyRecordBlock, RecordAndPayloadShareOneCountAndEitherMayGoLast) {
  for (bool lPayloadLast : {true, false}) {
    VQCPointer<VQCSensorDataset> lSet(make<VQCSensorLatencyDataset>());
    EXPECT_EQ(109u, lSet->insert(latencyData(7), 70));
    std::unique_ptr<VQCPointer<VQCSensorDataRecord> > lRecord(
        new VQCPointer<VQCSensorDataRecord>(lSet->getRecords().front()));
    std::unique_ptr<VQCPointer<VQCSensorQuillonData> > lData(
        new VQCPointer<VQCSensorQuillonData>((*lRecord)->getData()));
    // The dataset's entry, lRecord and lData; the record's own hold on its
    // payload is not counted.
    EXPECT_EQ(3u, lRecord->useCount());
    EXPECT_EQ(3u, lData->useCount());
    EXPECT_TRUE((*lRecord)->isPlainLatency());
    EXPECT_EQ(109u, lSet->removeFrontRecord());
    EXPECT_EQ(2u, lData->useCount());
    if (lPayloadLast) {
      lRecord.reset();
      EXPECT_EQ(1u, lData->useCount());
      EXPECT_EQ(7u, VQCPointer<VQCSensorLatencyData>(*lData)->getIoCount());
    } else {
      lData.reset();
      EXPECT_EQ(1u, lRecord->useCount());
      EXPECT_EQ(70u, (*lRecord)->getTimingDetail()->getTime());
      EXPECT_EQ(7u, VQCPointer<VQCSensorLatencyData>((*lRecord)->getData())->getIoCount());
    }
  }
}

// The kept record holds a copy of the payload it was given: the caller's
// payload is its own again once recorded.
TEST(LatencyRecordBlock, KeepsACopyOfThePayload) {
  VQCPointer<VQCSensorDataset> lSet(make<VQCSensorLatencyDataset>());
  VQCPointer<VQCSensorQuillonData> lGiven = latencyData(7);
  lSet->insert(lGiven, 70);
  EXPECT_EQ(1u, lGiven.useCount());
  EXPECT_FALSE(lSet->getRecords().front()->getData() == lGiven.get());
  EXPECT_EQ((Content{{70, 7}}), contentOf(lSet->getRecords()));
}

// A record made for a time holds no stamp object of its own: it counts,
// prints, compares and hands out the stamp of that time. One made for 0
// ("now") holds the time it was made at.
TEST(LatencyRecordBlock, ARecordMadeForATimeIsItsOwnStamp) {
  VQCPointer<VQCSensorDataset> lSet(make<VQCSensorLatencyDataset>());
  EXPECT_EQ(109u, lSet->insert(latencyData(7), 150));
  VQCPointer<VQCSensorDataRecord> lKept = lSet->getRecords().front();
  EXPECT_TRUE(lKept->holdsNoTimingDetail());
  EXPECT_EQ(109u, lKept->size());
  EXPECT_EQ(150u, lKept->getTimingDetail()->getTime());
  EXPECT_TRUE(lKept->isNotAfter(make<VQCDateTime>("150")));
  EXPECT_FALSE(lKept->isNotAfter(make<VQCDateTime>("149")));
  char lText[512];
  lKept->addStringForm(lText);
  EXPECT_EQ(0, std::strncmp(lText, "TS='150' ", 9)) << lText;

  VQCPointer<VQCSensorDataRecord> lNow(make<VQCSensorLatencyRecord>(0u, latencyData(7)));
  EXPECT_FALSE(lNow->holdsNoTimingDetail());
  EXPECT_EQ(0u, lNow->getTime());
  EXPECT_NE(0u, lNow->getTimingDetail()->getTime());
  EXPECT_TRUE(lNow->isNotAfter(make<VQCDateTime>(".")));
}

// ---------------------------------------------------------------- data context

TEST(IoDataContext, SnapshotsRecordsAndClearing) {
  VQCPointer<VQCSensorDataController> lController(make<VQCSensorDataController>(0x800000));
  VQCPointer<TestContext> lContext(make<TestContext>(lController, std::uint8_t(0x5c), 1u, 4u));
  lContext->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>()));
  EXPECT_THROW(lContext->addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(make<VQCSensorLatencyDataset>())),
               VQCExistsEx);
  lContext->record(latencyData(1), 15);
  EXPECT_EQ(109u, lController->getTotalSize());
  EXPECT_FALSE(lContext->hasRecords());  // live records do not count
  EXPECT_THROW(lContext->record(scopeRecord(1, 1, 0, false), 15), VQCNotFoundEx);
  EXPECT_EQ(1u, lController->getNumEntries());

  lContext->createDummySnapshots(1, 2, 3, 44, 0);
  ASSERT_TRUE(lContext->hasRecords());
  VQCSensorDataset::RecordList const& lrSnapshot = lContext->getDataset(VQSFT_Latency)->getSnapshot();
  ASSERT_EQ(1u, lrSnapshot.size());
  EXPECT_EQ(44u, lrSnapshot.front()->getTime());
  lContext->clearSnapshots();
  EXPECT_FALSE(lContext->hasRecords());
  EXPECT_EQ(0u, lController->getTotalSize());

  lContext->createSnapshots(0, 0, 10, 20, 1);
  EXPECT_EQ(1u, lContext->getDataset(VQSFT_Latency)->getSnapshot().size());
  EXPECT_THROW(lContext->createSnapshots(0, 0, 10, 20, 1), VQCExistsEx);
  lContext->clearSnapshots();
}

// ---------------------------------------------------------------- programming errors

TEST(MeasurementDataDeath, MismatchedKindsAreFatalAssertions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VQCPointer<VQCSensorDataset> lScope(make<VQCSensorScopeDataset>());
  VQCPointer<VQCSensorDataset> lLatency(make<VQCSensorLatencyDataset>());
  EXPECT_EXIT(lScope->insert(latencyData(1), 1), ::testing::ExitedWithCode(1),
              "this->getFeatureType\\(\\) == acrData->getFeatureType\\(\\)");
  EXPECT_EXIT(lLatency->insert(scopeRecord(1, 1, 0, false), 1), ::testing::ExitedWithCode(1),
              "this->getFeatureType\\(\\) == acrRecord->getFeatureType\\(\\)");
  // Scope data reach a scope dataset only as whole records.
  VQCPointer<VQCSensorQuillonData> lScopeData(scopeRecord(1, 1, 0, false)->getData());
  EXPECT_EXIT(lScope->insert(lScopeData, 1), ::testing::ExitedWithCode(1), "Assertion \\[ false \\]");
  VQCPointer<VQCSensorDataRecord> lRecord = scopeRecord(1, 1, 0, false);
  VQCPointer<VQCSensorTimingDetail> lStamp(make<VQCSensorTimeStamp>(5u));
  EXPECT_EXIT(lRecord->getTimingDetail()->isNotAfter(lStamp), ::testing::ExitedWithCode(1), "Assertion");
}
