// Round trips: what one end builds, the other end decodes to the same
// elements, and a decoded message encodes back to the bytes it came from.
#include <gtest/gtest.h>

#include <string>

#include "NapTestSupport.h"

using namespace naptest;

namespace {

// Sends elements through a full encode and decode and compares what comes out with what went in.
// Requests go through roundTrip(), which also checks the message header, the addresses and that
// re-encoding gives the same bytes, then returns the decoded element so that each test can check
// its own fields. Responses are created into an output pointer, passed through reparse() and read
// with the getters. Helpers are picked by request version, because the version 1 forms of some
// requests carry fewer values than version 2, and the same version must be used to build and to
// read.
class NapRoundTrip : public ::testing::Test {
 protected:
  SensorLayer mLayer;
  // Addresses with no byte order symmetry and different from each other, so swapped bytes or
  // swapped roles would fail the comparisons.
  VQCPointer<VQCIpAddress> mCollector = address("192.168.10.20");
  VQCPointer<VQCIpAddress> mSensor = address("172.16.0.5");

  // Encodes the element as a request, decodes it as the worker does, checks
  // that the decoded message encodes to the same bytes, and returns the
  // decoded typed element.
  VQCPointer<VQCNapRequestType> roundTrip(VQCPointer<VQCNapRequestType> const& acrElement, unsigned int acNumber = 42) {
    VQCPointer<VQCBuffer> lBytes =
        mLayer.csp()._EncodeRequest_(acrElement, acNumber, mCollector, mSensor, mLayer.handler());
    VQCPointer<VQCNapRequestMessage> lRequest = mLayer.decodeRequest(lBytes);
    // Extracts the typed element and the header values from the decoded message; the checks below
    // compare them with the inputs, not with a second decoding.
    RequestElements e = mLayer.elements(lRequest);
    EXPECT_EQ(acrElement->getType(), e.mType);
    EXPECT_EQ(acNumber, e.mNumber);
    EXPECT_EQ(acrElement->getRequestVersion(), e.mVersion);
    EXPECT_EQ(*mCollector, *e.mSender);
    EXPECT_EQ(*mSensor, *e.mRecipient);
    EXPECT_EQ(e.mType, mLayer.nap()._GetRequestType_(lRequest, mLayer.handler()));
    VQCPointer<VQCIpAddress> lAddress;
    // The same pointer is filled twice, first with the sender, then with the recipient. As the two
    // addresses differ, the second check fails if the call leaves the old value.
    mLayer.nap()._GetRequestSender_(lAddress, lRequest, mLayer.handler());
    EXPECT_EQ(*mCollector, *lAddress);
    mLayer.nap()._GetRequestRecipient_(lAddress, lRequest, mLayer.handler());
    EXPECT_EQ(*mSensor, *lAddress);
    // Encodes the message after its elements were read, so reading them must not alter what it
    // encodes to.
    EXPECT_EQ(toHex(*lBytes), encodeHex(lRequest));
    return e.mElement;
  }

