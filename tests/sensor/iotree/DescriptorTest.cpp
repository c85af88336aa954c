// Descriptors: identity texts, golden bytes in captured-data versions 1 and 2
// (with and without multipath mode), and every encoding read back with the
// unit reader, whose element count and byte length must match what the
// descriptor reported before it wrote.
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "SensorFcAdapterDescriptor.h"
#include "SensorFcInitiatorDescriptor.h"
#include "SensorFcTargetDescriptor.h"
#include "SensorIoObjectWriter.h"
#include "SensorOldUniqueLunIdSource.h"
#include "TopologyTestUtil.h"

using namespace quvtest;

namespace {

std::uint64_t const cInitiatorPort = 0x2100000000000001ull;
std::uint64_t const cTargetPort = 0x5000000000000002ull;

// The hex of the elements every path starts with: adapter and initiator (the
// same port), then the target, each node name then port name.
std::string const cFcHex =
    "0a00000008" "2000000000000001" "0a00000008" "2100000000000001"
    "0a00000008" "2000000000000001" "0a00000008" "2100000000000001"
    "0a00000008" "2000000000000002" "0a00000008" "5000000000000002";
// In these texts 09 comes first, then the length in four bytes with the high byte first, then the
// characters and a closing 00 that the length leaves out. "600a0b80" has 8 characters, so the
// length is 00000008.
std::string const cLunHex = "0900000008" "3630306130623830" "00";          // "600a0b80"
std::string const cDisplayHex = "0900000007" "31203a20736462" "00";        // "1 : sdb"
std::string const cPseudoHex = "0900000009" "656d63706f77657261" "00";     // "emcpowera"
// The old id, three colons and the current id form one string: 4 + 3 + 8 = 15 characters, hence
// the length 0000000f.
std::string const cOldLunHex = "090000000f" "6f6c64313a3a3a3630306130623830" "00";  // "old1:::600a0b80"

// Knows an old id for the fixture's LUN only; for another id it returns false and leaves arOldId
// as it was.
class OldIds : public VQCSensorOldUniqueLunIdSource {
 public:
  bool findOldUniqueLunId(VQCString const& acrLunId, VQCString& arOldId) const override {
    if (acrLunId != "600a0b80") return false;
    arOldId = "old1";
    return true;
  }
};

// One complete path with its four nodes. Adapter and initiator are made from the same port and
// therefore carry the same names.
struct Fixture {
  Fixture() {
    controller = make<VQCSensorDataController>(0x100000u);
    adapter = makeAdapter(controller, cInitiatorPort);
    initiator = makeInitiator(controller, cInitiatorPort);
    VQCPointer<VQCSensorFcInitiator>(initiator)->setAdapter(adapter);
    target = makeTarget(controller, cTargetPort);
    lun = makeLun(controller, "600a0b80");
    lun->setPseudoDevName(VQCString("emcpowera"));
    path = makePath(controller, adapter, initiator, VQCPointer<VQCSensorIoNode>(target),
                    VQCPointer<VQCSensorIoNode>(lun), "sdb", "1 : sdb");
  }
  VQCPointer<VQCSensorDataController> controller;
  VQCPointer<VQCSensorIoNode> adapter, initiator;
  VQCPointer<VQCSensorFcTarget> target;
  VQCPointer<VQCSensorScsiLun> lun;
  VQCPointer<VQCSensorIoPath> path;
};

struct StreamMode {
  std::uint32_t version;
  bool multipath;
  bool oldIds;
};

// The stream is given the address of acrIds, so the caller must keep that object alive for as long
// as the stream is written to.
VQCPointer<VQCSensorCapturedDataStream> stream(StreamMode const& acrMode, OldIds const& acrIds) {
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(acrMode.version);
  if (acrMode.multipath) lStream->setMultipathActive();
  if (acrMode.oldIds) lStream->setOldUniqueLunIdSource(&acrIds);
  return lStream;
}

// Writes the object with the node or path writer into a fresh stream and
// reads its one context back: the descriptor bytes must be what encodeSize
// and numEncodedElements announced.
template <class T>
CdContext roundTrip(VQCPointer<T> const& acrObject, StreamMode const& acrMode) {
  // Declared before the stream so that it is destroyed after it.
  OldIds lIds;
  VQCPointer<VQCSensorCapturedDataStream> lStream = stream(acrMode, lIds);
  // Asked of the very stream that is written next, since size and count depend on its version,
  // multipath mode and old id source.
  std::uint32_t const lSize = acrObject->encodeSize(*lStream);
  std::uint32_t const lCount = acrObject->numEncodedElements(*lStream);
  *lStream << acrObject;
  *lStream << gcEndContextVector;
  std::vector<Bytes> lUnits = unitsOf(*lStream);
  EXPECT_EQ(1u, lUnits.size());
  CdUnit lUnit = parseUnit(lUnits.front());
  EXPECT_EQ(1u, lUnit.vectors.size());
  // at() throws when the vector or context is absent, so a short unit ends the test instead of
  // being read past its end.
  EXPECT_EQ(1u, lUnit.vectors.at(0).contexts.size());
  CdContext lContext = lUnit.vectors.at(0).contexts.at(0);
  EXPECT_EQ(lCount, lContext.descriptorElems);
  EXPECT_EQ(lSize, lContext.descriptor.size());
  // Writing an object has to leave it marked as recorded.
  EXPECT_TRUE(acrObject->isRecorded());
  return lContext;
}

TEST(Descriptors, IdentityTextsHoldOnlyTheNames) {
  Fixture f;
  EXPECT_STREQ("2000000000000001.2100000000000001", f.adapter->getStringForm().get());
  // The texts are equal, so only the node type tells an adapter from an initiator on the same
  // port.
  EXPECT_TRUE(f.adapter->getStringForm() == f.initiator->getStringForm());
  EXPECT_EQ(1u, f.adapter->getNodeType());
  EXPECT_EQ(2u, f.initiator->getNodeType());
  EXPECT_EQ(3u, f.target->getNodeType());
  EXPECT_EQ(4u, f.lun->getNodeType());
  WwnBytes lNode = wwnBytes(0x2000000000000002ull), lPort = wwnBytes(cTargetPort);
  // Same names as the fixture's target but other numbers, which must not show in the text.
  VQCSensorFcTargetDescriptor lOther(lNode.data(), lPort.data(), 7, 8, 9);
  EXPECT_TRUE(lOther.getStringForm() == f.target->getStringForm());
  // makeTarget passes the low 24 bits of the port as the address: 0x5000000000000002 gives
  // 0x000002.
  EXPECT_EQ(0x000002u, f.target->getFcAddress());
  EXPECT_STREQ("2000000000000001.2100000000000001|2000000000000002.5000000000000002|600a0b80",
               f.path->getStringForm().get());
  // Another adapter and other numbers: the same path identity.
  VQCPointer<VQCSensorIoNode> lAdapter2 = makeAdapter(f.controller, 0x2100000000000009ull);
  VQCSensorIoPathDescriptor lSame(lAdapter2->getDescriptor(), f.initiator->getDescriptor(), f.target->getDescriptor(),
                                  f.lun->getDescriptor(), 1, 2, 3);
  EXPECT_TRUE(lSame.getStringForm() == f.path->getStringForm());
  // A name takes 13 bytes: one leading byte, four for the length and eight for the name itself.
  EXPECT_EQ(13u, VQCPointer<VQCSensorFcAdapter>(f.adapter)->getNodeName()->encodeSize(*makeStream(1)));
}

// Golden bytes of one path in each version and mode; docs/wire-formats.md
// shows the same bytes.
TEST(Descriptors, PathGoldenBytesInEveryVersionAndMode) {
  Fixture f;
  // Version 1 ends with the LUN id in both modes. Version 2 adds exactly one more string: the
  // pseudo device with multipath mode, the display name without it. An old id source changes the
  // LUN string and nothing after it.
  struct Row {
    StreamMode mode;
    std::string hex;
  } const rows[] = {
      {{1, false, false}, cFcHex + cLunHex},
      {{1, true, false}, cFcHex + cLunHex},
      {{2, false, false}, cFcHex + cLunHex + cDisplayHex},
      {{2, true, false}, cFcHex + cLunHex + cPseudoHex},
      {{2, false, true}, cFcHex + cOldLunHex + cDisplayHex},
      {{2, true, true}, cFcHex + cOldLunHex + cPseudoHex},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(testing::Message() << "version " << row.mode.version << " multipath " << row.mode.multipath
                                    << " old ids " << row.mode.oldIds);
    f.path->setRecorded();
    CdContext lContext = roundTrip(f.path, row.mode);
    EXPECT_EQ(0x5c, lContext.tag);
    EXPECT_EQ(row.hex, hex(lContext.descriptor));
  }
}

TEST(Descriptors, LunAndInitiatorReadBackInEveryMode) {
  Fixture f;
  for (StreamMode lMode : {StreamMode{1, false, false}, StreamMode{1, true, true}, StreamMode{2, false, false},
                           StreamMode{2, true, false}, StreamMode{2, true, true}}) {
    SCOPED_TRACE(testing::Message() << "version " << lMode.version << " multipath " << lMode.multipath);
    CdContext lLun = roundTrip(VQCPointer<VQCSensorIoNode>(f.lun), lMode);
    EXPECT_EQ(0x6c, lLun.tag);
    // The old id does not depend on the version: the row with version 1 and old ids expects it
    // too.
    std::string const lId = lMode.oldIds ? cOldLunHex : cLunHex;
    // The pseudo device needs both version 2 and multipath mode. Without multipath mode the LUN
    // ends after its id, because the display name is written by the path.
    EXPECT_EQ(lMode.version == 2 && lMode.multipath ? lId + cPseudoHex : lId, hex(lLun.descriptor));
    CdContext lInitiator = roundTrip(f.initiator, lMode);
    EXPECT_EQ(0x7c, lInitiator.tag);
    // A name is 13 bytes or 26 hex digits. Two nodes with two names each make 2 * 2 * 26 = 104
    // digits, which keeps adapter and initiator and cuts off the target.
    EXPECT_EQ(cFcHex.substr(0, 2 * 2 * 26), hex(lInitiator.descriptor));
  }
  // A LUN without pseudo device still writes the (empty) second string in
  // version 2 with multipath mode: size and count say so too.
  f.lun->setPseudoDevName(VQCString(""));
  EXPECT_EQ(cLunHex + "090000000000", hex(roundTrip(VQCPointer<VQCSensorIoNode>(f.lun), {2, true, false}).descriptor));
}

// These two nodes are written only as part of other descriptors, so size and count must report
// zero to agree with the empty output.
TEST(Descriptors, AdapterAndTargetEncodeNothing) {
  Fixture f;
  for (VQCPointer<VQCSensorIoNode> const& lrNode : {f.adapter, VQCPointer<VQCSensorIoNode>(f.target)}) {
    EXPECT_TRUE(encodeAlone(*lrNode, 2).empty());
    EXPECT_EQ(0u, lrNode->encodeSize(*makeStream(2)));
    EXPECT_EQ(0u, lrNode->numEncodedElements(*makeStream(2)));
  }
}

TEST(WorldWideNames, TextIsSixteenDigitsFromTheBytesAndNothingElseDecodes) {
  WwnBytes lBytes = wwnBytes(0x20000000C9ABCD01ull);
  VQCSensorWorldWideName lName(lBytes.data());
  EXPECT_STREQ("20000000c9abcd01", lName.getStringForm().get());
  VQCWorldWideName lParsed;
  // Upper case digits are accepted and give the same name, although the text form is written in
  // lower case.
  lParsed.setStringForm(VQCString("20000000C9ABCD01"));
  EXPECT_TRUE(lParsed == lName);
  try {
    lParsed.setStringForm(VQCString("20:00:00:00:c9:ab:cd:01"));
    // Reached only if the text with colons was accepted without an exception.
    FAIL() << "separators accepted";
  } catch (VQCInvalidEx const& e) {
    EXPECT_STREQ("Invalid world wide name '20:00:00:00:c9:ab:cd:01': 16 hexadecimal digits expected", e.what());
  }
  // The rejected text must leave the earlier value in place.
  EXPECT_TRUE(lParsed == lName);
  EXPECT_EQ("0a00000008" "20000000c9abcd01", hex(encodeAlone(lName, 1)));
}

}  // namespace
