// Byte-exact encodings of the captured-data stream: the unit header, every
// element writer, the payloads and the records in both stream versions.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "DataTestUtil.h"
#include "LocalBuffer.h"
#include "SensorTimeStamp.h"

using namespace quvtest;

namespace {

// The 0c header announces six elements; five of them stand here and the sixth is the 0a octet
// string that follows. Tag 02 carries one byte and tag 06 four, so this part takes 5 + 3 x 2 + 2 x
// 5 = 21 bytes. With the 0a header (5), the 8c header (5) and the version element (2) the fixed
// part of a unit comes to 33 bytes.
std::string const cHeader = "0c00000006" "0201" "0204" "0217" "0611223344" "060a010203";

// The payload bytes after the unit header when the writer is applied to a fresh stream.
template <class F>
std::string written(std::uint32_t aVersion, F aWriter) {
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(aVersion);
  aWriter(*lStream);
  std::vector<Bytes> lUnits = unitsOf(*lStream);
  // A writer that overflows into a second unit fails here; only the payload of the first unit is
  // returned.
  EXPECT_EQ(1u, lUnits.size());
  return hex(Bytes(lUnits[0].begin() + 33, lUnits[0].end()));
}

// Encodes the element alone and checks that its sizes agree with what it wrote.
std::string encoded(VQCSensorNapElement& arElement, std::uint32_t aVersion, std::uint32_t aElements) {
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(aVersion);
  Bytes lBytes = encodeAlone(arElement, aVersion);
  EXPECT_EQ(lBytes.size(), arElement.encodeSize(*lStream));
  EXPECT_EQ(aElements, arElement.numEncodedElements(*lStream));
  return hex(lBytes);
}

// A vector header is the tag 0b, the tag of its items and a four-byte count, here 06 and 0x14 =
// 20. Each item keeps its own tag, so the text covers 6 + 20 x 5 = 106 bytes.
std::string bucketVector() {
  std::string lText = "0b0600000014";
  char lElement[16];
  for (int i = 0; i < 20; ++i) {
    std::snprintf(lElement, sizeof(lElement), "06%08x", gcBuckets[i]);
    lText += lElement;
  }
  return lText;
}

}  // namespace

TEST(CapturedDataGolden, EmptyStreamIsOneHeaderOnlyUnit) {
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(2);
  std::vector<Bytes> lUnits = unitsOf(*lStream);
  ASSERT_EQ(1u, lUnits.size());
  EXPECT_EQ(33u, lUnits[0].size());
  // The 0a length of 7 covers the 8c header (5 bytes) and the version element (2); the 8c count of
  // 1 is that version element.
  EXPECT_EQ(cHeader + "0a00000007" "8c00000001" "0202", hex(lUnits[0]));
  CdUnit lUnit = parseUnit(lUnits[0]);
  EXPECT_EQ(7u, lUnit.octetCount);
  EXPECT_EQ(1u, lUnit.elementCount);
}

TEST(CapturedDataGolden, HeaderTakesLowBytesOfVersions) {
  VQCPointer<VQCSensorCapturedDataStream> lStream =
      make<VQCSensorCapturedDataStream>(static_cast<VQCSensorSystem*>(0), 0x101u, 0x1234u, 7u, testAddress(), 1200u);
  Bytes lUnit = unitsOf(*lStream)[0];
  // Offset 6 is the value byte of the first 02 element, after the five-byte 0c header and the tag,
  // and offset 32 is the last fixed byte. 0x101 leaves 0x01 and 0x1234 leaves 0x34, while
  // getVersion() still returns the full number.
  EXPECT_EQ(0x01, lUnit[6]);
  EXPECT_EQ(0x34, lUnit[32]);
  EXPECT_EQ(0x1234u, lStream->getVersion());
}

