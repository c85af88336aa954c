// The designator walk and the standard fields stay within the returned bytes.
#include <gtest/gtest.h>

#include <vector>

#include "ScsiInquiry.h"
#include "System.h"

namespace {

// Feeds hand-built INQUIRY answers to VQCScsiInquiry without any device. The buffer helper sizes
// each buffer to exactly the bytes given, so the end of the data is where the test puts it. The
// designator tests pass one cursor from call to call, and the exception type tells an exhausted
// page from a malformed one. mSystem must stay declared before mInquiry, which is constructed with
// its address.
class ScsiInquiryTest : public ::testing::Test {
 protected:
  ScsiInquiryTest() : mInquiry(&mSystem) {}
  VQCPointer<VQCBuffer> buffer(std::vector<unsigned char> const& acrBytes) {
    VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCBuffer(static_cast<unsigned int>(acrBytes.size()), 0),
                                  VQPST_Individual, VQPAT_New);
    for (size_t lIndex = 0; lIndex < acrBytes.size(); ++lIndex) static_cast<unsigned char*>(*lBuffer)[lIndex] = acrBytes[lIndex];
    return lBuffer;
  }
  VQCSystemInterface mSystem;
  VQCScsiInquiry mInquiry;
};

TEST_F(ScsiInquiryTest, WalksTheDescriptorsAndStopsAtTheEndOfThePage) {
  VQCPointer<VQCBuffer> lPage = buffer({0, 0x83, 0, 20,
                                        0x02, 0x01, 0, 4, 'A', 'B', 0, 'C',        // T10, ASCII, stops at NUL
                                        0x01, 0x13, 0, 4, 0x60, 0x0a, 0xbc, 0x01});  // NAA of a target port
  unsigned int lCursor = 0;
  signed char lType = 0;
  signed char lPassOver = 0;
  VQCString lText;
  // The cursor starts at 0 and is advanced by the call, so the same variables serve for the next
  // descriptor.
  mInquiry.getNextDesignator(lPage, lCursor, lType, lPassOver, lText);
  EXPECT_EQ(1, lType);
  EXPECT_EQ(0, lPassOver);
  EXPECT_STREQ("AB", lText.get());
  mInquiry.getNextDesignator(lPage, lCursor, lType, lPassOver, lText);
  // The second byte 0x13 splits into association 1 and type 3. The nonzero association sets the
  // pass-over flag, while the type and text are still delivered.
  EXPECT_EQ(3, lType);
  EXPECT_NE(0, lPassOver);
  EXPECT_STREQ("600abc01", lText.get());
  // The 4-byte page header and two descriptors of 8 bytes each fill the 20-byte buffer, so a third
  // call has nothing left.
  EXPECT_THROW(mInquiry.getNextDesignator(lPage, lCursor, lType, lPassOver, lText), VQCNotFoundEx);
}

TEST_F(ScsiInquiryTest, ADescriptorRunningPastThePageIsMalformed) {
  VQCPointer<VQCBuffer> lPage = buffer({0, 0x83, 0, 6, 0x02, 0x01, 0, 200, 'A', 'B'});
  unsigned int lCursor = 0;
  signed char lType = 0;
  signed char lPassOver = 0;
  VQCString lText;
  // The descriptor claims 200 value bytes while only two follow its header, which is reported as
  // invalid rather than as the end of the page.
  EXPECT_THROW(mInquiry.getNextDesignator(lPage, lCursor, lType, lPassOver, lText), VQCInvalidEx);
  // A cursor past the page finds nothing rather than reading beyond it.
  lCursor = 1000;
  EXPECT_THROW(mInquiry.getNextDesignator(lPage, lCursor, lType, lPassOver, lText), VQCNotFoundEx);
}

TEST_F(ScsiInquiryTest, StandardFieldsComeOnlyFromTheReturnedBytes) {
  // Eight header bytes put the vendor at offset 8, the product at 16, the revision at 32 and the
  // vendor-specific bytes at 36. The data ends after 39 bytes, so the last field is just "SER".
  std::vector<unsigned char> lBytes(8, 0);
  for (char lChar : std::string("VENDOR  PRODUCT         REV1SER")) lBytes.push_back(static_cast<unsigned char>(lChar));
  VQCPointer<VQCBuffer> lData = buffer(lBytes);
  VQCString lText;
  mInquiry.getStdInqField(lData, VQSSIF_Vendor, lText);
  // The padding blanks are kept; this call does not trim the field.
  EXPECT_STREQ("VENDOR  ", lText.get());
  mInquiry.getStdInqField(lData, VQSSIF_Revision, lText);
  EXPECT_STREQ("REV1", lText.get());
  mInquiry.getStdInqField(lData, VQSSIF_VendorSpecific, lText);
  EXPECT_STREQ("SER", lText.get());
  EXPECT_THROW(mInquiry.getStdInqField(lData, 4, lText), VQCNotFoundEx);
  // The bytes stay in memory, but a length of 30 ends before the revision at offset 32, so the
  // field counts as not found.
  lData->setLength(30);
  EXPECT_THROW(mInquiry.getStdInqField(lData, VQSSIF_Revision, lText), VQCNotFoundEx);
}

}  // namespace
