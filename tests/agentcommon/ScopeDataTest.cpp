// Scope data and world wide names on the encodable streams: what the scope
// agent writes the sensor reads back, and malformed input is refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "EncodableStream.h"
#include "Exceptions.h"
#include "ScopeData.h"

namespace {

// Names differ only in their last byte, so name(1) and name(2) are unequal. Calls build separate
// objects, so tests compare the dereferenced names, by value.
VQCPointer<VQCWorldWideName> name(unsigned char aLast) {
  unsigned char const lBytes[8] = {0x20, 0x00, 0x00, 0x00, 0xc9, 0xab, 0xcd, aLast};
  return VQCPointer<VQCWorldWideName>(new (std::nothrow) VQCWorldWideName(lBytes), VQPST_Individual, VQPAT_New);
}

VQCPointer<VQCScopeEvent> event(unsigned char aCategory, unsigned char aSubcategory) {
  return VQCPointer<VQCScopeEvent>(new (std::nothrow) VQCScopeEvent(aCategory, aSubcategory), VQPST_Individual,
                                   VQPAT_New);
}

// The returned pointer outlives the local output stream, so the encoded bytes can be decoded after
// this function ends.
VQCPointer<VQCBuffer> encoded(VQCScopeData const& acrData) {
  VQCEncodableOutStream lOut(1024);
  acrData.encode(lOut);
  VQCPointer<VQCBuffer> lBuffer(lOut.getBuffer());
  return lBuffer;
}

// The buffer is exactly as long as the vector, zero length included, so a truncated image really
// ends at its cut.
VQCPointer<VQCBuffer> bytes(std::vector<unsigned char> const& acrBytes) {
  VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCBuffer(static_cast<unsigned int>(acrBytes.size()), 0),
                                VQPST_Individual, VQPAT_New);
  lBuffer->copy(acrBytes.data(), static_cast<unsigned int>(acrBytes.size()));
  return lBuffer;
}

}  // namespace

TEST(WorldWideName, TextFormFromBytesAndBack) {
  VQCPointer<VQCWorldWideName> lName = name(0x01);
  EXPECT_STREQ("20000000c9abcd01", lName->getStringForm().get());
  VQCWorldWideName lSame;
  // Capital digits are accepted on input, while the text form handed out above is lower case.
  lSame.setStringForm(VQCString("20000000C9ABCD01"));
  EXPECT_TRUE(lSame == *lName);
  EXPECT_EQ(0, std::memcmp(lSame.getBinaryForm(), lName->getBinaryForm(), 8));
  EXPECT_TRUE(*name(0x02) != *lName);
  // Only 16 bare hex digits pass. The last entry has 16 characters, but one is a leading blank, so
  // a check of length alone would let it through.
  for (char const* lpBad : {"", "20000000c9abcd0", "20000000c9abcd0g", "20-00-00-00-c9-ab-cd-01", "20000000c9abcd011",
                          "20:00:00:00:c9:ab:cd:01", " 20000000c9abcd0"}) {
    VQCWorldWideName lName2;
    EXPECT_THROW(lName2.setStringForm(VQCString(lpBad)), VQCInvalidEx) << lpBad;
  }
}

TEST(ScopeData, RoundTripWithAndWithoutNamesAndEventData) {
  unsigned char const lEventData[] = {1, 0, 0, 0, 9, 8, 7};
  for (bool lNames : {false, true}) {
    // Length 0 still comes with a non-null data pointer; it must read back as no event data.
    for (unsigned int lLength : {0u, 7u}) {
      VQCScopeData lData = lNames ? VQCScopeData(event(4, 2), lEventData, lLength, 1000, name(1), name(2))
                                  : VQCScopeData(event(4, 2), lEventData, lLength, 1000);
      VQCEncodableInStream lIn(encoded(lData));
      VQCScopeData lRead;
      lRead.decode(lIn);
      // A decode that left bytes behind would misplace whatever follows on the stream.
      EXPECT_TRUE(lIn.atEnd());
      EXPECT_EQ(4, lRead.getCategory());
      EXPECT_EQ(2, lRead.getSubcategory());
      EXPECT_EQ(lLength, lRead.eventDataSize());
      if (lLength != 0) {
        EXPECT_EQ(0, std::memcmp(lEventData, static_cast<unsigned char const*>(*lRead.getEventData()), 7));
      }
      EXPECT_EQ(lNames, lRead.hasNames());
      if (lNames) {
        EXPECT_TRUE(*lRead.getPortName() == *name(1));
        EXPECT_TRUE(*lRead.getNodeName() == *name(2));
      }
      // Sizes of the captured-data form: 4 + (5 + length) + 26 with names.
      EXPECT_EQ(4u + (lLength ? 5 + lLength : 0) + (lNames ? 26 : 0), lRead.encodeSize());
      // Category and subcategory count always, event data only when present, names as a pair: 7
      // data bytes with names give 2 + 1 + 2 = 5.
      EXPECT_EQ(2u + (lLength ? 1 : 0) + (lNames ? 2 : 0), lRead.numEncodedElements());
      // Names count here as 8 raw bytes each, without tag and length: 7 data bytes with names give
      // 7 + 7 + 16 = 30.
      EXPECT_EQ(7u + lLength + (lNames ? 16 : 0), lRead.size());
    }
  }
}