TEST(CapturedDataGolden, GetTwiceReturnsTheSameUnits) {
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(1);
  *lStream << std::uint32_t(5);
  VQCList<VQCPointer<VQCBuffer> >& lrFirst = lStream->get();
  // Copied before the second get(): both calls return a reference to the same list, so comparing
  // the references alone would not show a change in the bytes.
  Bytes lBefore = bytesOf(lrFirst.front());
  VQCList<VQCPointer<VQCBuffer> >& lrSecond = lStream->get();
  EXPECT_EQ(&lrFirst, &lrSecond);
  ASSERT_EQ(1u, lrSecond.size());
  EXPECT_EQ(lBefore, bytesOf(lrSecond.front()));
  EXPECT_EQ(38u, lBefore.size());
}

TEST(CapturedDataGolden, EveryElementTag) {
  struct Case {
    char const* name;
    std::string expected;
    std::string actual;
  };
  unsigned char const lOctets[] = {0xde, 0xad};
  // Every writer runs while this table is built, each on a fresh stream, so the loop below only
  // compares. Integers are big-endian two's complement, hence fffe for -2 in 16 bits. The length
  // of a string leaves out the zero byte written after it; octets have no terminator. A buffer
  // list becomes one octet element with the lengths added, 1 + 2 = 3, and an empty one writes not
  // even a header.
  Case lCases[] = {
      {"i8", "01fe", written(1, [](VQCSensorCapturedDataStream& s) { s << std::int8_t(-2); })},
      {"u8", "02ab", written(1, [](VQCSensorCapturedDataStream& s) { s << std::uint8_t(0xab); })},
      {"i16", "03fffe", written(1, [](VQCSensorCapturedDataStream& s) { s << std::int16_t(-2); })},
      {"u16", "041234", written(1, [](VQCSensorCapturedDataStream& s) { s << std::uint16_t(0x1234); })},
      {"i32", "05fffffffe", written(1, [](VQCSensorCapturedDataStream& s) { s << std::int32_t(-2); })},
      {"u32", "0601020304", written(1, [](VQCSensorCapturedDataStream& s) { s << std::uint32_t(0x01020304); })},
      {"i64", "07fffffffffffffffe", written(1, [](VQCSensorCapturedDataStream& s) { s << std::int64_t(-2); })},
      {"u64", "080102030405060708",
       written(1, [](VQCSensorCapturedDataStream& s) { s << std::uint64_t(0x0102030405060708ull); })},
      {"string", "0900000003" "616263" "00", written(1, [](VQCSensorCapturedDataStream& s) { s << VQCString("abc"); })},
      {"empty string", "090000000000", written(1, [](VQCSensorCapturedDataStream& s) { s << VQCString(""); })},
      {"octets", "0a00000002dead",
       written(1, [&](VQCSensorCapturedDataStream& s) { s << static_cast<VQCBuffer const&>(VQCLocalBuffer(lOctets, 2)); })},
      {"octets by pointer", "0a00000002dead",
       written(1,
               [&](VQCSensorCapturedDataStream& s) {
                 s << VQCPointer<VQCBuffer>(new VQCBuffer(lOctets, 2), VQPST_Individual, VQPAT_New);
               })},
      {"u32 list", "0b0600000002" "0600000001" "06ffffffff",
       written(1,
               [](VQCSensorCapturedDataStream& s) {
                 VQCList<std::uint32_t> lList;
                 lList.push_back(1);
                 lList.push_back(0xffffffff);
                 s << lList;
               })},
      {"buckets", bucketVector(), written(1, [](VQCSensorCapturedDataStream& s) { s << gcBuckets; })},
      {"buffer list", "0a00000003" "abcdef",
       written(1,
               [](VQCSensorCapturedDataStream& s) {
                 // Static, so the bytes outlive the lambda whether or not the buffers copy them.
                 static unsigned char const lA[] = {0xab}, lB[] = {0xcd, 0xef};
                 VQCList<VQCPointer<VQCBuffer> > lList;
                 lList.push_back(VQCPointer<VQCBuffer>(new VQCBuffer(lA, 1), VQPST_Individual, VQPAT_New));
                 lList.push_back(VQCPointer<VQCBuffer>(new VQCBuffer(lB, 2), VQPST_Individual, VQPAT_New));
                 s << lList;
               })},
      {"empty buffer list", "",
       written(1, [](VQCSensorCapturedDataStream& s) { s << VQCList<VQCPointer<VQCBuffer> >(); })},
      {"end manipulators with nothing open", "",
       written(1, [](VQCSensorCapturedDataStream& s) { s << gcEndContextVector << gcEndDataVector; })},
  };
  for (Case const& lrCase : lCases) EXPECT_EQ(lrCase.expected, lrCase.actual) << lrCase.name;
  EXPECT_EQ(212u, bucketVector().size());  // 106 bytes
}

