// VQCMultiType: a setting value keeps its type, converts only what fits, and
// carries its type on a stream as the element tag.
#include <gtest/gtest.h>

#include "../codec/CodecTestUtil.h"
#include "EncodableStream.h"
#include "Exceptions.h"
#include "MultiType.h"

using codectest::buffer;
using codectest::bytes;
using codectest::hex;

namespace {

TEST(MultiType, KeepsItsTypeAndConvertsOnlyWhatFits) {
  VQCMultiType lSniff(static_cast<signed char>(-1));
  EXPECT_EQ(VQMT_SignedChar, lSniff.getKind());
  EXPECT_EQ(-1, static_cast<signed char>(lSniff));
  // A negative value has no unsigned form, so the conversion throws instead of wrapping to a large
  // number.
  EXPECT_THROW(lSniff.getUnsignedInt(), VQCInvalidEx);

  VQCMultiType lLevel(127u);
  EXPECT_EQ(VQMT_UnsignedInt, lLevel.getKind());
  EXPECT_EQ(127u, lLevel.getUnsignedInt());
  // 127 is the largest value a signed char holds, so it converts while 128 below throws.
  EXPECT_EQ(127, static_cast<signed char>(lLevel));
  lLevel.set(128u);
  EXPECT_THROW(static_cast<void>(static_cast<signed char>(lLevel)), VQCInvalidEx);
  // Setting replaces the kind along with the value; 5 is not negative, so it can still be read as
  // unsigned.
  lLevel.set(static_cast<signed char>(5));
  EXPECT_EQ(VQMT_SignedChar, lLevel.getKind());
  EXPECT_EQ(5u, lLevel.getUnsignedInt());
}

TEST(MultiType, TravelsAsAnI8OrU32Element) {
  VQCMultiType lChar(static_cast<signed char>(-1));
  VQCMultiType lNumber(300u);
  VQCEncodable const& lcrChar = lChar;
  // The size counts one tag byte plus the value: 1 + 1 here, 1 + 4 for the unsigned int.
  EXPECT_EQ(2u, lcrChar.encodeSize());
  EXPECT_EQ(5u, lNumber.encodeSize());

  VQCEncodableOutStream lOut(1024);
  lChar.encode(lOut);
  lNumber.encode(lOut);
  VQCPointer<VQCBuffer> lBuffer = lOut.getBuffer();
  // 300 is 0x012c, written high byte first after tag 06.
  EXPECT_EQ(hex("01 ff 06 0000012c"), hex(*lBuffer));

  VQCEncodableInStream lIn(lBuffer);
  // Each target starts with the opposite kind, which shows that decoding takes the kind from the
  // tag.
  VQCMultiType lFirst(0u), lSecond(static_cast<signed char>(0));
  lFirst.decode(lIn);
  lSecond.decode(lIn);
  EXPECT_EQ(VQMT_SignedChar, lFirst.getKind());
  EXPECT_EQ(-1, static_cast<signed char>(lFirst));
  EXPECT_EQ(VQMT_UnsignedInt, lSecond.getKind());
  EXPECT_EQ(300u, lSecond.getUnsignedInt());
}

TEST(MultiType, OtherElementsAreRefused) {
  // In turn: two tags other than 01 and 06, an empty stream, and tag 06 with two of its four value
  // bytes.
  for (char const* image : {"02 01", "05 00000001", "", "06 0000"}) {
    SCOPED_TRACE(image);
    VQCMultiType lValue(7u);
    VQCEncodableInStream lIn(buffer(bytes(image)));
    EXPECT_THROW(lValue.decode(lIn), VQCInvalidEx);
    EXPECT_EQ(7u, lValue.getUnsignedInt());
    // A refused element is not consumed: the read position stays at the start, and the old value
    // is kept.
    EXPECT_EQ(0u, lIn.where());
  }
}

}  // namespace
