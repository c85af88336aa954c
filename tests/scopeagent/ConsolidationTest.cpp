// Consolidation as byte tables: each row fires events at the consolidator and
// lists the records it must hold afterwards (board, occurrences, event-data
// image as hex, target names or not), one row per rule of each event kind.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ScopeAgentConsolidator.h"
#include "ScopeAgentEventCatalogue.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two remote ports and their hex.
std::uint8_t const cWwnA[8] = {0x21, 0, 0, 0, 0xaa, 0, 0, 1};
std::uint8_t const cWwnB[8] = {0x21, 0, 0, 0, 0xbb, 0, 0, 2};
// The hex of the two arrays above, written in lower case as hexOf prints it. A change to an array
// must be made here too, or the expected images no longer match.
std::string const A = "21000000aa000001";
std::string const B = "21000000bb000002";

// A payload of the given length: the WWN at 4, optionally one at 12, and
// u32 values (host order) at offsets.
Bytes payload(std::size_t aLength, std::uint8_t const* apWwn4, std::uint8_t const* apWwn12,
              std::initializer_list<std::pair<unsigned, std::uint32_t>> aValues = {}) {
  // The length must cover all that is copied in, since memcpy checks nothing: 12 bytes for the WWN
  // at 4, 20 with the one at 12, and offset plus 4 for each value. Bytes not named stay zero.
  Bytes lBytes(aLength, 0);
  std::memcpy(&lBytes[4], apWwn4, 8);
  if (apWwn12 != nullptr) std::memcpy(&lBytes[12], apWwn12, 8);
  for (auto const& lValue : aValues) std::memcpy(&lBytes[lValue.first], &lValue.second, 4);
  return lBytes;
}

// An RSCN payload with the given pages.
Bytes rscn(std::initializer_list<std::uint32_t> aPages) {
  Bytes lBytes(4, 0);
  lBytes[0] = 0x61;
  lBytes[1] = 4;
  // The length counts the 4-byte header as well as the pages, so two pages give 4 + 8 = 12. It is
  // stored high byte first.
  std::uint16_t const lLength = static_cast<std::uint16_t>(4 + 4 * aPages.size());
  lBytes[2] = static_cast<std::uint8_t>(lLength >> 8);
  lBytes[3] = static_cast<std::uint8_t>(lLength);
  for (std::uint32_t lPage : aPages) {
    // Pages travel in network order: 0x00010203 goes in as 00 01 02 03. The expected record image
    // holds the same page as le(0x00010203), which is 03020100, so the rows also check the
    // conversion.
    std::uint32_t const lNet = htonl(lPage);
    std::uint8_t lRaw[4];
    std::memcpy(lRaw, &lNet, 4);
    lBytes.insert(lBytes.end(), lRaw, lRaw + 4);
  }
  return lBytes;
}

// Writes the value low byte first, so 7 becomes "07000000" and 256 becomes "00010000". This
// matches the host-order values of payload() on a little-endian host. The buffer holds eight
// digits and the terminator.
std::string le(std::uint32_t aValue) {
  char lText[9];
  std::snprintf(lText, sizeof lText, "%02x%02x%02x%02x", aValue & 0xff, (aValue >> 8) & 0xff, (aValue >> 16) & 0xff,
                aValue >> 24);
  return lText;
}

// A 32-byte bit set with the given bits, as hex.
std::string bits(std::initializer_list<unsigned> aBits) {
  std::uint8_t lSet[32] = {0};
  // Bit n sits in byte n / 8 at position n % 8, counted from the low end. Bits 3 and 7 make the
  // first byte 0x88, and bit 255 makes the last byte 0x80. Values must be below 256, as the index
  // is not checked.
  for (unsigned lBit : aBits) lSet[lBit / 8] = static_cast<std::uint8_t>(lSet[lBit / 8] | (1u << (lBit % 8)));
  std::string lHex;
  char lByte[3];
  for (std::uint8_t b : lSet) {
    std::snprintf(lByte, sizeof lByte, "%02x", b);
    lHex += lByte;
  }
  return lHex;
}
// 64 digits are the 32 bytes of a completely filled bit set.
std::string const ALL = std::string(64, 'f');
// Every expected image in the table starts with this u32.
std::string const ONE = le(1);
// This u32 stands in front of each bit set in the expected images.
std::string const N256 = le(256);

