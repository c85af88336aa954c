// The element codec: golden bytes for every kind, round trips, and malformed
// input that must raise VQCInvalidEx without reading outside the input.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CodecTestUtil.h"
#include "ElementCodec.h"
#include "Encodable.h"
#include "EncodableStream.h"
#include "Exceptions.h"
#include "LocalBuffer.h"
#include "NapStream.h"

using codectest::buffer;
using codectest::bytes;
using codectest::hex;

namespace {

// Checks the element encoding from both sides: values are written through the streams or the raw
// encoder and compared with fixed hex texts, then read back through the matching decoder. Tables
// of lambdas drive the golden and the malformed cases, so a new case is one more row. The failure
// tests rest on one rule: a read that cannot succeed throws VQCInvalidEx and leaves the position
// where the element began. Input goes through codectest::buffer, which allocates exactly the given
// bytes so that a read past the end can be detected.
struct GoldenRow {
  char const* name;
  std::function<void(VQCEncodableOutStream&)> write;
  char const* expected;  // hex, spaces ignored
  // Compared with the length really written. Some rows take it from encodeSize and others give a
  // literal, which ties the size calculation to the encoder's output.
  unsigned int encodeSize;
};

// At namespace scope because the golden lambdas capture nothing and can still name it.
unsigned char gOctets[] = {0xde, 0xad, 0xbe, 0xef};

// Fixes the byte layout: one tag byte, then the value with its most significant byte first, so -2
// as int is 05 ff ff ff fe. Strings carry a four-byte length that leaves out the closing NUL. A
// vector header holds the element tag between its own tag and the count, which makes it 6 bytes
// where a structure header has 5.
TEST(ElementCodec, GoldenBytesOfEveryElementKind) {
  std::vector<GoldenRow> rows = {
      {"i8 -1", [](VQCEncodableOutStream& s) { s << static_cast<signed char>(-1); }, "01 ff", VQCEncodable::encodeSize(static_cast<signed char>(-1))},
      {"i8 min", [](VQCEncodableOutStream& s) { s << static_cast<signed char>(SCHAR_MIN); }, "01 80", 2},
      {"u8 255", [](VQCEncodableOutStream& s) { s << static_cast<unsigned char>(255); }, "02 ff", VQCEncodable::encodeSize(static_cast<unsigned char>(255))},
      {"i16 -2", [](VQCEncodableOutStream& s) { s << static_cast<short>(-2); }, "03 fffe", VQCEncodable::encodeSize(short(0))},
      {"u16 0x1234", [](VQCEncodableOutStream& s) { s << static_cast<unsigned short>(0x1234); }, "04 1234", VQCEncodable::encodeSize(static_cast<unsigned short>(0))},
      {"i32 -2", [](VQCEncodableOutStream& s) { s << -2; }, "05 fffffffe", VQCEncodable::encodeSize(0)},
      {"i32 0x01020304", [](VQCEncodableOutStream& s) { s << 0x01020304; }, "05 01020304", 5},
      {"u32 0xa1b2c3d4", [](VQCEncodableOutStream& s) { s << 0xa1b2c3d4u; }, "06 a1b2c3d4", VQCEncodable::encodeSize(0u)},
      {"i64 -2", [](VQCEncodableOutStream& s) { s << -2L; }, "07 fffffffffffffffe", VQCEncodable::encodeSize(0L)},
      {"u64", [](VQCEncodableOutStream& s) { s << 0x0102030405060708UL; }, "08 0102030405060708", VQCEncodable::encodeSize(0UL)},
      {"string abc", [](VQCEncodableOutStream& s) { s << VQCString("abc"); }, "09 00000003 616263 00", VQCEncodable::encodeSize(VQCString("abc"))},
      {"empty string", [](VQCEncodableOutStream& s) { s << VQCString(""); }, "09 00000000 00", VQCEncodable::encodeSize(VQCString(""))},
      {"octets", [](VQCEncodableOutStream& s) { s << VQCLocalBuffer(gOctets, 4); }, "0a 00000004 deadbeef", VQCEncodable::encodeSize(VQCLocalBuffer(gOctets, 4))},
      {"empty octets", [](VQCEncodableOutStream& s) { s << VQCLocalBuffer(gOctets, 0); }, "0a 00000000", 5},
      {"structure header", [](VQCEncodableOutStream& s) { s.writeStructure(0x2c, 3); }, "2c 00000003", 5},
      {"vector header", [](VQCEncodableOutStream& s) { s.writeVector(VQET_UInt32, 2); }, "0b 06 00000002", 6},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    VQCEncodableOutStream lOut(1024);
    // A fresh stream for each row keeps the expected text free of bytes from earlier rows.
    row.write(lOut);
    VQCPointer<VQCBuffer> lBuffer = lOut.getBuffer();
    // The expected text goes through the hex overload that strips spaces, and the buffer through
    // the one that prints its bytes.
    EXPECT_EQ(hex(row.expected), hex(*lBuffer));
    EXPECT_EQ(row.encodeSize, lBuffer->getLength());
    EXPECT_EQ(lBuffer->getLength(), lOut.where());
  }
}

TEST(ElementCodec, RoundTripOfEveryKindAndExtremes) {
  VQCNapOutStream lOut(4);  // small start: the stream grows
  unsigned char lRaw[3] = {0, 1, 255};
  // The extremes catch sign extension and narrowing errors. The reads below must follow this same
  // order, because each element's tag is checked against the type it is read into.
  lOut << static_cast<signed char>(SCHAR_MIN) << static_cast<unsigned char>(UCHAR_MAX) << static_cast<short>(SHRT_MIN)
       << static_cast<unsigned short>(USHRT_MAX) << INT_MIN << UINT_MAX << LONG_MIN << ULONG_MAX << VQCString("héllo wörld")
       << VQCLocalBuffer(lRaw, 3) << VQCString("");
  // Writes the header alone; the two members it counts are ordinary elements written after it.
  lOut.writeStructure(0x0c, 2);
  lOut << 7u << static_cast<unsigned char>(8);
  VQCPointer<VQCBuffer> lBuffer = lOut.getBuffer();

  VQCNapInStream lIn(lBuffer);
  signed char i8 = 0;
  unsigned char u8 = 0;
  short i16 = 0;
  unsigned short u16 = 0;
  int i32 = 0;
  unsigned int u32 = 0;
  long i64 = 0;
  unsigned long u64 = 0;
  VQCString s1, s2;
  VQCPointer<VQCBuffer> lOctets;
  lIn >> i8 >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> s1 >> lOctets >> s2;
  EXPECT_EQ(SCHAR_MIN, i8);
  EXPECT_EQ(UCHAR_MAX, u8);
  EXPECT_EQ(SHRT_MIN, i16);
  EXPECT_EQ(USHRT_MAX, u16);
  EXPECT_EQ(INT_MIN, i32);
  EXPECT_EQ(UINT_MAX, u32);
  EXPECT_EQ(LONG_MIN, i64);
  EXPECT_EQ(ULONG_MAX, u64);
  EXPECT_STREQ("héllo wörld", s1.get());
  EXPECT_EQ("0001ff", hex(*lOctets));
  EXPECT_TRUE(s2.isEmpty());
  // peekTag does not move the position: the readStructure that follows still finds the same tag.
  EXPECT_EQ(0x0c, lIn.peekTag());
  EXPECT_EQ(2u, lIn.readStructure(0x0c));
  lIn >> u32 >> u8;
  EXPECT_EQ(7u, u32);
  EXPECT_EQ(8, u8);
  EXPECT_TRUE(lIn.atEnd());
  EXPECT_EQ(lBuffer->getLength(), lIn.where());

  // reset goes back to offset 0, and the first element can be read again from the same buffer.
  lIn.reset();
  EXPECT_EQ(0u, lIn.where());
  lIn >> i8;
  EXPECT_EQ(SCHAR_MIN, i8);
}

struct BadRow {
  char const* name;
  char const* input;
  // Performs just the failing read; the test loop has already consumed the good element in front
  // of it.
  std::function<void(VQCEncodableInStream&)> read;
};

TEST(ElementCodec, MalformedInputRaisesInvalidAndKeepsThePosition) {
  // Targets for the reads, declared outside the rows because the lambdas capture them by
  // reference. Their values are not checked after a failure.
  unsigned char u8;
  unsigned short u16;
  int i32;
  unsigned int u32;
  unsigned long u64;
  VQCString s;
  // The huge lengths probe 32-bit overflow. For fffffffb, header, text and NUL add up to 5 +
  // fffffffb + 1, which wraps to 1 and would seem to fit; for the octets length fffffffe, 5 +
  // fffffffe wraps to 3. A check has to compare the length with the bytes left instead of adding.
  // Counts are tested against the smallest possible elements: two u32 elements need 10 bytes, but
  // 5 follow the vector header.
  std::vector<BadRow> rows = {
      {"empty input", "", [&](VQCEncodableInStream& in) { in >> u8; }},
      {"u8 without value", "02", [&](VQCEncodableInStream& in) { in >> u8; }},
      {"u16 truncated", "04 12", [&](VQCEncodableInStream& in) { in >> u16; }},
      {"u32 truncated", "06 0000", [&](VQCEncodableInStream& in) { in >> u32; }},
      {"u64 truncated", "08 01020304050607", [&](VQCEncodableInStream& in) { in >> u64; }},
      {"u32 read as int", "06 00000001", [&](VQCEncodableInStream& in) { in >> i32; }},
      {"u8 read as u32", "02 01 000000", [&](VQCEncodableInStream& in) { in >> u32; }},
      {"unknown tag", "ff 00000000", [&](VQCEncodableInStream& in) { in >> u32; }},
      {"string header truncated", "09 0000", [&](VQCEncodableInStream& in) { in >> s; }},
      {"string length past the end", "09 00000005 616263 00", [&](VQCEncodableInStream& in) { in >> s; }},
      {"string length huge", "09 ffffffff 00", [&](VQCEncodableInStream& in) { in >> s; }},
      {"string length wraps", "09 fffffffb 00", [&](VQCEncodableInStream& in) { in >> s; }},
      {"string without NUL", "09 00000003 616263 78", [&](VQCEncodableInStream& in) { in >> s; }},
      {"string cut before NUL", "09 00000003 616263", [&](VQCEncodableInStream& in) { in >> s; }},
      {"string with inner NUL", "09 00000003 610063 00", [&](VQCEncodableInStream& in) { in >> s; }},
      {"octets past the end", "0a 00000004 0102", [&](VQCEncodableInStream& in) { VQCPointer<VQCBuffer> b; in >> b; }},
      {"octets huge", "0a fffffffe 00", [&](VQCEncodableInStream& in) { VQCPointer<VQCBuffer> b; in >> b; }},
      {"octets header truncated", "0a 00", [&](VQCEncodableInStream& in) { VQCPointer<VQCBuffer> b; in >> b; }},
      {"structure of another tag", "1c 00000001 0201", [&](VQCEncodableInStream& in) { in.readStructure(0x2c); }},
      {"structure count cannot fit", "0c 7fffffff 0201", [&](VQCEncodableInStream& in) { in.readStructure(0x0c); }},
      {"structure header truncated", "0c 0000", [&](VQCEncodableInStream& in) { in.readStructure(0x0c); }},
      {"vector count cannot fit", "0b 06 00000002 06 00000001", [&](VQCEncodableInStream& in) { in.readVector(VQET_UInt32); }},
      {"vector count huge", "0b 06 ffffffff", [&](VQCEncodableInStream& in) { in.readVector(VQET_UInt32); }},
      {"vector of other elements", "0b 02 00000001 0201", [&](VQCEncodableInStream& in) { in.readVector(VQET_UInt32); }},
      {"vector header truncated", "0b 06 0000", [&](VQCEncodableInStream& in) { in.readVector(VQET_UInt32); }},
      {"peek at the end", "", [&](VQCEncodableInStream& in) { in.peekTag(); }},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    // A good element first, so the failing one starts inside the input.
    std::vector<unsigned char> lInput = bytes(std::string("02 2a ") + row.input);
    // The buffer has exactly the input's size, without slack behind a truncated element.
    VQCEncodableInStream lIn(buffer(lInput));
    lIn >> u8;
    // Position 2 rather than 0 shows that a failed read returns to the start of its own element
    // and not to the start of the input.
    ASSERT_EQ(2u, lIn.where());
    try {
      row.read(lIn);
      // ADD_FAILURE records the failure and goes on, so one bad row does not hide the rows after
      // it.
      ADD_FAILURE() << "no exception";
    } catch (VQCInvalidEx& e) {
      EXPECT_EQ(6u, e.getCode());
    }
    // Holds also where the header was whole and the fault came later, as in the string with an
    // inner NUL: tag and length were readable, but the position still goes back.
    EXPECT_EQ(2u, lIn.where());
  }
}

TEST(ElementCodec, MalformedOctetsIntoAFixedBufferLeaveItUnchanged) {
  unsigned char lTarget[2] = {7, 7};
  VQCLocalBuffer lFixed(lTarget, 2);
  VQCEncodableInStream lIn(buffer(bytes("0a 00000003 010203")));
  EXPECT_THROW(lIn >> lFixed, VQCInvalidEx);  // three bytes do not go into two
  // The element itself is well formed and only the target is too small. The position still stays
  // at 0, so the caller can read the same element again into a larger buffer.
  EXPECT_EQ(0u, lIn.where());
  EXPECT_EQ(7, lTarget[0]);
}

// Every prefix of a valid message, and every single-byte change of it, either
// decodes or raises VQCInvalidEx; nothing else (AddressSanitizer checks reads).
TEST(ElementCodec, TruncatedAndGarbledMessagesNeverEscapeTheFamily) {
  VQCEncodableOutStream lOut(1024);
  lOut.writeStructure(0x0c, 4);
  lOut << static_cast<unsigned char>(1) << VQCString("sensor") << 0x01020304u << 0x0102030405060708UL;
  lOut.writeVector(VQET_String, 2);
  lOut << VQCString("a") << VQCString("bc");
  // The message is 54 bytes long: structure header 5, u8 2, "sensor" 12, u32 5, u64 9, vector
  // header 6, then 7 and 8 for the two strings.
  VQCPointer<VQCBuffer> lGood = lOut.getBuffer();
  std::vector<unsigned char> lBytes(static_cast<unsigned char const*>(*lGood),
                                    static_cast<unsigned char const*>(*lGood) + lGood->getLength());

  // Builds a new stream for each input and reads the fixed sequence of types. An exception leaves
  // through the lambda, so the caller decides whether it was expected.
  auto decodeAll = [](std::vector<unsigned char> const& acrInput) {
    VQCEncodableInStream lIn(buffer(acrInput));
    unsigned char u8;
    unsigned int u32;
    unsigned long u64;
    VQCString s;
    lIn.readStructure(0x0c);
    lIn >> u8 >> s >> u32 >> u64;
    // The count comes from the input and may be garbled. readVector refuses one that the remaining
    // bytes cannot hold, which bounds the loop below.
    unsigned int lCount = lIn.readVector(VQET_String);
    for (unsigned int i = 0; i < lCount; ++i) lIn >> s;
    return lIn.atEnd();
  };
  // Proves that the unchanged message decodes to its last byte; otherwise the rejections below
  // would mean nothing.
  EXPECT_TRUE(decodeAll(lBytes));

  // Covers the lengths 0 to 53. Each cut removes at least the end of the last string, so none of
  // them may decode.
  for (size_t n = 0; n < lBytes.size(); ++n) {
    std::vector<unsigned char> lCut(lBytes.begin(), lBytes.begin() + n);
    EXPECT_THROW(decodeAll(lCut), VQCInvalidEx) << "prefix " << n;
  }
  // A fixed seed makes the generator give the same sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 lRandom(12345);
  int lRejected = 0;
  for (int round = 0; round < 2000; ++round) {
    std::vector<unsigned char> lGarbled = lBytes;
    // Changes one position. The new byte may equal the old one or alter just a value, so decoding
    // without an exception is a valid result too.
    lGarbled[lRandom() % lGarbled.size()] = static_cast<unsigned char>(lRandom());
    try {
      decodeAll(lGarbled);
    } catch (VQCInvalidEx&) {
      // Only VQCInvalidEx is caught; an exception of another type would leave the loop and fail
      // the test.
      ++lRejected;
    }
  }
  // Guards against a decoder that accepts everything, for which the loop alone would pass.
  EXPECT_GT(lRejected, 0);
}

TEST(ElementCodec, RawRangeApiEncodesInPlaceAndRefusesWhatDoesNotFit) {
  unsigned char lData[12] = {0};
  // The third argument is the start offset. Byte 0 stays outside the encoder's output, and 1 + 5 +
  // 5 = 11 is the offset after the header and the u32.
  VQCElementEncoder lEnc(lData, sizeof lData, 1);
  lEnc.putStructure(0x5c, 0);
  lEnc.putUInt32(0x11223344);
  EXPECT_EQ(11u, lEnc.getOffset());
  EXPECT_THROW(lEnc.putUInt16(1), VQCInvalidEx);  // 3 bytes, 1 left
  EXPECT_EQ(11u, lEnc.getOffset());
  // Offset 2 is the count field, one past the structure tag at offset 1. This lets a caller write
  // a header first and fill in the count once it is known.
  lEnc.patchUInt32(2, 1);
  // Four bytes from offset 8 end at 12, which lies inside the array but past the 11 bytes written;
  // patching is limited to the written part.
  EXPECT_THROW(lEnc.patchUInt32(8, 1), VQCInvalidEx);  // past what was written
  // The first and last zero bytes show that nothing outside the written range was touched, not
  // even by the refused calls.
  EXPECT_EQ(hex("00 5c 00000001 06 11223344 00"), hex(lData, sizeof lData));

  // The end is given as 11, not the array size, so the unused last byte is not taken for another
  // element.
  VQCElementDecoder lDec(lData, 11, 1);
  EXPECT_EQ(1u, lDec.getStructure(0x5c));
  EXPECT_EQ(0x11223344u, lDec.getUInt32());
  EXPECT_TRUE(lDec.atEnd());
  // A start offset beyond the length is refused by the constructor, before any read.
  EXPECT_THROW(VQCElementDecoder(lData, 4, 5), VQCInvalidEx);

  // Octets come back as a view into the input.
  unsigned char lOct[] = {0x0a, 0, 0, 0, 2, 9, 8};
  VQCElementDecoder lView(lOct, sizeof lOct);
  unsigned char const* lpBytes = nullptr;
  unsigned int lLength = 0;
  lView.getOctets(lpBytes, lLength);
  // The view starts after the tag and the four length bytes. No bytes are copied, so the pointer
  // is good only as long as the input array lives.
  EXPECT_EQ(lOct + 5, lpBytes);
  EXPECT_EQ(2u, lLength);

  // The element tag of a vector header is read without moving, and only from
  // a whole vector header.
  unsigned char lVec[] = {0x0b, 0x06, 0, 0, 0, 1, 0x06, 0, 0, 0, 7};
  VQCElementDecoder lVecDec(lVec, sizeof lVec);
  EXPECT_EQ(0x06, lVecDec.peekVectorElementTag());
  EXPECT_EQ(0u, lVecDec.getOffset());
  // getVector moves over the six header bytes to the first element, which is why the next peek
  // finds a u32 tag and throws.
  EXPECT_EQ(1u, lVecDec.getVector(0x06));
  EXPECT_THROW(lVecDec.peekVectorElementTag(), VQCInvalidEx);        // a u32 element, not a vector
  EXPECT_THROW(VQCElementDecoder(lVec, 5).peekVectorElementTag(), VQCInvalidEx);  // header cut short
}

// Ties the minimum sizes to encodeSize, so the two cannot drift apart for these kinds. For a
// string the minimum is the empty one, 6 bytes; for 0x8c it is 5, the size of a structure header.
TEST(ElementCodec, MinimumSizesMatchEncodeSize) {
  EXPECT_EQ(VQCEncodable::encodeSize(static_cast<unsigned char>(0)), VQElementMinimumSize(VQET_UInt8));
  EXPECT_EQ(VQCEncodable::encodeSize(static_cast<short>(0)), VQElementMinimumSize(VQET_Int16));
  EXPECT_EQ(VQCEncodable::encodeSize(0), VQElementMinimumSize(VQET_Int32));
  EXPECT_EQ(VQCEncodable::encodeSize(0L), VQElementMinimumSize(VQET_Int64));
  EXPECT_EQ(VQCEncodable::encodeSize(VQCString("")), VQElementMinimumSize(VQET_String));
  EXPECT_EQ(5u, VQElementMinimumSize(0x8c));
  // These two tag values give 0 instead of an exception, so a caller that divides by the minimum
  // has to check for 0 first.
  EXPECT_EQ(0u, VQElementMinimumSize(0x00));
  EXPECT_EQ(0u, VQElementMinimumSize(0x0d));
}

}  // namespace
