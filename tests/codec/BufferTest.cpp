// Buffers: storage rules of VQCBuffer, the two thin buffer classes and
// encodeSize.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AllocatedBuffer.h"
#include "CodecTestUtil.h"
#include "Encodable.h"
#include "Exceptions.h"
#include "LocalBuffer.h"

using codectest::hex;

namespace {

// Drives the buffer classes directly and checks three kinds of outcome: a wrong constructor length
// ends the process, a wrong length or index afterwards throws VQCInvalidEx, and accepted calls
// show their result through getLength, byte and the raw pointer conversion. Owning buffers are
// contrasted with VQCLocalBuffer, which works on the caller's array. The encodeSize test fixes the
// byte counts that the element encoding has to produce. The tests share no state, so their order
// does not matter.
TEST(AllocatedBufferDeathTest, BadLengthsEndTheProcessWithTheirCheck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(VQCAllocatedBuffer(0, 0), ::testing::ExitedWithCode(1),
              "-H- VQCAllocatedBuffer backend/common/include/AllocatedBuffer:[0-9]+ Assertion \\[ acUseLength != 0 \\] failed");
  // A maximum of 0 means no limit, so only a non-zero maximum is compared with the length: 10 > 5
  // fails here, while 1200 with maximum 0 is accepted below.
  EXPECT_EXIT(VQCAllocatedBuffer(10, 5), ::testing::ExitedWithCode(1),
              "-H- VQCAllocatedBuffer backend/common/include/AllocatedBuffer:[0-9]+ "
              "Assertion \\[ acMaxLength == 0 \\|\\| acUseLength <= acMaxLength \\] failed");
}

TEST(AllocatedBuffer, AcceptedLengthsGiveWritableZeroedBytes) {
  struct {
    unsigned int use, max;
  } rows[] = {{1200, 0}, {10, 10}, {10, 11}};
  for (auto const& row : rows) {
    VQCAllocatedBuffer lBuffer(row.use, row.max);
    ASSERT_EQ(row.use, lBuffer.getLength());
    unsigned char* lpBytes = lBuffer;
    for (unsigned int i = 0; i < row.use; ++i) ASSERT_EQ(0, lpBytes[i]);
    lpBytes[row.use - 1] = 0x5a;
    EXPECT_EQ(0x5a, lBuffer.byte(row.use - 1));
  }
}

// The size is one tag byte plus the value, so 2, 3, 5 or 9 for integers. A string adds a four-byte
// length and a closing NUL: 1 + 4 + 10 + 1 = 16 for ten characters. Octets have no NUL: 1 + 4 + 8
// = 13.
TEST(Buffer, EncodeSizeOfEveryArgumentType) {
  unsigned char lBytes[8] = {0};
  EXPECT_EQ(2u, VQCEncodable::encodeSize(static_cast<signed char>(-1)));
  EXPECT_EQ(2u, VQCEncodable::encodeSize(static_cast<unsigned char>(255)));
  EXPECT_EQ(3u, VQCEncodable::encodeSize(static_cast<short>(-1)));
  EXPECT_EQ(3u, VQCEncodable::encodeSize(static_cast<unsigned short>(1)));
  EXPECT_EQ(5u, VQCEncodable::encodeSize(-1));
  EXPECT_EQ(5u, VQCEncodable::encodeSize(1u));
  EXPECT_EQ(9u, VQCEncodable::encodeSize(-1L));
  EXPECT_EQ(9u, VQCEncodable::encodeSize(0xFFFFFFFFFFFFFFFFUL));
  EXPECT_EQ(6u, VQCEncodable::encodeSize(VQCString("")));
  EXPECT_EQ(16u, VQCEncodable::encodeSize(VQCString("0123456789")));
  EXPECT_EQ(5u, VQCEncodable::encodeSize(VQCLocalBuffer(lBytes, 0)));
  EXPECT_EQ(13u, VQCEncodable::encodeSize(VQCLocalBuffer(lBytes, 8)));
  // Through the virtual length of a derived buffer.
  VQCAllocatedBuffer lAllocated(20, 0);
  VQCBuffer const& lcrBase = lAllocated;
  EXPECT_EQ(25u, VQCEncodable::encodeSize(lcrBase));
}

TEST(Buffer, LocalBufferRefersToTheCallersBytes) {
  unsigned char lBytes[4] = {1, 2, 3, 4};
  VQCLocalBuffer lBuffer(lBytes, 4);
  EXPECT_EQ(lBytes, static_cast<unsigned char const*>(lBuffer));
  lBytes[0] = 9;
  EXPECT_EQ(9, lBuffer.byte(0));
  // It never grows past the bytes it was given.
  EXPECT_THROW(lBuffer.setLength(5), VQCInvalidEx);
  unsigned char lMore[6] = {0};
  EXPECT_THROW(lBuffer.copy(lMore, 6), VQCInvalidEx);
  lBuffer.setLength(2);
  EXPECT_EQ(2u, lBuffer.getLength());
}

TEST(Buffer, ByteIndexPastTheLengthIsInvalid) {
  VQCBuffer lBuffer(3, 0);
  EXPECT_EQ(0, lBuffer.byte(2));
  try {
    lBuffer.byte(3);
    FAIL();
  } catch (VQCInvalidEx& e) {
    EXPECT_EQ(6u, e.getCode());
  }
  lBuffer.erase();
  EXPECT_EQ(0u, lBuffer.getLength());
  // After erase the length is 0, so even index 0 is out of range, yet the pointer conversion still
  // gives a non-null address.
  EXPECT_THROW(lBuffer.byte(0), VQCInvalidEx);
  EXPECT_NE(nullptr, static_cast<unsigned char const*>(lBuffer));
}

TEST(Buffer, CopyAndSetLengthGrowAnOwningBufferUpToItsMaximum) {
  VQCBuffer lBuffer(2, 0);
  lBuffer.copy("abcdefgh", 8);
  EXPECT_EQ(8u, lBuffer.getLength());
  EXPECT_EQ(0, memcmp("abcdefgh", static_cast<unsigned char const*>(lBuffer), 8));
  // Copy from inside the buffer itself.
  lBuffer.copy(static_cast<unsigned char const*>(lBuffer) + 2, 4);
  // Source bytes 2..5 overlap target bytes 0..3, so copy has to cope with overlap; "cdef" is 63 64
  // 65 66.
  EXPECT_EQ("63646566", hex(lBuffer));
  // Growing again exposes zeros, not the old bytes.
  lBuffer.setLength(6);
  EXPECT_EQ("636465660000", hex(lBuffer));

  VQCBuffer lBounded(4, 6);
  lBounded.setLength(6);
  EXPECT_THROW(lBounded.setLength(7), VQCInvalidEx);
  EXPECT_THROW(lBounded.copy("1234567", 7), VQCInvalidEx);
  // A refused setLength or copy leaves the length as it was.
  EXPECT_EQ(6u, lBounded.getLength());
}

TEST(Buffer, WriteAsciiGivesTwoHexDigitsAByte) {
  unsigned char lBytes[3] = {0x00, 0xab, 0x7f};
  VQCLocalBuffer lBuffer(lBytes, 3);
  char lText[7];
  // Filling with 'x' proves that writeAscii writes the terminator itself: three bytes need 2 * 3 +
  // 1 = 7 characters.
  memset(lText, 'x', sizeof lText);
  lBuffer.writeAscii(lText);
  EXPECT_STREQ("00ab7f", lText);
  VQCLocalBuffer lEmpty(lBytes, 0);
  lEmpty.writeAscii(lText);
  EXPECT_STREQ("", lText);
}

TEST(Buffer, IsAQueueElementDestroyedThroughTheBase) {
  VQCPointer<VQCQueueable> lItem(new VQCAllocatedBuffer(4, 0));
  VQCPointer<VQCBuffer> lBack(lItem);
  EXPECT_EQ(4u, lBack->getLength());
  // Both pointers share one count although their types differ. lBack is destroyed first, so the
  // last release comes through the VQCQueueable pointer.
  EXPECT_EQ(2u, lItem.useCount());
}

}  // namespace