std::string hexOf(VQCPointer<VQCScopeData> const& acrData) {
  std::string lHex;
  char lByte[3];
  unsigned char const* lpBytes = acrData->getEventDataBytes();
  // The loop goes by the stored size, so bytes appended by repeated events show up in the text as
  // well.
  for (std::uint32_t i = 0; i < acrData->eventDataSize(); ++i) {
    std::snprintf(lByte, sizeof lByte, "%02x", lpBytes[i]);
    lHex += lByte;
  }
  return lHex;
}

// An event to fire, mRepeat times in a row. An empty payload is handed over as a null pointer with
// size 0.
struct Event {
  std::uint8_t mCategory;
  std::uint8_t mSubcategory;
  std::uint32_t mBoard;
  Bytes mPayload;
  unsigned mRepeat = 1;
};

// What a record must look like after the hand-over. mNames tells whether the record's data must
// carry target names, which is not expected unless a row says so.
struct Record {
  std::uint32_t mBoard;
  std::uint32_t mOccurrences;
  std::string mImage;
  bool mNames = false;
};

// Events are fired in the order listed. Records of the same board must be listed in the order they
// are made, and mRule is printed when a check fails.
struct Row {
  char const* mRule;
  std::vector<Event> mEvents;
  std::vector<Record> mRecords;
};