  // Goes through hex text, so the parsed response shares no object with the one it was made from
  // and can only know what was in the bytes.
  VQCPointer<VQCNapResponseMessage> reparse(VQCPointer<VQCNapResponseMessage> const& acrResponse) {
    return mLayer.decodeResponse(fromHex(encodeHex(acrResponse)));
  }
};

TEST_F(NapRoundTrip, HandshakeRequestKeepsIdentityAndCapability) {
  VQCPointer<VQCNapCapability> lCapability(new (std::nothrow) VQCNapCapability(false));
  // Three different numbers, so that a mix-up of fragment, request and response message versions
  // would show; the third is read back below as 5.
  lCapability->setMessageVersions(3, 4, 5);
  lCapability->updateResponseTypeVersion(23, 1);
  lCapability->updateResponseTypeVersion(4, 7);
  VQCPointer<VQCNapRequestType> lElement = roundTrip(mLayer.requests(2)->createHandshakeReq(
      VQCPointer<VQCVersion>(new (std::nothrow) VQCVersion(10, 0, 255, 65536)), "collector.example.com", mCollector,
      VQOS_Solaris, "", lCapability));
  VQCPointer<VQCNapHandshakeReq> lHandshake(lElement);
  VQCPointer<VQCVersion> lVersion;
  VQCString lHost, lVariant;
  VQCPointer<VQCIpAddress> lIp;
  VQEOperatingSystem lOs = VQOS_Unknown;
  VQCPointer<VQCNapCapability> lReceived;
  mLayer.csp()._GetHandshakeElements_(lVersion, lHost, lIp, lOs, lVariant, lReceived, lHandshake, mLayer.requests(2));
  EXPECT_STREQ("10.0.255.65536", lVersion->getVersion().get());
  EXPECT_STREQ("collector.example.com", lHost.get());
  EXPECT_EQ(*mCollector, *lIp);
  EXPECT_EQ(VQOS_Solaris, lOs);
  // An empty variant is a legal value and must arrive as empty, without disturbing the capability
  // that follows it.
  EXPECT_TRUE(lVariant.isEmpty());
  EXPECT_TRUE(*lCapability == *lReceived);
  EXPECT_EQ(5, lReceived->getResponseMessageVersion());
  // Type 4 is VQRT_GetData, so this is the second update made above.
  EXPECT_EQ(7, lReceived->getRequestTypeVersion(VQRT_GetData));
}

TEST_F(NapRoundTrip, LatencyParamsInBothForms) {
  struct Case {
    unsigned int mVersion;
    VQELatencyFlags mFlags;
    unsigned int mPeriod;
    // Kept apart from the input because version 1 does not return what it was given: flags "at
    // boundary" and period 900 go in, "at once" and 0 come out.
    VQELatencyFlags mExpectedFlags;
    unsigned int mExpectedPeriod;
  };
  // Version 1 carries the histogram only and reads as "at once", period 0.
  Case const lcCases[] = {{1, VQLF_AtBoundary, 900, VQLF_AtOnce, 0}, {2, VQLF_AtBoundary, 900, VQLF_AtBoundary, 900}};
  for (Case const& lcrCase : lcCases) {
    SCOPED_TRACE(lcrCase.mVersion);
    VQCPointer<VQCCspSetLatencyParamsReq> lLatency(roundTrip(
        mLayer.requests(lcrCase.mVersion)->createSetLatencyParamsReq(lcrCase.mFlags, lcrCase.mPeriod, 1, 0xFFFFFFFF, 77)));
    VQELatencyFlags lFlags = VQLF_None;
    // Starts at 1 because version 1 must deliver 0; a getter that left the period alone would be
    // caught.
    unsigned int lPeriod = 1, lBase = 0, lStep = 0;
    unsigned char lSearch = 0;
    mLayer.csp()._GetLatencyParams_(lFlags, lPeriod, lSearch, lBase, lStep, lLatency, mLayer.requests(lcrCase.mVersion));
    EXPECT_EQ(lcrCase.mExpectedFlags, lFlags);
    EXPECT_EQ(lcrCase.mExpectedPeriod, lPeriod);
    EXPECT_EQ(1, lSearch);
    EXPECT_EQ(0xFFFFFFFFu, lBase);
    EXPECT_EQ(77u, lStep);
    // Cleared again so that the shorter overload has to deliver the three values itself and cannot
    // pass on leftovers of the first call.
    lSearch = 0;
    lBase = lStep = 0;
    mLayer.csp()._GetLatencyParams_(lSearch, lBase, lStep, lLatency, mLayer.requests(lcrCase.mVersion));
    EXPECT_EQ(1, lSearch);
    EXPECT_EQ(0xFFFFFFFFu, lBase);
    EXPECT_EQ(77u, lStep);
  }
}

TEST_F(NapRoundTrip, GetDataInBothForms) {
  // The start of the second window is close to the 32-bit maximum, to show that large unsigned
  // times survive.
  VQCPointer<VQCCspGetDataReq> lFull(
      roundTrip(mLayer.requests(2)->createGetDataReq(VQGDF_Immediate, VQGDMF_None, 1, 2, 0xFFFFFFFE, 4)));
  EXPECT_EQ(VQGDF_Immediate, lFull->getFlags());
  EXPECT_EQ(VQGDMF_None, lFull->getMergeFlags());
  EXPECT_EQ(0xFFFFFFFEu, lFull->getS2());
  EXPECT_EQ(4u, lFull->getE2());
  // The short form has no windows: every record, whatever its time.
  VQCPointer<VQCCspGetDataReq> lShort(
      roundTrip(mLayer.requests(1)->createGetDataReq(VQGDF_Regular, VQGDMF_Merge, 1, 2, 3, 4)));
  EXPECT_EQ(VQGDF_Regular, lShort->getFlags());
  // Merge was asked for, but the short form has no place for it and the decoded element reports
  // All.
  EXPECT_EQ(VQGDMF_All, lShort->getMergeFlags());
  // Had the windows been carried, the sum would be 1 + 2 + 3 + 4 = 10.
  EXPECT_EQ(0u, lShort->getS1() + lShort->getE1() + lShort->getS2() + lShort->getE2());
}

TEST_F(NapRoundTrip, RequestsWithoutParametersAndThePeriod) {
  // These requests have no values of their own, so the checks inside roundTrip() do most of the
  // work. Helper versions 1 and 2 are both used.
  EXPECT_EQ(VQRT_SetScopeParams, roundTrip(mLayer.requests(1)->createSetScopeParamsReq())->getType());
  EXPECT_EQ(VQRT_PauseReporting, roundTrip(mLayer.requests(1)->createPauseReportingReq())->getType());
  EXPECT_EQ(VQRT_ResumeReporting, roundTrip(mLayer.requests(2)->createResumeReportingReq())->getType());
  VQCPointer<VQCCspSetCollectionPeriodReq> lPeriod(roundTrip(mLayer.requests(1)->createSetCollectionPeriodReq(65535)));
  unsigned int lSeconds = 0;
  mLayer.csp()._GetCollectionPeriod_(lSeconds, lPeriod, mLayer.requests(1));
  EXPECT_EQ(65535u, lSeconds);
  // The class of the typed element follows the type.
  EXPECT_NE(nullptr, dynamic_cast<VQCCspPauseReportingReq*>(roundTrip(mLayer.requests(1)->createPauseReportingReq()).get()));
}

TEST_F(NapRoundTrip, GetDataFlagsSetAfterDecodingGoIntoTheNextEncoding) {
  // An immediate GetData is served later as a regular one: the sensor sets
  // the flags and queues the request again as bytes.
  VQCPointer<VQCBuffer> lBytes = mLayer.csp()._EncodeRequest_(
      mLayer.requests(2)->createGetDataReq(VQGDF_Immediate, VQGDMF_Merge, 10, 20, 30, 40), 99, mCollector, mSensor,
      mLayer.handler());
  VQCPointer<VQCNapRequestMessage> lRequest = mLayer.decodeRequest(lBytes);
  RequestElements e = mLayer.elements(lRequest);
  VQCPointer<VQCCspGetDataReq> lGetData(e.mElement);
  // Changes the decoded element in place. lRequest is not told about it, yet its encoding below
  // must contain the new flags, so the message and e.mElement have to refer to the same object.
  mLayer.csp()._SetGetDataParams_(VQGDF_Regular, lGetData, mLayer.requests(e.mVersion));

  VQCNapOutStream lStream(1024);
  lRequest->encode(lStream);
  // Decoded from scratch, so the values checked next come from the new bytes and not from the
  // changed element.
  VQCPointer<VQCNapRequestMessage> lAgain = mLayer.decodeRequest(lStream.getBuffer());
  RequestElements lAgainElements = mLayer.elements(lAgain);
  VQCPointer<VQCCspGetDataReq> lRegular(lAgainElements.mElement);
  EXPECT_EQ(VQGDF_Regular, lRegular->getFlags());
  EXPECT_EQ(VQGDMF_Merge, lRegular->getMergeFlags());
  EXPECT_EQ(40u, lRegular->getE2());
  EXPECT_EQ(99u, lAgainElements.mNumber);
  EXPECT_EQ(*mCollector, *lAgainElements.mSender);
  // Only the flags byte changed.
  std::string lBefore = toHex(*lBytes), lAfter = toHex(*lStream.getBuffer());
  // Must stop the test on failure, because the loop below uses the length of one string to index
  // both.
  ASSERT_EQ(lBefore.size(), lAfter.size());
  unsigned int lDifferent = 0;
  for (size_t i = 0; i < lBefore.size(); ++i) lDifferent += lBefore[i] != lAfter[i];
  // Counts hex digits, not bytes. Immediate is 02 and Regular is 01, so a single digit changes;
  // values that differ in both digits would count as 2.
  EXPECT_EQ(1u, lDifferent);
}

TEST_F(NapRoundTrip, HandshakeResponseReadsBackOnTheCollectorSide) {
  VQCPointer<VQCNapCapability> lCapability(new (std::nothrow) VQCNapCapability(true));
  // Moves type 23 off its default of 2, so the 1 read back below must have come from the message
  // and not from a default table.
  lCapability->updateResponseTypeVersion(23, 1);
  VQCPointer<VQCNapResponseMessage> lResponse;
  mLayer.nap()._CreateHandshakeResponse_(VQRT_Handshake, 5, mSensor,
                                         VQCPointer<VQCVersion>(new (std::nothrow) VQCVersion(2, 3, 0, 5)), "host-a",
                                         mSensor, VQOS_Linux, "Debian", lCapability, lResponse, mLayer.responses(),
                                         mLayer.handler());
  // From here on the test uses the parsed response, as a collector would, and not the one that was
  // created.
  VQCPointer<VQCNapResponseMessage> lParsed = reparse(lResponse);
  EXPECT_EQ(VQRST_Handshake, lParsed->getResponseType());
  EXPECT_EQ(5u, lParsed->getRequestNumber());
  VQCPointer<VQCVersion> lVersion;
  VQCString lHost, lVariant;
  VQCPointer<VQCIpAddress> lIp;
  VQEOperatingSystem lOs = VQOS_Unknown;
  VQCPointer<VQCNapCapability> lReceived;
  // Takes the manager but no handler or helper, so the caller need not know the response's
  // version.
  mLayer.csp()._GetHandshakeResponseElements_(lVersion, lHost, lIp, lOs, lVariant, lReceived, lParsed,
                                              *mLayer.mManager);
  EXPECT_STREQ("2.3.0.5", lVersion->getVersion().get());
  EXPECT_STREQ("host-a", lHost.get());
  EXPECT_STREQ("Debian", lVariant.get());
  EXPECT_EQ(VQOS_Linux, lOs);
  EXPECT_EQ(*mSensor, *lIp);
  EXPECT_EQ(1, lReceived->getResponseTypeVersion(VQRST_CapturedData));
  VQCPointer<VQCNapCapability> lViaNap;
  mLayer.nap()._GetHandshakeResponseElements_(lVersion, lHost, lIp, lOs, lVariant, lViaNap, lParsed, mLayer.handler(),
                                              *mLayer.mManager);
  // The message-layer getter reads the same response again; both ways must yield equal
  // capabilities, and reading twice must be possible.
  EXPECT_TRUE(*lReceived == *lViaNap);
}

TEST_F(NapRoundTrip, FailureTextsEmptyAndOverlong) {
  struct Case {
    std::string mText;
    std::string mExpected;
  };
  // Longer than a failure text may be: only the first 1023 of the 1500 characters arrive. The cut
  // is silent, and code and request type still come through intact.
  std::string lLong(1500, 'x');
  Case const lcCases[] = {{"", ""}, {"Details: ", "Details: "}, {lLong, lLong.substr(0, 1023)}};
  for (Case const& lcrCase : lcCases) {
    VQCPointer<VQCNapResponseMessage> lResponse;
    mLayer.nap()._CreateFailedResponse_(11, lcrCase.mText.c_str(), VQRT_PauseReporting, 3, mSensor, lResponse,
                                        mLayer.responses(), mLayer.handler());
    VQCPointer<VQCNapResponseMessage> lParsed = reparse(lResponse);
    unsigned int lCode = 0;
    // Starts non-empty so that the case with an empty text shows the getter replaces the old
    // content.
    VQCString lText("old");
    mLayer.nap()._GetFailureElements_(lCode, lText, lParsed, mLayer.handler(), *mLayer.mManager);
    EXPECT_EQ(11u, lCode);
    // Building a std::string needs a non-null pointer, so an empty text must still give a valid C
    // string.
    EXPECT_EQ(lcrCase.mExpected, std::string(lText.get()));
    // A response repeats the type of the request it answers, next to its own response type.
    EXPECT_EQ(VQRT_PauseReporting, lParsed->getRequestType());
  }
}

TEST_F(NapRoundTrip, ResponsesWithoutElementsKeepTypeNumberAndSender) {
  using Builder = void (VQCNapUtil::*)(unsigned char, unsigned int, VQCPointer<VQCIpAddress> const&,
                                       VQCPointer<VQCNapResponseMessage>&, VQCPointer<VQCNapResponseHelper> const&,
                                       VQCPointer<VQCNapMessageHandler> const&) const;
  struct Case {
    // The four creators share one signature, so a member pointer lets a single loop run them all.
    Builder mBuild;
    unsigned char mResponseType;
    unsigned char mBodyTag;
  };
  // End of data alone has body tag 0x8c, the tag that captured data uses as well; the other three
  // have the ordinary structure tag 0x0c.
  Case const lcCases[] = {{&VQCNapUtil::_CreateSuccessResponse_, 18, 0x0c},
                          {&VQCNapUtil::_CreateNotAvailableResponse_, 20, 0x0c},
                          {&VQCNapUtil::_CreateOutOfSequenceResponse_, 22, 0x0c},
                          {&VQCNapUtil::_CreateEndOfDataResponse_, 24, 0x8c}};
  for (Case const& lcrCase : lcCases) {
    SCOPED_TRACE(static_cast<int>(lcrCase.mResponseType));
    VQCPointer<VQCNapResponseMessage> lResponse;
    (mLayer.nap().*lcrCase.mBuild)(VQRT_GetData, 0xFFFFFFFF, mSensor, lResponse, mLayer.responses(), mLayer.handler());
    VQCPointer<VQCNapResponseMessage> lParsed = reparse(lResponse);
    EXPECT_EQ(lcrCase.mResponseType, mLayer.nap()._GetResponseType_(lParsed, mLayer.handler()));
    EXPECT_EQ(VQRT_GetData, lParsed->getRequestType());
    // The largest number, with all four bytes set, so any narrowing on the way would show.
    EXPECT_EQ(0xFFFFFFFFu, lParsed->getRequestNumber());
    EXPECT_EQ(*mSensor, *lParsed->getSender());
    EXPECT_EQ(lcrCase.mBodyTag, lParsed->getBodyTag());
    EXPECT_EQ(1, lParsed->getBodyVersion());
    // Compares the encoding of the created response with that of the parsed one, which also covers
    // header fields not checked above.
    EXPECT_EQ(encodeHex(lResponse), encodeHex(lParsed));
    // Only a failure response has failure elements.
    unsigned int lCode = 0;
    VQCString lText;
    // The body of these responses holds nothing but its version, so asking for a code and text
    // must end in an exception instead of made-up values.
    EXPECT_THROW(mLayer.nap()._GetFailureElements_(lCode, lText, lParsed, mLayer.handler(), *mLayer.mManager),
                 VQCNapException);
  }
}

}  // namespace
