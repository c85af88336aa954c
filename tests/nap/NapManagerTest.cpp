// The managers: handlers and helpers by version, the version of a message,
// and the names of the message types.
#include <gtest/gtest.h>

#include "NapTestSupport.h"

using namespace naptest;

namespace {

TEST(NapManager, VersionsToHandlersAndHelpersAsTheSensorRegistersThem) {
  SensorLayer lLayer;
  VQCCspManager& lrManager = *lLayer.mManager;
  struct Case {
    unsigned int mVersion;
    int mHandler;         // version of the handler found, -1 none
    int mResponseHelper;  // format version of the helper found, -1 none
    int mRequestHelper;
    int mCspResponseHelper;
  };
  Case const lcCases[] = {{0, -1, -1, -1, -1}, {1, 1, 1, 1, 1}, {2, -1, 1, 2, 1}, {3, -1, -1, -1, -1},
                          {0xFFFFFFFF, -1, -1, -1, -1}};
  // The helper of a version, or VQCNotFoundEx where none is expected (-1).
  auto lExpect = [](int acExpected, auto const& acrGet) {
    if (acExpected < 0) {
      EXPECT_THROW(acrGet(), VQCNotFoundEx);
    } else {
      EXPECT_EQ(acExpected, acrGet()->getVersion());
    }
  };
  for (Case const& c : lcCases) {
    SCOPED_TRACE(c.mVersion);
    lExpect(c.mHandler, [&]() { return lrManager.getMessageHandler(c.mVersion); });
    lExpect(c.mResponseHelper, [&]() { return lrManager.getResponseHelper(c.mVersion); });
    lExpect(c.mRequestHelper, [&]() { return lrManager.getRequestHelper(c.mVersion); });
    lExpect(c.mCspResponseHelper, [&]() { return lrManager.getCspResponseHelper(c.mVersion); });
  }

  // One response helper object serves versions 1 and 2.
  EXPECT_EQ(lrManager.getResponseHelper(1).get(), lrManager.getResponseHelper(2).get());
  try {
    lrManager.getMessageHandler(2);
    FAIL();
  } catch (VQCNotFoundEx const& e) {
    EXPECT_EQ(8u, e.getCode());
    EXPECT_STREQ("No element for the key exists in map", e.what());
  }
}

TEST(NapManager, RegisteringAVersionTwiceIsRefused) {
  VQCCspManager lManager;
  VQCPointer<VQCNapMessageHandler> lHandler(new (std::nothrow) VQCNapV1MessageHandler());
  lManager.addMessageHandler(1, lHandler);
  EXPECT_THROW(lManager.addMessageHandler(1, lHandler), VQCExistsEx);
  VQCPointer<VQCCspRequestHelper> lHelper(new (std::nothrow) VQCCspV1RequestHelper());
  lManager.addCspRequestHelper(1, lHelper);
  EXPECT_THROW(lManager.addCspRequestHelper(1, lHelper), VQCExistsEx);
  // The utilities and the hacker exist from construction.
  EXPECT_TRUE(lManager.getNapUtil() != nullptr);
  EXPECT_TRUE(lManager.getCspUtil() != nullptr);
  EXPECT_TRUE(lManager.getNapHacker() != nullptr);
}

TEST(NapManager, GetVersionReadsByteSixAndLeavesTheStreamAtItsStart) {
  SensorLayer lLayer;
  // A Handshake request of message-layer version 2: the version is read,
  // no version-2 handler exists (the sub-agent's "incompatible" case).
  VQCPointer<VQCBuffer> lBytes = fromHex("0c000000060202020102000600000007060a0102030a0000000c0c000000020201060a010204");
  VQCNapInStream lStream(lBytes);
  EXPECT_EQ(2u, lLayer.mManager->getVersion(lStream));
  EXPECT_EQ(0u, lStream.where());
  EXPECT_THROW(lLayer.mManager->getMessageHandler(2), VQCNotFoundEx);
  // The version-1 handler refuses it as not its own.
  EXPECT_THROW(lLayer.handler()->decodeRequest(lStream), VQCNapException);
}

TEST(NapManager, RequestVersionWithoutHelperIsABadMessageNotAMissingPart) {
  // Request version 3 inside a well-formed message: the sensor's worker must
  // see a message-layer exception (dropped request), not VQCNotFoundEx.
  SensorLayer lLayer;
  VQCPointer<VQCNapRequestMessage> lRequest = lLayer.decodeRequest(
      fromHex("0c000000060201020602000600000007060a0102030a0000000c0c000000020203060a010204"));
  EXPECT_THROW(lLayer.elements(lRequest), VQCNapException);
}

TEST(NapManager, UnknownRequestTypesDecodeToTheBaseElement) {
  SensorLayer lLayer;
  // Type 9 with two elements of its own: decoded, elements checked and dropped.
  VQCPointer<VQCNapRequestMessage> lRequest = lLayer.decodeRequest(fromHex(
      "0c000000060201020902000600000007060a0102030a000000130c000000040201060a01020402050600000001"));
  RequestElements e = lLayer.elements(lRequest);
  EXPECT_EQ(9, e.mType);
  EXPECT_EQ(9, e.mElement->getType());
  VQCNapRequestType& lrElement = *e.mElement;
  EXPECT_EQ(typeid(VQCNapRequestType), typeid(lrElement));
}

TEST(NapManager, MessageTypeNamesWithBoundsChecks) {
  EXPECT_EQ(25u, sizeof(gcNapMessageTypeStrings) / sizeof(gcNapMessageTypeStrings[0]));
  char const* const lcNames[] = {"Handshake",           "SetLatencyParams", "SetScopeParams", "GetData",
                                 "SetCollectionPeriod", "PauseReporting",   "ResumeReporting"};
  for (unsigned int lType = 1; lType <= 7; ++lType) EXPECT_STREQ(lcNames[lType - 1], NapMessageTypeString(lType));
  EXPECT_STREQ("FailureResponse", NapMessageTypeString(19));
  EXPECT_STREQ("EndOfDataResponse", NapMessageTypeString(24));
  for (unsigned int lType : {0u, 8u, 16u, 25u, 255u, 0xFFFFFFFFu}) EXPECT_STREQ("Unknown", NapMessageTypeString(lType));
}

TEST(NapManager, HackerReadsTypeBytesOnlyWithinTheMessage) {
  VQCNapHacker lHacker;
  VQCPointer<VQCBuffer> lNine = fromHex("000000000000010004");
  EXPECT_EQ(4, lHacker.getRequestType(lNine));
  EXPECT_EQ(1, lHacker.getMessageVersion(lNine));
  EXPECT_THROW(lHacker.getResponseType(lNine), VQCNapException);
  EXPECT_THROW(lHacker.getRequestType(fromHex("0000000000000000")), VQCNapException);
  EXPECT_THROW(lHacker.getRequestType(fromHex("")), VQCNapException);
}

}  // namespace