// The table must stay below the strings and arrays it uses, because objects at namespace scope in
// one file are initialised in the order they are defined. Names are expected just for RSCN page
// 0x00010203, since SetUp registers a target at FC address 0x010203. That target's port is WWN B,
// yet rows with B in a PLOGI-like payload expect no names.
std::vector<Row> const sRows = {
    {"PLOGI repeat with the same two WWNs is counted (layout A)",
     {{1, 1, 0, payload(20, cWwnA, cWwnB)}, {1, 1, 0, payload(20, cWwnA, cWwnB)}},
     {{0, 2, ONE + A + B}}},
    {"PLOGI with another WWN at 12 is a new record",
     {{1, 1, 0, payload(20, cWwnA, cWwnB)}, {1, 1, 0, payload(20, cWwnA, cWwnA)}},
     {{0, 1, ONE + A + B}, {0, 1, ONE + A + A}}},
    {"PLOGI, PRLO, PLOGI make three records in order (layout B for PRLO)",
     {{1, 1, 0, payload(20, cWwnA, cWwnB)}, {1, 2, 0, payload(12, cWwnA, nullptr)}, {1, 1, 0, payload(20, cWwnA, cWwnB)}},
     {{0, 1, ONE + A + B}, {0, 1, ONE + A}, {0, 1, ONE + A + B}}},
    {"the same PLOGI on two boards goes into each board's list",
     {{1, 1, 0, payload(20, cWwnA, cWwnB)}, {1, 1, 1, payload(20, cWwnA, cWwnB)}},
     {{0, 1, ONE + A + B}, {1, 1, ONE + A + B}}},
    {"PRLO repeat is counted", {{1, 2, 0, payload(12, cWwnB, nullptr), 3}}, {{0, 3, ONE + B}}},
    {"ADISC repeat is counted", {{1, 4, 0, payload(20, cWwnA, cWwnB), 2}}, {{0, 2, ONE + A + B}}},
    {"LSRJT repeat appends the u32 at 16 and 20 (layout C)",
     {{1, 8, 0, payload(24, cWwnA, nullptr, {{12, 7}, {16, 0x11223344}, {20, 0x55667788}})},
      {1, 8, 0, payload(24, cWwnA, nullptr, {{12, 7}, {16, 9}, {20, 10}})}},
     {{0, 2, ONE + A + le(7) + le(0x11223344) + le(0x55667788) + le(9) + le(10)}}},
    {"LSRJT with another u32 at 12 is a new record",
     {{1, 8, 0, payload(24, cWwnA, nullptr, {{12, 7}})}, {1, 8, 0, payload(24, cWwnA, nullptr, {{12, 8}})}},
     {{0, 1, ONE + A + le(7) + le(0) + le(0)}, {0, 1, ONE + A + le(8) + le(0) + le(0)}}},
    {"LOGO repeat is counted", {{1, 16, 0, payload(20, cWwnB, cWwnA), 2}}, {{0, 2, ONE + B + A}}},
    {"PBSY repeat is counted (layout B)", {{2, 2, 1, payload(12, cWwnA, nullptr), 2}}, {{1, 2, ONE + A}}},
    {"FCPRDCHKERR swaps 12 and 16 and appends the u32 at 20 (layout D)",
     {{2, 4, 0, payload(24, cWwnA, nullptr, {{12, 1000}, {16, 2000}, {20, 3000}})},
      {2, 4, 0, payload(24, cWwnA, nullptr, {{12, 1000}, {16, 2000}, {20, 4000}})}},
     {{0, 2, ONE + A + le(2000) + le(1000) + le(3000) + le(4000)}}},
    {"QFULL sets the u32 at 12 into bit set 1; 300 sets nothing (layout E)",
     {{4, 1, 0, payload(16, cWwnA, nullptr, {{12, 3}})},
      {4, 1, 0, payload(16, cWwnA, nullptr, {{12, 7}})},
      {4, 1, 0, payload(16, cWwnA, nullptr, {{12, 300}})}},
     {{0, 3, ONE + A + N256 + bits({3, 7})}}},
    {"QFULL with all ones fills bit set 1",
     {{4, 1, 0, payload(16, cWwnA, nullptr, {{12, 3}})}, {4, 1, 0, payload(16, cWwnA, nullptr, {{12, 0xFFFFFFFF}})}},
     {{0, 2, ONE + A + N256 + ALL}}},
    {"DEVBSY is folded like QFULL",
     {{4, 2, 0, payload(16, cWwnB, nullptr, {{12, 255}})}, {4, 2, 0, payload(16, cWwnB, nullptr, {{12, 0}})}},
     {{0, 2, ONE + B + N256 + bits({0, 255})}}},
    {"CHECKCOND gathers 12, 16 and 28 in three bit sets; all ones only fills set 1 (layout F)",
     {{4, 4, 0, payload(32, cWwnA, nullptr, {{12, 1}, {16, 2}, {20, 5}, {24, 6}, {28, 3}})},
      {4, 4, 0, payload(32, cWwnA, nullptr, {{12, 9}, {16, 0xFFFFFFFF}, {20, 5}, {24, 6}, {28, 0xFFFFFFFF}})}},
     {{0, 2, ONE + A + le(5) + le(6) + N256 + bits({1, 9}) + N256 + bits({2}) + N256 + bits({3})}}},
    {"CHECKCOND with another u32 at 20 is a new record",
     {{4, 4, 0, payload(32, cWwnA, nullptr, {{20, 5}})}, {4, 4, 0, payload(32, cWwnA, nullptr, {{20, 6}})}},
     {{0, 1, ONE + A + le(5) + le(0) + N256 + bits({0}) + N256 + bits({0}) + N256 + bits({0})},
      {0, 1, ONE + A + le(6) + le(0) + N256 + bits({0}) + N256 + bits({0}) + N256 + bits({0})}}},
    {"LUNRESET appends the u32 at 12 (layout H); a 15-byte payload is dropped",
     {{4, 8, 0, payload(16, cWwnA, nullptr, {{12, 4}})},
      {4, 8, 0, payload(16, cWwnA, nullptr, {{12, 5}})},
      {4, 8, 0, Bytes(15, 0)}},
     {{0, 2, ONE + A + le(4) + le(5)}}},
    {"TGTRESET appends the u32 at 12", {{4, 16, 0, payload(16, cWwnB, nullptr, {{12, 1}}), 2}},
     {{0, 2, ONE + B + le(1) + le(1)}}},
    {"VARQDEPTH appends the u32 at 12 and 20 (layout I)",
     {{4, 64, 0, payload(24, cWwnA, nullptr, {{12, 32}, {20, 16}})},
      {4, 64, 0, payload(24, cWwnA, nullptr, {{12, 64}, {20, 8}})}},
     {{0, 2, ONE + A + le(32) + le(16) + le(64) + le(8)}}},
    {"events without identity values: counted, 4-byte image (layout G)",
     {{2, 1, 0, {}, 2}, {4, 32, 0, {}}, {8, 1, 0, {}}, {8, 2, 0, {}}, {8, 4, 0, {}}, {16, 1, 0, {}}},
     {{0, 2, ONE}, {0, 1, ONE}, {0, 1, ONE}, {0, 1, ONE}, {0, 1, ONE}, {0, 1, ONE}}},
    {"unknown kinds are ignored", {{16, 2, 0, {}}, {1, 64, 0, payload(24, cWwnA, nullptr)}, {3, 1, 0, {}}}, {}},
    {"RSCN: one record per page, a repeated page is counted, format 1 has no names (layout R)",
     {{1, 32, 0, rscn({0x00010203, 0x00010203, 0x01040506})}},
     {{0, 2, ONE + le(0x00010203), true}, {0, 1, ONE + le(0x01040506)}}},
    {"a payload shorter than its kind's minimum is dropped",
     {{1, 1, 0, Bytes(19, 0)}, {1, 8, 0, Bytes(23, 0)}, {4, 4, 0, Bytes(31, 0)}, {2, 4, 0, Bytes(8, 0)}},
     {}},
};

