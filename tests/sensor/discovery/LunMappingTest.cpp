// Parsing of REPORT LUNS answers into LUN mappings.
#include <gtest/gtest.h>

#include <vector>

#include "LunMapping.h"
#include "TestSupport.h"

namespace {

// An answer whose header announces acListLength bytes, with the LUN entries
// given as their first two bytes, acSize bytes in all.
std::vector<unsigned char> sAnswer(unsigned int acListLength, std::vector<unsigned int> const& acrLuns,
                                   unsigned int acSize) {
  // acSize must leave room for the header and each given entry, 8 + 8 * n bytes. Bytes not set
  // below stay zero, so an entry that is announced but not given reads as LUN 0.
  std::vector<unsigned char> lBytes(acSize, 0);
  // The length is big-endian and leaves out the header: 2048 becomes 00 00 08 00.
  lBytes[0] = static_cast<unsigned char>(acListLength >> 24);
  lBytes[1] = static_cast<unsigned char>(acListLength >> 16);
  lBytes[2] = static_cast<unsigned char>(acListLength >> 8);
  lBytes[3] = static_cast<unsigned char>(acListLength);
  for (size_t lIndex = 0; lIndex < acrLuns.size(); ++lIndex) {
    lBytes[8 + 8 * lIndex] = static_cast<unsigned char>(acrLuns[lIndex] >> 8);
    lBytes[9 + 8 * lIndex] = static_cast<unsigned char>(acrLuns[lIndex]);
  }
  return lBytes;
}

TEST(LunMappingTest, StoresTheAnnouncedLunsWithinTheLimitAndTheReturnedLength) {
  struct Case {
    char const* mName;
    unsigned int mListLength;
    unsigned int mReturned;  // valid bytes handed over
    int mStored;             // LUNs stored, -1 for nothing stored
  };
  // A list of 2048 bytes holds 2048 / 8 = 256 LUNs and takes 2056 bytes with its header. Of 20
  // bytes only the two whole entries count, and these fit in the 24 returned. A refused answer
  // stores nothing, not even the entries that did arrive.
  Case const lCases[] = {
      {"empty list", 0, 8, 0},         {"256 LUNs", 2048, 2056, 256},       {"257 LUNs", 2056, 2056, -1},
      {"odd length", 20, 24, 2},       {"shorter than list", 24, 16, -1},   {"shorter than header", 0, 7, -1},
  };
  for (Case const& lCase : lCases) {
    // Fresh for each case, since a key that is already stored would keep its earlier mapping.
    VQCLunMappings lMappings;
    std::vector<unsigned char> lAnswer = sAnswer(lCase.mListLength, {}, 2056);
    VQProcessReportLunsResponse(lAnswer.data(), lCase.mReturned, VQCString("key"), lMappings);
    // An empty list still stores a mapping, with no LUNs in it, which differs from having no
    // mapping under the key.
    if (lCase.mStored < 0) {
      EXPECT_FALSE(lMappings.hasKey(VQCString("key"))) << lCase.mName;
    } else {
      ASSERT_TRUE(lMappings.hasKey(VQCString("key"))) << lCase.mName;
      EXPECT_EQ(unsigned(lCase.mStored), lMappings.get(VQCString("key"))->getNumLuns()) << lCase.mName;
    }
  }
}

TEST(LunMappingTest, ReadsTheFirstTwoBytesOfEachEntry) {
  VQCLunMappings lMappings;
  std::vector<unsigned char> lAnswer = sAnswer(32, {0, 1, 7, 0x4005}, 40);
  // The first entry starts at byte 8, so byte 10 is its third, and its LUN must still read as 0.
  lAnswer[10] = 0xff;  // bytes past the first two of an entry play no part
  VQProcessReportLunsResponse(lAnswer.data(), 40, VQCString("key"), lMappings);
  VQCPointer<VQCLunMapping>& lMapping = lMappings.get(VQCString("key"));
  ASSERT_EQ(4u, lMapping->getNumLuns());
  EXPECT_EQ(0u, (*lMapping)[0]);
  EXPECT_EQ(1u, (*lMapping)[1]);
  EXPECT_EQ(7u, (*lMapping)[2]);
  EXPECT_EQ(0x4005u, (*lMapping)[3]);
  EXPECT_TRUE(lMapping->hasLun(7));
  // 0x4005 is kept as it came, addressing bits included, so it does not count as LUN 5.
  EXPECT_FALSE(lMapping->hasLun(5));
}

TEST(LunMappingTest, AKeyStoredAlreadyKeepsItsFirstMapping) {
  quvtest::LogCapture lLog;
  VQCLunMappings lMappings;
  std::vector<unsigned char> lOne = sAnswer(8, {3}, 16);
  std::vector<unsigned char> lTwo = sAnswer(16, {4, 5}, 24);
  VQProcessReportLunsResponse(lOne.data(), 16, VQCString("key"), lMappings);
  VQProcessReportLunsResponse(lTwo.data(), 24, VQCString("key"), lMappings);
  // The first answer has one LUN and the second two, so the count tells which one was kept.
  EXPECT_EQ(1u, lMappings.get(VQCString("key"))->getNumLuns());
  EXPECT_EQ(1u, lLog.count({"-E-", "Duplicated IOPath 'key' has been detected"}));
}

TEST(LunMappingTest, AnIndexPastTheLunsIsAFatalAssertion) {
  // This style runs the death test in a newly started copy of the test program instead of a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VQCLunMapping lMapping(2);
  // With two LUNs the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_DEATH(lMapping[2], "Assertion \\[ index < mNumLuns \\] failed");
}

}  // namespace