TEST(CapturedDataGolden, LatencyDataFullAndShort) {
  VQCPointer<VQCSensorQuillonData> lFull = latencyData(5, true);
  // Six scalars of 5 + 5 + 5 + 2 + 5 + 5 = 27 bytes and the bucket vector, which counts as one
  // element despite its 20 items: 7 elements and 27 + 106 = 133 bytes.
  EXPECT_EQ("0600000005" "0600000200" "0600003000" "02ff" "0600000007" "0600000009" + bucketVector(),
            encoded(*lFull, 1, 7));
  EXPECT_EQ(133u, encodeAlone(*lFull, 1).size());
  VQCPointer<VQCSensorQuillonData> lShort = latencyData(5, false);
  // The short form stops after the second scalar. No byte in it marks it as short; only the
  // element count tells it from the full form.
  EXPECT_EQ("0600000005" "0600000200", encoded(*lShort, 2, 2));
  EXPECT_EQ(105u, lFull->size());
  EXPECT_EQ(2u, lFull->getFeatureType());
}

TEST(CapturedDataGolden, LatencyRecord) {
  VQCPointer<VQCSensorDataRecord> lRecord = latencyRecord(0x5000, 5, true);
  std::string lBytes = encoded(*lRecord, 1, 8);
  // Time stamp (5) plus payload (133) makes 138 bytes, doubled because the text has two hex digits
  // per byte. The stamp also raises the element count from 7 to 8.
  EXPECT_EQ(2 * 138u, lBytes.size());
  EXPECT_EQ("0600005000" "0600000005", lBytes.substr(0, 20));
  EXPECT_EQ(109u, lRecord->size());
  VQCPointer<VQCSensorDataRecord> lShort = latencyRecord(0x5000, 5, false);
  EXPECT_EQ("0600005000" "0600000005" "0600000200", encoded(*lShort, 2, 3));
}

// The record a dataset keeps (in one block with a copy of its payload)
// writes the bytes of a record made around the payload itself.
TEST(CapturedDataGolden, KeptLatencyRecordWritesTheSameBytes) {
  for (bool lFull : {true, false}) {
    VQCPointer<VQCSensorDataset> lSet(make<VQCSensorLatencyDataset>());
    lSet->insert(latencyData(5, lFull), 0x5000);
    VQCPointer<VQCSensorDataRecord> lKept = lSet->getRecords().front();
    std::string const lBytes = encoded(*lKept, 1, lFull ? 8 : 3);
    // Compared with a record made directly and then with literal bytes, so a mistake common to
    // both ways of encoding still shows.
    EXPECT_EQ(encoded(*latencyRecord(0x5000, 5, lFull), 1, lFull ? 8 : 3), lBytes);
    EXPECT_EQ(lFull ? "0600005000" "0600000005" "0600000200" "0600003000" "02ff" "0600000007" "0600000009" +
                          bucketVector()
                    : std::string("0600005000" "0600000005" "0600000200"),
              lBytes);
    // The value is 109 for the short record too: size() does not follow the encoded length, which
    // is 138 or 15 bytes.
    EXPECT_EQ(109u, lKept->size());
  }
}