// The limit itself is excluded: 991 + 8 = 999 fits under 1000, but one more byte would reach it
// and is refused, leaving the size at 999.
TEST(ScopeData, AppendStaysBelowTheLimit) {
  std::vector<unsigned char> lImage(991, 0);
  unsigned char const lMore[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  VQCScopeData lData(event(1, 8), lImage.data(), 991, 1000);
  lData.appendEventData(lMore, 8);  // 999 is below 1000
  EXPECT_EQ(999u, lData.eventDataSize());
  // Index 998 is 991 + 7, the last appended byte, which shows that the new bytes went behind the
  // old ones.
  EXPECT_EQ(8, lData.getEventDataBytes()[998]);
  EXPECT_THROW(lData.appendEventData(lMore, 1), VQCInvalidEx);
  EXPECT_EQ(999u, lData.eventDataSize());
  // Without event data an append starts it.
  VQCScopeData lEmpty(event(1, 8), 0, 0, 1000);
  EXPECT_EQ(0, lEmpty.getEventDataBytes());
  lEmpty.appendEventData(lMore, 4);
  EXPECT_EQ(4u, lEmpty.eventDataSize());
  // The pointer gives write access to the stored bytes, not to a copy, so the change shows through
  // getEventData.
  lEmpty.getEventDataBytes()[0] = 0xff;
  EXPECT_EQ(0xff, static_cast<unsigned char const*>(*lEmpty.getEventData())[0]);
}

TEST(ScopeData, MalformedInputIsRefusedAndChangesNothing) {
  unsigned char const lEventData[] = {5, 6};
  VQCScopeData lGood(event(2, 4), lEventData, 2, 1000, name(1), name(2));
  VQCPointer<VQCBuffer> lBytes = encoded(lGood);
  std::vector<unsigned char> lImage(static_cast<unsigned char const*>(*lBytes),
                                    static_cast<unsigned char const*>(*lBytes) + lBytes->getLength());
  // u8 4, u8 2, octets (5 + 2), u8 names flag at offset 11, then the names.
  ASSERT_EQ(2 + 2 + 7 + 2 + 13 + 13u, lImage.size());
  std::vector<std::vector<unsigned char> > lBad;
  // Cuts run from 0 to 38 of the 39 bytes; the whole image is left out because it is valid.
  for (std::size_t lCut = 0; lCut < lImage.size(); ++lCut) {
    lBad.push_back(std::vector<unsigned char>(lImage.begin(), lImage.begin() + lCut));
  }
  std::vector<unsigned char> lFlag = lImage;
  // Offset 11 is the flag's tag and 12 its value, which must be 0 or 1.
  lFlag[12] = 2;
  lBad.push_back(lFlag);
  std::vector<unsigned char> lShortName = lImage;
  // The name's tag is at 13 and its big-endian length at 14 to 17, so this changes the length from
  // 8 to 7.
  lShortName[17] = 7;  // port name octets of 7 bytes
  lBad.push_back(lShortName);
  std::vector<unsigned char> lWrongTag = lImage;
  lWrongTag[0] = 0x06;
  lBad.push_back(lWrongTag);
  for (std::vector<unsigned char> const& lrImage : lBad) {
    // The target differs from the good image in category, data size and names, so a decode that
    // stored fields before failing would be noticed.
    VQCScopeData lTarget(event(9, 9), lEventData, 1, 0);
    VQCEncodableInStream lIn(bytes(lrImage));
    EXPECT_THROW(lTarget.decode(lIn), VQCException) << lrImage.size();
    EXPECT_EQ(9, lTarget.getCategory());
    EXPECT_EQ(1u, lTarget.eventDataSize());
    EXPECT_FALSE(lTarget.hasNames());
  }
}
