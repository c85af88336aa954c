// Buffer streams and encodable streams: positions, shares, raw images of the
// captured-data writer, back-patching, and the buffer an out stream hands out.
#include <gtest/gtest.h>

#include <string>

#include "AllocatedBuffer.h"
#include "BufferStream.h"
#include "Clib.h"
#include "CodecTestUtil.h"
#include "Encodable.h"
#include "EncodableStream.h"
#include "Exceptions.h"
#include "LocalBuffer.h"
#include "NapStream.h"

using codectest::buffer;
using codectest::bytes;
using codectest::hex;

namespace {

// Exercises the two layers of streams: the buffer streams, which copy integers as they lie in
// memory and leave tags and byte order to the caller, and the encodable streams, which add both
// themselves. One test writes the same elements through each layer and demands equal bytes. The
// other tests follow the shared buffer pointer, counting its holders, checking that refused writes
// leave the position alone, and proving that a buffer handed out by an encodable stream keeps its
// bytes when the stream goes on. This helper supplies the fixed-size buffers for the buffer stream
// tests.
VQCPointer<VQCBuffer> unit(unsigned int acLength) {
  return VQCPointer<VQCBuffer>(new VQCAllocatedBuffer(acLength, 0), VQPST_Individual, VQPAT_New);
}

TEST(BufferStream, NewStreamsStartAtZeroAndShareTheBuffer) {
  VQCPointer<VQCBuffer> lBuffer = unit(64);
  EXPECT_EQ(1u, lBuffer.useCount());
  {
    VQCBufferOutStream lOut(lBuffer);
    EXPECT_EQ(2u, lBuffer.useCount());  // one share
    EXPECT_EQ(0u, lOut.getOffset());
    EXPECT_EQ(0u, lOut.where());
    EXPECT_EQ(64u, lOut.getLength());
    VQCBufferOutStream const& lcrOut = lOut;
    // Both overloads return a reference to the same pointer object, so looking at the buffer takes
    // no extra share.
    EXPECT_EQ(&lcrOut.getBuffer(), &lOut.getBuffer());
    EXPECT_TRUE(lOut.getBuffer() == lBuffer);
  }
  EXPECT_EQ(1u, lBuffer.useCount());
  {
    VQCBufferInStream lIn(lBuffer);
    EXPECT_EQ(3u, lBuffer.useCount());  // two shares
    EXPECT_EQ(0u, lIn.where());
    EXPECT_EQ(64u, lIn.getRemaining());
  }
  EXPECT_EQ(1u, lBuffer.useCount());
}

TEST(BufferStreamDeathTest, EmptyBufferPointerEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The stream copies the pointer it is given, and copying an empty one fails the pointer's own
  // assertion. The process ends with code 1; there is no exception to catch.
  EXPECT_EXIT({ VQCPointer<VQCBuffer> lEmpty; VQCBufferOutStream lOut(lEmpty); }, ::testing::ExitedWithCode(1),
              "Assertion \\[ 0 != acrCopy.mPointer \\] failed");
  EXPECT_EXIT({ VQCPointer<VQCBuffer> lEmpty; VQCEncodableInStream lIn(lEmpty); }, ::testing::ExitedWithCode(1),
              "Assertion \\[ 0 != acrCopy.mPointer \\] failed");
}

// What the captured-data writer does: it writes each tag byte itself, puts
// integers in network order first, and lets the stream write strings and
// octets with their length.
TEST(BufferOutStream, CallerTagsAndNetworkOrderMakeElements) {
  VQCPointer<VQCBuffer> lBuffer = unit(1200);
  VQCBufferOutStream lOut(lBuffer);
  // Typed as unsigned char so that each is written as a single byte; a plain literal such as 6
  // would be an int and take four.
  unsigned char const lcStructure = 0x0c, lcU8 = 2, lcU16 = 4, lcU32 = 6, lcString = 9, lcOctets = 10;
  lOut << lcStructure << ClibHtonl(6);
  lOut << lcU8 << static_cast<unsigned char>(1);
  lOut << lcU16 << ClibHtons(0x0102);
  // Steps over the tag byte to the value behind it. The elements so far take 5 + 2 + 3 = 10 bytes,
  // so the count lies at offset 11.
  unsigned int const lcCountAt = lOut.where() + 1;
  lOut << lcU32 << ClibHtonl(0);
  unsigned long const lcWide = 0x0102030405060708UL;
  unsigned char const lcU64 = 8;
  // Written as two 32-bit halves, high half first and each in network order, which together give
  // the eight bytes in network order.
  lOut << lcU64 << ClibHtonl(static_cast<unsigned int>(lcWide >> 32)) << ClibHtonl(static_cast<unsigned int>(lcWide));
  lOut << lcString << VQCString("abc");
  unsigned char lRaw[2] = {0xbe, 0xef};
  lOut << lcOctets << VQCPointer<VQCBuffer>(new VQCLocalBuffer(lRaw, 2));
  unsigned int const lcEnd = lOut.where();

  lOut.writeAt(lcCountAt, ClibHtonl(0xa1b2c3d4));
  EXPECT_EQ(lcEnd, lOut.where());  // writeAt leaves the position

  VQCPointer<VQCBuffer> lUnit = lOut.getWrittenBuffer();
  EXPECT_EQ(lcEnd, lUnit->getLength());
  EXPECT_EQ(hex("0c 00000006 02 01 04 0102 06 a1b2c3d4 08 0102030405060708 09 00000003 616263 00 0a 00000002 beef"),
            hex(*lUnit));
  // The same buffer comes back, not a copy, with its length cut from 1200 to the 40 bytes written.
  EXPECT_TRUE(lUnit == lBuffer);

  // The same elements through the encodable stream give the same bytes.
  VQCEncodableOutStream lEnc(16);
  lEnc.writeStructure(0x0c, 6);
  lEnc << static_cast<unsigned char>(1) << static_cast<unsigned short>(0x0102) << 0xa1b2c3d4u << lcWide << VQCString("abc")
       << VQCLocalBuffer(lRaw, 2);
  // Equal bytes mean that output written with hand-made tags can be read by the encodable in
  // stream.
  EXPECT_EQ(hex(*lUnit), hex(*lEnc.getBuffer()));
}

TEST(BufferOutStream, RefusesWhatDoesNotFitAndWritesNothing) {
  VQCPointer<VQCBuffer> lBuffer = unit(8);
  VQCBufferOutStream lOut(lBuffer);
  lOut << 1u;
  EXPECT_THROW(lOut << VQCString("abc"), VQCInvalidEx);  // needs 8, 4 left
  EXPECT_EQ(4u, lOut.where());
  EXPECT_THROW(lOut << 1UL, VQCInvalidEx);
  EXPECT_EQ(4u, lOut.where());
  // The buffer has room for bytes 2 to 5, but only 4 are written so far; writeAt replaces existing
  // bytes and does not extend the output.
  EXPECT_THROW(lOut.writeAt(2, 0), VQCInvalidEx);  // reaches past what was written
  EXPECT_THROW(lOut.writeAt(9, 0), VQCInvalidEx);
  // The boundary case: bytes 0 to 3 are exactly what was written, so this is accepted.
  lOut.writeAt(0, 0x01010101u);
  lOut << 2u;
  EXPECT_EQ(0u, lOut.getRemaining());
  EXPECT_THROW(lOut << static_cast<unsigned char>(1), VQCInvalidEx);
  EXPECT_THROW(lOut.setOffset(9), VQCInvalidEx);
  EXPECT_EQ(8u, lOut.getWrittenBuffer()->getLength());
}

TEST(EncodableOutStream, HandsOutExactlyTheWrittenLengthAndNeverChangesItAfterwards) {
  VQCPointer<VQCBuffer> lFirst;
  VQCPointer<VQCBuffer> lSecond;
  {
    VQCEncodableOutStream lOut(1024);
    EXPECT_EQ(0u, lOut.getBuffer()->getLength());
    lOut << 1u;
    lFirst = lOut.getBuffer();
    EXPECT_EQ(5u, lFirst->getLength());
    lOut << 2u;  // goes to a copy: the holder of lFirst keeps its bytes
    lSecond = lOut.getBuffer();
    EXPECT_EQ(10u, lSecond->getLength());
    // reset starts the output again at zero. The checks after the block show that the two buffers
    // handed out before are not overwritten by it.
    lOut.reset();
    lOut << static_cast<unsigned char>(3);
    EXPECT_EQ("0203", hex(*lOut.getBuffer()));
  }
  // Both stay valid after the stream is gone.
  EXPECT_EQ("0600000001", hex(*lFirst));
  EXPECT_EQ("06000000010600000002", hex(*lSecond));
}

TEST(EncodableOutStream, GrowsFarBeyondItsInitialSize) {
  VQCEncodableOutStream lOut(1);
  for (unsigned int i = 0; i < 1000; ++i) lOut << i;
  VQCPointer<VQCBuffer> lBuffer = lOut.getBuffer();
  // Each u32 element takes 5 bytes, so 1000 of them make 5000. Starting from size 1 forces the
  // stream to grow while it keeps what it has written.
  ASSERT_EQ(5000u, lBuffer->getLength());
  VQCEncodableInStream lIn(lBuffer);
  for (unsigned int i = 0; i < 1000; ++i) {
    unsigned int lValue = 0;
    lIn >> lValue;
    ASSERT_EQ(i, lValue);
  }
  EXPECT_TRUE(lIn.atEnd());
}

TEST(EncodableOutStream, WritesItsOwnBufferAsOctets) {
  VQCEncodableOutStream lOut(4);
  lOut << static_cast<unsigned char>(0x11);
  // The source is the stream's own output, which must outgrow its initial 4 bytes to reach 2 + 5 +
  // 2 = 9. The octets hold the two bytes present before this write, not the new header.
  lOut << lOut.getBuffer();
  EXPECT_EQ(hex("0211 0a00000002 0211"), hex(*lOut.getBuffer()));
}

TEST(NapStream, BehavesLikeItsEncodableBase) {
  VQCNapOutStream lOut(1024);
  lOut << VQCString("GetData") << 23u;
  VQCPointer<VQCBuffer> lBuffer = lOut.getBuffer();
  VQCEncodableOutStream lPlain(1024);
  lPlain << VQCString("GetData") << 23u;
  EXPECT_EQ(hex(*lPlain.getBuffer()), hex(*lBuffer));
  VQCNapInStream lIn(lBuffer);
  VQCString lText;
  unsigned int lType = 0;
  lIn >> lText >> lType;
  EXPECT_STREQ("GetData", lText.get());
  EXPECT_EQ(23u, lType);
  // Reading past the last element throws here as in the base stream.
  EXPECT_THROW(lIn >> lType, VQCInvalidEx);
}

TEST(EncodableInStream, ReadsIntoAFixedBuffer) {
  VQCEncodableInStream lIn(buffer(bytes("0a 00000003 010203")));
  // Length 1 with no maximum: the read resizes the target to the three octets, whereas a local
  // buffer that is too small refuses them.
  VQCBuffer lTarget(1, 0);
  lIn >> lTarget;
  EXPECT_EQ("010203", hex(lTarget));
  EXPECT_TRUE(lIn.atEnd());
}

}  // namespace
