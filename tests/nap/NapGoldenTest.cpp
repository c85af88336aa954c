// Golden messages: every request and response type built through the
// message layer gives exactly the bytes written down in docs/wire-formats.md
// (and kept as tests/fixtures/nap/*.bin, the fuzzer's seeds).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "NapTestSupport.h"
#include "NapUnitHeader.h"

using namespace naptest;

namespace {

// Holds a table of 16 messages as hex and compares the protocol code with it in both directions.
// The fixture's built() turns a table name into a message, through the request helpers, the
// response creators or the raw unit header, and the first test compares the result with the table
// and with the fixture file. The later tests start from the table's hex instead: they read type
// bytes and unit headers straight from it, or decode it to typed elements. Some tests pick rows by
// index, so the order of the table matters.
struct Golden {
  // Serves twice: built() selects its branch by this name, and the fixture file is this name plus
  // ".bin".
  char const* mName;
  // Lowercase, two digits per byte, because it is compared as text with what toHex and encodeHex
  // return.
  char const* mHex;
  unsigned char mRequestType;
  // 0 in the rows that are requests; the byte at offset 10 is present in them too.
  unsigned char mResponseType;
};

// The hex of docs/wire-formats.md: sender 10.1.2.3 (Collector) or 10.1.2.4
// (sensor), request number 7.
Golden const gcGolden[] = {
    {"req_handshake_v1",
     "0c000000060201020102000600000007060a0102030a000000790c000000080201060a0102040900000007322e332e302e350009000000"
     "09636f6c6c6563746f7200060a0102030201090000000178000c0000001f020102010201020102010202020202030201020402020205"
     "0201020602010207020102110201021202010213020102140201021502010216020102170202",
     1, 0},
    {"req_setlatency_v1",
     "0c000000060201020202000600000007060a0102030a000000180c000000050201060a010204020206000000000600000001", 2, 0},
    {"req_setlatency_v2",
     "0c000000060201020202000600000007060a0102030a0000001f0c000000070202060a01020402020600000e100202060000000a0600"
     "000005",
     2, 0},
    {"req_setscope_v1", "0c000000060201020302000600000007060a0102030a0000000c0c000000020201060a010204", 3, 0},
    {"req_getdata_v1", "0c000000060201020402000600000007060a0102030a0000000e0c000000030201060a0102040202", 4, 0},
    {"req_getdata_v2",
     "0c000000060201020402000600000007060a0102030a000000240c000000080202060a01020402010202060000006406000000c80600"
     "00012c0600000190",
     4, 0},
    {"req_setperiod_v1", "0c000000060201020502000600000007060a0102030a000000110c000000030201060a010204060000003c", 5,
     0},
    {"req_pause_v1", "0c000000060201020602000600000007060a0102030a0000000c0c000000020201060a010204", 6, 0},
    {"req_resume_v1", "0c000000060201020702000600000007060a0102030a0000000c0c000000020201060a010204", 7, 0},
    {"resp_handshake",
     "0c000000060201020102110600000007060a0102040a000000790c0000000702010900000007322e332e302e3500090000000a73656e"
     "736f72686f737400060a010204020109000000056c696e7578000c0000001f0201020102010201020102020202020302010204020202"
     "050201020602010207020102110201021202010213020102140201021502010216020102170202",
     1, 17},
    {"resp_success", "0c000000060201020202120600000007060a0102040a000000070c000000010201", 2, 18},
    {"resp_failure",
     "0c000000060201020402130600000007060a0102040a000000520c000000030201060000000c09000000404661696c757265203a2066"
     "6f7220274765744461746127204e756d626572202320372c2044657461696c733a20556e737570706f72746564205265717565737400",
     4, 19},
    {"resp_notavailable", "0c000000060201020402140600000000060a0102040a000000070c000000010201", 4, 20},
    {"resp_outofsequence", "0c000000060201020402160600000007060a0102040a000000070c000000010201", 4, 22},
    {"resp_capturedata", "0c000000060201020402170600000007060a0102040a000000078c000000010202", 4, 23},
    {"resp_endofdata", "0c000000060201020402180600000007060a0102040a000000078c000000010201", 4, 24},
};

// Reads a fixture file whole and returns it in the same hex form as the table. A file that cannot
// be opened gives zero bytes rather than an error here, so it shows up as a mismatch in the
// calling test.
std::string sFixtureHex(std::string const& acrName) {
  // Binary mode keeps the bytes as stored on platforms that would otherwise translate line ends.
  std::ifstream lFile(std::string(QUV_NAP_FIXTURES) + "/" + acrName + ".bin", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string lBytes((std::istreambuf_iterator<char>(lFile)), std::istreambuf_iterator<char>());
  VQCBuffer lBuffer(reinterpret_cast<unsigned char const*>(lBytes.data()), static_cast<unsigned int>(lBytes.size()));
  return toHex(lBuffer);
}

class NapGolden : public ::testing::Test {
 protected:
  SensorLayer mLayer;
  // The sender in every request; it stands in the message header, as 060a010203.
  VQCPointer<VQCIpAddress> mCollector = address("10.1.2.3");
  // The recipient in requests, where it is part of the typed body (060a010204), and the sender in
  // responses, where it moves to the header.
  VQCPointer<VQCIpAddress> mSensor = address("10.1.2.4");

  // A request built the way the text commands build one: the typed element
  // encoded on its own stream, the message made from that stream.
  std::string request(VQCPointer<VQCNapRequestType> const& acrElement) {
    VQCNapOutStream lTyped(1024);
    acrElement->encode(lTyped);
    // The typed element is already bytes at this point, so its type is handed over separately for
    // the message header.
    return encodeHex(mLayer.handler()->createRequest(lTyped, 7, mCollector, mSensor, acrElement->getType()));
  }

  // Maps a table name to freshly built bytes. Request branches return at once; most response
  // branches only fill lResponse, which the last line encodes. A new row in the table needs a
  // branch here, since a name that matches none would reach that last line with lResponse never
  // filled.
  std::string built(std::string const& acrName) {
    VQCPointer<VQCNapResponseMessage> lResponse;
    VQCNapUtil& lrUtil = mLayer.nap();
    auto const& lrHelper = mLayer.responses();
    auto const& lrHandler = mLayer.handler();
    VQCPointer<VQCNapCapability> lCapability(new (std::nothrow) VQCNapCapability(true));
    if (acrName == "req_handshake_v1")
      return request(mLayer.requests(1)->createHandshakeReq(VQCPointer<VQCVersion>(new VQCVersion(2, 3, 0, 5)),
                                                            "collector", mCollector, VQOS_Linux, "x", lCapability));
    // The three-argument form gives the search value 2, base 0 and step 1, which end the golden
    // bytes as 0202, 0600000000 and 0600000001.
    if (acrName == "req_setlatency_v1") return request(mLayer.requests(1)->createSetLatencyParamsReq(2, 0, 1));
    if (acrName == "req_setlatency_v2")
      return request(mLayer.requests(2)->createSetLatencyParamsReq(VQLF_AtOnce, 3600, 2, 10, 5));
    if (acrName == "req_setscope_v1") return request(mLayer.requests(1)->createSetScopeParamsReq());
    // The version 1 form drops the merge flag and the four times: after the recipient its body has
    // just 0202, the flags. Passing 1 to 4 shows that they leave no trace.
    if (acrName == "req_getdata_v1")
      return request(mLayer.requests(1)->createGetDataReq(VQGDF_Immediate, VQGDMF_Merge, 1, 2, 3, 4));
    // Here all values are written: 0201 and 0202 for the two flags, then 100, 200, 300 and 400 as
    // 64, c8, 12c and 190 in hex.
    if (acrName == "req_getdata_v2")
      return request(mLayer.requests(2)->createGetDataReq(VQGDF_Regular, VQGDMF_Merge, 100, 200, 300, 400));
    if (acrName == "req_setperiod_v1") return request(mLayer.requests(1)->createSetCollectionPeriodReq(60));
    if (acrName == "req_pause_v1") return request(mLayer.requests(1)->createPauseReportingReq());
    if (acrName == "req_resume_v1") return request(mLayer.requests(1)->createResumeReportingReq());
    if (acrName == "resp_handshake")
      lrUtil._CreateHandshakeResponse_(VQRT_Handshake, 7, mSensor, VQCPointer<VQCVersion>(new VQCVersion(2, 3, 0, 5)),
                                       "sensorhost", mSensor, VQOS_Linux, "linux", lCapability, lResponse, lrHelper,
                                       lrHandler);
    if (acrName == "resp_success") lrUtil._CreateSuccessResponse_(VQRT_SetLatencyParams, 7, mSensor, lResponse, lrHelper, lrHandler);
    if (acrName == "resp_failure")
      lrUtil._CreateFailedResponse_(12, "Failure : for 'GetData' Number # 7, Details: Unsupported Request", VQRT_GetData,
                                    7, mSensor, lResponse, lrHelper, lrHandler);
    // Request number 0 here, unlike the 7 of the other rows, matching the 0600000000 in the table.
    if (acrName == "resp_notavailable")
      lrUtil._CreateNotAvailableResponse_(VQRT_GetData, 0, mSensor, lResponse, lrHelper, lrHandler);
    if (acrName == "resp_outofsequence")
      lrUtil._CreateOutOfSequenceResponse_(VQRT_GetData, 7, mSensor, lResponse, lrHelper, lrHandler);
    if (acrName == "resp_endofdata") lrUtil._CreateEndOfDataResponse_(VQRT_GetData, 7, mSensor, lResponse, lrHelper, lrHandler);
    if (acrName == "resp_capturedata") {
      // Captured data is written by the captured-data stream through the
      // unit header; an empty unit of captured-data version 2.
      VQSNapUnitHeader lHeader;
      lHeader.mMessageVersion = 1;
      lHeader.mRequestType = VQRT_GetData;
      lHeader.mResponseType = VQRST_CapturedData;
      lHeader.mRequestNumber = 7;
      lHeader.mSender = mSensor->getNumberForm();
      // The body is seven bytes, offsets 26 to 32: one for the tag, four for the element count,
      // two for the version element. It must agree with the body fields set below.
      lHeader.mOctetCount = 7;
      lHeader.mBodyTag = gcNapCapturedDataTag;
      lHeader.mBodyElementCount = 1;
      lHeader.mBodyVersion = 2;
      // Exactly one header long, 33 bytes, because an empty unit ends where its header ends.
      unsigned char lBytes[gcNapUnitHeaderSize];
      VQNapWriteUnitHeader(lBytes, lHeader);
      return toHex(VQCBuffer(lBytes, sizeof lBytes));
    }
    return encodeHex(lResponse);
  }
};

// Checks each row against both the builder and the stored file, so a change of format must be made
// in code, table and fixture together.
TEST_F(NapGolden, EveryTypeEncodesToItsGoldenBytes) {
  for (Golden const& lcrGolden : gcGolden) {
    SCOPED_TRACE(lcrGolden.mName);
    EXPECT_EQ(lcrGolden.mHex, built(lcrGolden.mName));
    EXPECT_EQ(lcrGolden.mHex, sFixtureHex(lcrGolden.mName)) << "fixture file differs";
  }
}

TEST_F(NapGolden, TypeBytesSitAtSixEightAndTen) {
  for (Golden const& lcrGolden : gcGolden) {
    SCOPED_TRACE(lcrGolden.mName);
    VQCPointer<VQCBuffer> lBytes = fromHex(lcrGolden.mHex);
    // Offset 6 is the value of the first element, the message version. The structure's tag and
    // count take offsets 0 to 4, and each one-byte element is a 02 tag followed by its value,
    // which puts the next two values at 8 and 10.
    EXPECT_EQ(1, lBytes->byte(6));
    EXPECT_EQ(lcrGolden.mRequestType, lBytes->byte(8));
    EXPECT_EQ(lcrGolden.mResponseType, lBytes->byte(10));
    VQCNapHacker lHacker;
    // Must agree with the fixed offsets: the hacker takes the buffer itself, not a decoded
    // message.
    EXPECT_EQ(lcrGolden.mRequestType, lHacker.getRequestType(lBytes));
    EXPECT_EQ(lcrGolden.mResponseType, lHacker.getResponseType(lBytes));
  }
}

TEST_F(NapGolden, EveryMessageStartsWithTheUnitHeader) {
  for (Golden const& lcrGolden : gcGolden) {
    SCOPED_TRACE(lcrGolden.mName);
    VQCPointer<VQCBuffer> lBytes = fromHex(lcrGolden.mHex);
    VQSNapUnitHeader lHeader;
    VQNapReadUnitHeader(static_cast<unsigned char const*>(*lBytes), lBytes->getLength(), lHeader);
    EXPECT_EQ(lcrGolden.mRequestType, lHeader.mRequestType);
    EXPECT_EQ(lcrGolden.mResponseType, lHeader.mResponseType);
    // The count covers the body alone. For req_setscope_v1 the message is 38 bytes, and 38 - 26 =
    // 12, the 0c at offset 25.
    EXPECT_EQ(lBytes->getLength() - gcNapBodyOffset, lHeader.mOctetCount);
    // Writing the header read gives back the first 33 bytes.
    unsigned char lWritten[gcNapUnitHeaderSize];
    VQNapWriteUnitHeader(lWritten, lHeader);
    // Two hex digits per byte, so 66 characters are compared. This holds for ordinary messages
    // too, as each body opens with a tag, a count and a version element.
    EXPECT_EQ(std::string(lcrGolden.mHex).substr(0, 2 * gcNapUnitHeaderSize), toHex(VQCBuffer(lWritten, sizeof lWritten)));
  }
}

TEST_F(NapGolden, CapturedDataAndEndOfDataCarryTheCapturedDataHeader) {
  // Offsets 26 to 32: structure 0x8c, its count, the u8 version element.
  VQCPointer<VQCBuffer> lEnd = fromHex(gcGolden[15].mHex);
  // Rows 14 and 15 are resp_capturedata and resp_endofdata; a row inserted before them shifts
  // these indexes.
  VQCPointer<VQCBuffer> lData = fromHex(gcGolden[14].mHex);
  for (VQCPointer<VQCBuffer> const& lcrUnit : {lEnd, lData}) {
    EXPECT_EQ(gcNapUnitHeaderSize, lcrUnit->getLength());
    EXPECT_EQ(0x8c, lcrUnit->byte(26));
    // This is the tag of a one-byte element, not a version; the version follows at offset 32.
    EXPECT_EQ(2, lcrUnit->byte(31));
    // Offset 21 holds the 0a tag of the body, so its four-byte length starts at 22.
    EXPECT_EQ(7u, VQCElementDecoder::loadUInt32(static_cast<unsigned char const*>(*lcrUnit) + 22));
  }
  EXPECT_EQ(24, lEnd->byte(10));
  EXPECT_EQ(23, lData->byte(10));
  EXPECT_EQ(2, lData->byte(32));
}

TEST_F(NapGolden, GoldenRequestsDecodeToTheirElements) {
  // Row 5 is req_getdata_v2, the form that carries both flags and all four times.
  VQCPointer<VQCNapRequestMessage> lRequest = mLayer.decodeRequest(fromHex(gcGolden[5].mHex));
  RequestElements e = mLayer.elements(lRequest);
  EXPECT_EQ(VQRT_GetData, e.mType);
  EXPECT_EQ(7u, e.mNumber);
  EXPECT_EQ(2u, e.mVersion);
  EXPECT_STREQ("10.1.2.3", e.mSender->getStringForm());
  EXPECT_STREQ("10.1.2.4", e.mRecipient->getStringForm());
  VQCPointer<VQCCspGetDataReq> lGetData(e.mElement);
  VQEGetDataFlags lFlags;
  VQEGetDataMergeFlags lMerge;
  unsigned int lS1, lE1, lS2, lE2;
  // The helper must be the one for the version found in the message, here 2.
  mLayer.csp()._GetGetDataParams_(lFlags, lMerge, lS1, lE1, lS2, lE2, lGetData, mLayer.requests(2));
  EXPECT_EQ(VQGDF_Regular, lFlags);
  EXPECT_EQ(VQGDMF_Merge, lMerge);
  EXPECT_EQ(100u, lS1);
  EXPECT_EQ(200u, lE1);
  EXPECT_EQ(300u, lS2);
  EXPECT_EQ(400u, lE2);
}

TEST_F(NapGolden, GoldenFailureResponseParsesToCodeAndText) {
  // Row 11 is resp_failure, whose body holds the code as 060000000c and then a text of 0x40 = 64
  // characters with a closing zero byte.
  VQCPointer<VQCNapResponseMessage> lResponse = mLayer.decodeResponse(fromHex(gcGolden[11].mHex));
  EXPECT_EQ(VQRST_Failure, mLayer.nap()._GetResponseType_(lResponse, mLayer.handler()));
  unsigned int lCode = 0;
  VQCString lText;
  mLayer.nap()._GetFailureElements_(lCode, lText, lResponse, mLayer.handler(), *mLayer.mManager);
  EXPECT_EQ(12u, lCode);
  EXPECT_STREQ("Failure : for 'GetData' Number # 7, Details: Unsupported Request", lText.get());
}

}  // namespace
