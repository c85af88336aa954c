// The capability: its default table, updates, and its wire form.
#include <gtest/gtest.h>

#include "ElementCodec.h"
#include "NapTestSupport.h"

using namespace naptest;

namespace {

// Builds VQCNapCapability objects and checks them through their accessors and their encoded bytes.
// The tests move from the table that a true constructor argument fills, to changes in that table,
// to an object that starts empty (false), is encoded and is decoded again. Request and response
// lookups read one shared table of versions keyed by type number, so an update made with the
// response setter also shows in a request lookup.
TEST(NapCapability, DefaultTableAndMessageVersions) {
  VQCNapCapability lCapability(true);
  EXPECT_EQ(1, lCapability.getFragmentVersion());
  EXPECT_EQ(1, lCapability.getRequestMessageVersion());
  EXPECT_EQ(1, lCapability.getResponseMessageVersion());
  struct Entry {
    unsigned char mType;
    unsigned char mVersion;
  };
  Entry const lcTable[] = {{1, 1},  {2, 2},  {3, 1},  {4, 2},  {5, 1},  {6, 1},  {7, 1},
                           {17, 1}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1}, {23, 2}};
  EXPECT_EQ(14u, lCapability.getTypeVersions().size());
  for (Entry const& e : lcTable) EXPECT_EQ(e.mVersion, lCapability.getTypeVersions().get(e.mType)) << int(e.mType);
  EXPECT_EQ(2, lCapability.getRequestTypeVersion(VQRT_GetData));
  EXPECT_EQ(2, lCapability.getResponseTypeVersion(VQRST_CapturedData));
  try {
    lCapability.getResponseTypeVersion(VQRST_EndOfData);
    FAIL();
  } catch (VQCNotFoundEx const& e) {
    EXPECT_EQ(8u, e.getCode());
  }
  EXPECT_EQ(0u, VQCNapCapability(false).getTypeVersions().size());
}

TEST(NapCapability, UpdateAddsOrReplaces) {
  VQCNapCapability lCapability(true);
  lCapability.updateResponseTypeVersion(23, 1);
  EXPECT_EQ(1, lCapability.getResponseTypeVersion(VQRST_CapturedData));
  lCapability.updateResponseTypeVersion(24, 3);
  EXPECT_EQ(3, lCapability.getResponseTypeVersion(VQRST_EndOfData));
  lCapability.updateResponseTypeVersion(4, 1);
  EXPECT_EQ(1, lCapability.getRequestTypeVersion(VQRT_GetData));
  // Types 23 and 4 were among the default 14 and were replaced; 24 alone is new, so 14 + 1 = 15.
  EXPECT_EQ(15u, lCapability.getTypeVersions().size());
}

TEST(NapCapability, WireFormRoundTrip) {
  VQCNapCapability lCapability(false);
  lCapability.setMessageVersions(1, 2, 3);
  lCapability.updateResponseTypeVersion(23, 2);
  // Added after type 23, yet its pair 02010209 must come before 02170202 in the bytes.
  lCapability.updateResponseTypeVersion(1, 9);
  VQCNapOutStream lStream(64);
  lCapability.encode(lStream);
  VQCPointer<VQCBuffer>& lrBytes = lStream.getBuffer();
  // Structure of 3 + 2 * 2 elements, pairs in ascending type order.
  EXPECT_EQ("0c000000070201020202030201020902170202", toHex(*lrBytes));
  // 19 bytes: the tag, a four-byte count, and seven elements of two bytes each.
  EXPECT_EQ(lCapability.encodeSize(), lrBytes->getLength());
  VQCElementDecoder lDecoder(static_cast<unsigned char const*>(*lrBytes), lrBytes->getLength());
  VQCPointer<VQCNapCapability> lBack = VQCNapCapability::decode(lDecoder);
  EXPECT_TRUE(lDecoder.atEnd());
  EXPECT_TRUE(lCapability == *lBack);
  EXPECT_FALSE(VQCNapCapability(true) == *lBack);
}

}  // namespace