// Gives each test its own consolidator with lists for boards 0 and 1. Tests send events in with
// fire() and take the finished records out with collect().
class ConsolidationTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    // The direct calls on record lists and on the pending data are made between lock() and
    // unlock() throughout these tests, while processScopeEvent and handOverRecordLists are called
    // without holding the lock.
    mConsolidator.lock();
    mConsolidator.createRecordLists(2);
    mConsolidator.unlock();
    // The limit for one record's event data. The tests on appending compute their numbers from
    // this 1000.
    mConsolidator.setScopeDataLimit(1000);
    // The target at FC address 0x010203 with port WWN B.
    VQCPointer<VQCWorldWideName> lNode(new VQCWorldWideName(cWwnA));
    VQCPointer<VQCWorldWideName> lPort(new VQCWorldWideName(cWwnB));
    VQCPointer<VQCScopeAgentTarget> lTarget(new VQCScopeAgentTarget(lNode, lPort, 0x010203));
    mConsolidator.addFcTarget(lTarget);
  }

  void fire(Event const& acrEvent) {
    for (unsigned i = 0; i < acrEvent.mRepeat; ++i) {
      // The event data is built anew for each repeat and gets a pointer into the event's payload,
      // so the payload has to outlive the call.
      VQCCallbackEventData lData(acrEvent.mBoard, cWwnA, acrEvent.mCategory, acrEvent.mSubcategory,
                                 acrEvent.mPayload.empty() ? nullptr : acrEvent.mPayload.data(),
                                 static_cast<std::uint32_t>(acrEvent.mPayload.size()));
      mConsolidator.processScopeEvent(lData);
    }
  }

  // Takes the records out and flattens them, board 0 first. The hand-over also files the record
  // still pending and leaves the consolidator empty, so a second call returns only what was fired
  // in between.
  std::vector<VQCPointer<VQCScopeAgentRecord>> collect() {
    std::vector<VQCPointer<VQCScopeAgentRecordList>> lLists;
    mConsolidator.handOverRecordLists(2, lLists);
    std::vector<VQCPointer<VQCScopeAgentRecord>> lRecords;
    for (auto const& lList : lLists)
      for (auto const& lRecord : lList->getRecords()) lRecords.push_back(lRecord);
    return lRecords;
  }

  VQCScopeAgentConsolidator mConsolidator;
};