TEST(CapturedDataGolden, ScopeRecordsInBothVersions) {
  struct Case {
    std::uint32_t version;
    std::uint32_t eventBytes;
    bool names;
    std::uint32_t elements;
    std::string expected;
  };
  // Period 1000.500 to 2000.250, three occurrences, event (4, 2).
  std::string const lV1Period = "06000003e8" "06000007d0";
  // Version 2 puts each fraction after its own second: 0x3e8 = 1000, 0x1f4 = 500, 0x7d0 = 2000,
  // 0xfa = 250. Version 1 drops the fractions.
  std::string const lV2Period = "06000003e8" "06000001f4" "06000007d0" "06000000fa";
  std::string const lNames = "0a00000008" "2000000000000002" "0a00000008" "2100000000000001";
  // The element counts add up from 1 for the occurrences, 2 for the event pair and 2 or 4 for the
  // period, giving 5 or 7. Event bytes add one element and names two; when absent they leave no
  // placeholder.
  Case const lCases[] = {
      {1, 0, false, 5, "0600000003" + lV1Period + "0204" "0202"},
      {2, 0, false, 7, "0600000003" + lV2Period + "0204" "0202"},
      {1, 3, false, 6, "0600000003" + lV1Period + "0204" "0202" "0a00000003000102"},
      {2, 3, false, 8, "0600000003" + lV2Period + "0204" "0202" "0a00000003000102"},
      {1, 0, true, 7, "0600000003" + lV1Period + "0204" "0202" + lNames},
      {2, 0, true, 9, "0600000003" + lV2Period + "0204" "0202" + lNames},
      {1, 3, true, 8, "0600000003" + lV1Period + "0204" "0202" "0a00000003000102" + lNames},
      {2, 3, true, 10, "0600000003" + lV2Period + "0204" "0202" "0a00000003000102" + lNames},
  };
  for (Case const& lrCase : lCases) {
    VQCPointer<VQCSensorDataRecord> lRecord = scopeRecord(77, 3, lrCase.eventBytes, lrCase.names);
    EXPECT_EQ(lrCase.expected, encoded(*lRecord, lrCase.version, lrCase.elements))
        << "version " << lrCase.version << " event bytes " << lrCase.eventBytes << " names " << lrCase.names;
  }
  EXPECT_EQ(19u, encodeAlone(*scopeRecord(77, 3, 0, false), 1).size());
  EXPECT_EQ(29u, encodeAlone(*scopeRecord(77, 3, 0, false), 2).size());
}

TEST(CapturedDataGolden, TimeStampAndPeriod) {
  VQCSensorTimeStamp lStamp(0x01020304);
  EXPECT_EQ("0601020304", encoded(lStamp, 2, 1));
  // Bounds from the real-time clock the stamp reads (time() may lag it by a tick).
  auto lSeconds = [] {
    struct timespec lTs;
    clock_gettime(CLOCK_REALTIME, &lTs);
    return static_cast<std::uint32_t>(lTs.tv_sec);
  };
  std::uint32_t const lBefore = lSeconds();
  // A stamp made with 0 takes the current time, so its value can only be bracketed by clock
  // readings before and after.
  VQCSensorTimeStamp lNow(0);
  EXPECT_GE(lNow.getTime(), lBefore);
  EXPECT_LE(lNow.getTime(), lSeconds());
  VQCPointer<VQCSensorDataRecord> lRecord = scopeRecord(77, 3, 0, false, "100.007", "200.009");
  VQCSensorTimingDetail& lrPeriod = *lRecord->getTimingDetail();
  EXPECT_EQ("0600000064" "06000000c8", encoded(lrPeriod, 1, 2));
  // The fraction is read as a three-digit number, so .007 becomes 7, just as .500 becomes 500 in
  // the scope records.
  EXPECT_EQ("0600000064" "0600000007" "06000000c8" "0600000009", encoded(lrPeriod, 2, 4));
  EXPECT_EQ(100u, lrPeriod.getTime());
  EXPECT_EQ(8u, lrPeriod.size());
  EXPECT_EQ(4u, lStamp.size());
}