TEST_P(ConsolidationTest, RecordsMatchTheTable) {
  Row const& lrRow = GetParam();
  for (Event const& lEvent : lrRow.mEvents) fire(lEvent);
  std::vector<VQCPointer<VQCScopeAgentRecord>> lRecords = collect();
  // This has to stop the test on a mismatch, because the loop below indexes lRecords without a
  // check of its own.
  ASSERT_EQ(lrRow.mRecords.size(), lRecords.size()) << lrRow.mRule;
  // Records come board by board, each board's in the order made.
  std::size_t lIndex = 0;
  for (std::uint32_t lBoard = 0; lBoard < 2; ++lBoard) {
    for (Record const& lExpected : lrRow.mRecords) {
      // Passing over the table once per board lets a row list its records in any board order. A
      // record for a board other than 0 or 1 would be counted above but not compared here.
      if (lExpected.mBoard != lBoard) continue;
      VQCPointer<VQCScopeAgentRecord> const& lRecord = lRecords[lIndex++];
      EXPECT_EQ(lExpected.mOccurrences, lRecord->getOccurrences()) << lrRow.mRule;
      EXPECT_EQ(lExpected.mImage, hexOf(lRecord->getScopeData())) << lrRow.mRule;
      EXPECT_EQ(lExpected.mNames, lRecord->getScopeData()->hasNames()) << lrRow.mRule;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, ConsolidationTest, ::testing::ValuesIn(sRows));

// Reuses the fixture for plain tests. They have no table row, so they must not call GetParam().
class ConsolidatorTest : public ConsolidationTest {};

TEST_F(ConsolidatorTest, LsRjtAppendsUntilTheScopeDataLimitThenStartsANewRecord) {
  // The first event makes a 24-byte image and each repeat appends 8 bytes. After 122 events the
  // record holds 24 + 121 * 8 = 992 bytes. Another 8 would make 1000, which is no longer below the
  // limit, so event 123 opens a second record of 24 bytes.
  Event lEvent{1, 8, 0, payload(24, cWwnA, nullptr, {{12, 7}}), 123};
  fire(lEvent);
  std::vector<VQCPointer<VQCScopeAgentRecord>> lRecords = collect();
  ASSERT_EQ(2u, lRecords.size());
  EXPECT_EQ(122u, lRecords[0]->getOccurrences());
  EXPECT_EQ(992u, lRecords[0]->getScopeData()->eventDataSize());
  EXPECT_EQ(1u, lRecords[1]->getOccurrences());
  EXPECT_EQ(24u, lRecords[1]->getScopeData()->eventDataSize());
}

TEST_F(ConsolidatorTest, RecordsOfARegisteredTargetCarryItsNames) {
  // Node and port are the other way round from the target in SetUp: here A is the port name and B
  // the node name.
  VQCPointer<VQCWorldWideName> lNode(new VQCWorldWideName(cWwnB));
  VQCPointer<VQCWorldWideName> lPort(new VQCWorldWideName(cWwnA));
  VQCPointer<VQCScopeAgentTarget> lTarget(new VQCScopeAgentTarget(lNode, lPort, 0x0a0b0c));
  EXPECT_TRUE(mConsolidator.addWwpnTarget(lTarget));
  // Adding the same target again is reported with false.
  EXPECT_FALSE(mConsolidator.addWwpnTarget(lTarget));
  fire({1, 1, 0, payload(20, cWwnA, cWwnB)});
  // B is this target's node name and the port name of the target SetUp added by FC address.
  // Neither gives the record names, so the match needs a port name added through addWwpnTarget.
  fire({1, 2, 0, payload(12, cWwnB, nullptr)});
  std::vector<VQCPointer<VQCScopeAgentRecord>> lRecords = collect();
  ASSERT_EQ(2u, lRecords.size());
  // Checked with ASSERT because the names are dereferenced next.
  ASSERT_TRUE(lRecords[0]->getScopeData()->hasNames());
  EXPECT_EQ(A, lRecords[0]->getScopeData()->getPortName()->getStringForm().get());
  EXPECT_EQ(B, lRecords[0]->getScopeData()->getNodeName()->getStringForm().get());
  EXPECT_FALSE(lRecords[1]->getScopeData()->hasNames());
}

TEST_F(ConsolidatorTest, ShortPayloadsAndBadBoardsAreLoggedAndChangeNothing) {
  // The capture must exist before the events are fired, or their log lines would be missed.
  quvtest::LogCapture lLog;
  fire({4, 8, 0, Bytes(15, 0)});
  // One byte short of the smallest RSCN with a page: 4 bytes of header and 4 of page. The log line
  // gives the needed size first, then the size received.
  fire({1, 32, 0, Bytes(7, 0)});
  // The payload is complete, so the board number alone causes the refusal: SetUp made lists for
  // boards 0 and 1.
  fire({1, 1, 5, payload(20, cWwnA, cWwnB)});
  EXPECT_EQ(1u, lLog.count({"-W-", "Not enough data in SCSI LUNRESET Event 16 15"}));
  EXPECT_EQ(1u, lLog.count({"-W-", "Not enough data in RSCN Event 8 7"}));
  EXPECT_EQ(1u, lLog.count({"-E-", "Bad boardid 5 in event has been recieved", "cat 1; subcat 1"}));
  EXPECT_FALSE(mConsolidator.hasPrevScopeData());
  EXPECT_TRUE(collect().empty());
}

TEST_F(ConsolidatorTest, HandOverFilesThePendingRecordAndStartsAfresh) {
  fire({1, 1, 0, payload(20, cWwnA, cWwnB)});
  // The image is the leading u32 and two WWNs: 4 + 8 + 8 = 20 bytes.
  EXPECT_EQ(20u, mConsolidator.getCollectedSize());
  // The record was still pending, so it shows up here only because the hand-over files it. The
  // hand-over also sets the collected size back to 0.
  EXPECT_EQ(1u, collect().size());
  EXPECT_EQ(0u, mConsolidator.getCollectedSize());
  EXPECT_FALSE(mConsolidator.hasPrevScopeData());
  // The same event after the hand-over is a new record, not a count.
  fire({1, 1, 0, payload(20, cWwnA, cWwnB)});
  std::vector<VQCPointer<VQCScopeAgentRecord>> lRecords = collect();
  ASSERT_EQ(1u, lRecords.size());
  EXPECT_EQ(1u, lRecords[0]->getOccurrences());
}

TEST_F(ConsolidatorTest, PendingRecordIsFiledOnceAndAppendsStayBelowTheLimit) {
  fire({1, 8, 0, payload(24, cWwnA, nullptr)});
  mConsolidator.lock();
  // An append must leave the record strictly below the limit of 1000. Reaching it exactly is
  // already too much.
  EXPECT_TRUE(mConsolidator.canAppendToPrevScopeData(975));   // 24 + 975 = 999
  EXPECT_FALSE(mConsolidator.canAppendToPrevScopeData(976));  // 24 + 976 = 1000
  mConsolidator.clearPrevScopeData();
  // The second call finds nothing pending and must not file the record again, which the count of 1
  // below confirms.
  mConsolidator.clearPrevScopeData();
  EXPECT_EQ(1u, mConsolidator.getRecordList(0)->getNumberOfRecords());
  // The lists made in SetUp are still in place, and creating them a second time is an error.
  EXPECT_THROW(mConsolidator.createRecordLists(1), VQCExistsEx);
  mConsolidator.unlock();
  // The collected size counts images and appends: 24, then 8 more.
  fire({1, 8, 0, payload(24, cWwnB, nullptr)});
  fire({1, 8, 0, payload(24, cWwnB, nullptr)});
  // Filing a record does not lower the collected size. The first record's 24 bytes still count, so
  // the sum is 24 + 24 + 8 = 56.
  EXPECT_EQ(56u, mConsolidator.getCollectedSize());
}

// The collected event data counts against 262144 bytes: at 262143 an event
// is still taken, from exactly 262144 on every event is refused.
TEST_F(ConsolidatorTest, TheTotalLimitHoldsFromExactly262144Bytes) {
  quvtest::LogCapture lLog;
  // Lifts the limit for a single record out of the way, so that the total limit is the one under
  // test.
  mConsolidator.setScopeDataLimit(0xFFFFFFFFu);
  // Makes the pending record that the direct appends below add to. Its image accounts for the 24
  // bytes subtracted from the fill.
  fire({1, 8, 0, payload(24, cWwnA, nullptr)});
  // 262144 - 1 - 24 = 262119 bytes, which together with the image come to 262143, one below the
  // limit.
  Bytes const lFill(VQCScopeAgentConsolidator::cTotalEventDataLimit - 1 - 24, 0);
  mConsolidator.lock();
  mConsolidator.appendToPrevScopeData(lFill.data(), static_cast<std::uint32_t>(lFill.size()));
  mConsolidator.unlock();
  EXPECT_EQ(262143u, mConsolidator.getCollectedSize());
  EXPECT_FALSE(mConsolidator.isTotalLimitOnScopeDataReached());
  std::uint8_t const lOne = 0;
  mConsolidator.lock();
  mConsolidator.appendToPrevScopeData(&lOne, 1);
  mConsolidator.unlock();
  EXPECT_TRUE(mConsolidator.isTotalLimitOnScopeDataReached());
  // The limit was queried twice but logged once: the query at 262143 writes no such line.
  EXPECT_EQ(1u, lLog.count({"-N-", "isTotalLimitOnScopeDataReached", "Current size = 262144"}));
}

// RSCN pages run to the end of the payload its header announces, but never
// past the data that came: a page is read only when it lies wholly inside.
TEST_F(ConsolidatorTest, RscnPagesEndWithTheAnnouncedPayloadOrTheData) {
  struct Case {
    Bytes mData;
    std::uint16_t mPayloadLength;
    std::size_t mPages;
  };
  // The two pages differ on purpose. Equal pages would be counted in one record, and the number of
  // records would no longer tell the number of pages read.
  Bytes const lTwo = rscn({0x00010203, 0x00040506});  // 12 bytes
  Bytes lPartial = rscn({0x00010203, 0x00040506});
  // Leaves the header, the first page and 2 bytes of the second: 4 + 4 + 2 = 10.
  lPartial.resize(10);  // the second page cut short
  Case const lCases[] = {
      {rscn({0x00010203}), 8, 1},   // payload length 8: one page
      {rscn({0x00010203}), 4, 0},   // payload length 4: none
      {lTwo, 12, 2},                // 12 with 12 bytes of data: two
      {lTwo, 16, 2},                // announces three, the data holds two
      {lPartial, 12, 1},            // the second page is not wholly there
      {rscn({0x00010203}), 7, 0},   // lengths below 8 give no page
  };
  for (Case const& lrCase : lCases) {
    // A copy, because the table is const and the announced length is overwritten below.
    Bytes lData = lrCase.mData;
    // Replaces the length rscn() computed, high byte first, so that the announced and the real
    // size can differ.
    lData[2] = static_cast<std::uint8_t>(lrCase.mPayloadLength >> 8);
    lData[3] = static_cast<std::uint8_t>(lrCase.mPayloadLength);
    fire({1, 32, 0, lData});
    // Collecting in every round also empties the consolidator. Otherwise a page seen in the case
    // before could be counted on the pending record instead of making a new one.
    EXPECT_EQ(lrCase.mPages, collect().size()) << lrCase.mPayloadLength << " of " << lData.size();
  }
}

TEST(EventCatalogueTest, HoldsTheTwentyEventsInRegistrationOrder) {
  // Set up before the catalogue, whose constructor writes the lines counted at the end.
  quvtest::LogCapture lLog;
  VQCScopeAgentEventCatalogue lCatalogue;
  auto& lrEvents = lCatalogue.getEvents();
  ASSERT_EQ(20u, lrEvents.size());
  std::vector<std::uint16_t> lKeys;
  for (auto const& lEvent : lrEvents) lKeys.push_back(lEvent->getKeyform());
  // The order matters as well as the content, since the vectors are compared element by element. A
  // new event needs its key at the right place here and a higher count in the checks on 20.
  std::vector<std::uint16_t> const lExpected = {0x101, 0x102, 0x104, 0x108, 0x110, 0x2,   0x201, 0x202, 0x204, 0x401,
                                                0x402, 0x404, 0x408, 0x410, 0x420, 0x440, 0x801, 0x1,   0x20,  0x1001};
  EXPECT_EQ(lExpected, lKeys);
  // The high byte of this key is the category: 0x1001 gives 0x10, which is 16.
  EXPECT_EQ(16, lCatalogue.getEvent(0x1001)->getCategory());
  EXPECT_EQ(2, lCatalogue.getEvent(2)->getSubcategory());
  // 0x120 is not among the keys listed above, and looking up an unknown key throws instead of
  // returning an empty result.
  EXPECT_THROW(lCatalogue.getEvent(0x120), VQCNotFoundEx);
  EXPECT_EQ(20u, lLog.count({"-I-", "ScopeEvent into Events Catalogue"}));
  EXPECT_EQ(1u, lLog.count({"Inserting ElsPlogi ScopeEvent into Events Catalogue"}));
}

}  // namespace
