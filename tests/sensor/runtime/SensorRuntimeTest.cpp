// Parts of the sensor's system object without a running daemon: the
// Collector backup file, the version negotiation of the Collector
// information, the failure text and the backup-line parser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "CspGetDataReq.h"
#include "CspV1RequestHelper.h"
#include "CspV2RequestHelper.h"
#include "Exceptions.h"
#include "NapStream.h"
#include "NapV1MessageHandler.h"
#include "NapV1ResponseHelper.h"
#include "SensorGenericFeatureModule.h"
#include "SensorLatencyFeatureModule.h"
#include "SensorCollectorInformation.h"
#include "SensorErrorUtility.h"
#include "SensorSystem.h"
#include "SensorSystemTestDir.h"
#include "SensorWorker.h"
#include "TestSupport.h"

namespace {

// A failed stat of whatever cause counts as absent, so a false answer does not tell a missing file
// from an unreadable directory.
bool exists(std::string const& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A system object whose backup file lies in a directory of the test: the
// sensor directory is dir, the file dir/collector-data.
class BackupFile : public ::testing::Test {
 protected:
  // The system is constructed before this runs, so it gets its directory here and not in its
  // constructor; each test can then use the backup file at once.
  void SetUp() override {
    sensortest::placeInTestDir(system, dir);
  }
  void TearDown() override { sensortest::leaveTestDir(); }

  // The stream is a temporary: it truncates the file, writes, and closes at the end of the
  // statement, so the bytes are on disk before the system opens the file by its path.
  void write(std::string const& text) { std::ofstream(dir.file("collector-data")) << text; }
  std::string content() const { return quvtest::readFile(dir.file("collector-data")); }

  // Declared before the system and so destroyed after it: the directory outlives the object that
  // works in it.
  quvtest::TempDir dir;
  VQCSensorSystem system{VQCString("quv-sn")};
};

// Deletion takes out each line whose first word equals the key and copies the others unchanged,
// blank lines included. In the last row both LATENCY_EN lines go, whatever follows the word, and
// the two SCOPE_EN lines stay in order; in the third, SCOPE_ENX survives because a mere prefix is
// no match.
TEST_F(BackupFile, DeleteFileLineRemovesWholeWordMatchesOnly) {
  struct Row {
    char const* before;
    char const* key;
    char const* after;
  } const rows[] = {
      {"LATENCY_EN SearchType: 2 Base: 0 Step: 1\nSCOPE_EN\n", "SCOPE_EN",
       "LATENCY_EN SearchType: 2 Base: 0 Step: 1\n"},
      {"LATENCY_EN SearchType: 2 Base: 0 Step: 1\n", "SCOPE_EN", "LATENCY_EN SearchType: 2 Base: 0 Step: 1\n"},
      {"SCOPE_ENX\nSCOPE_EN\n\n", "SCOPE_EN", "SCOPE_ENX\n\n"},
      {"SCOPE_EN\nLATENCY_EN a\nSCOPE_EN\nLATENCY_EN b\n", "LATENCY_EN", "SCOPE_EN\nSCOPE_EN\n"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.before);
    write(row.before);
    system.deleteFileLine(row.key);
    EXPECT_EQ(row.after, content());
    // Replaced by rename: no temporary file stays behind.
    EXPECT_FALSE(exists(dir.file("collector-data-backup")));
  }
}

// The file belongs to the sensor directory wherever the log goes: never
// "<log directory>/..", which for a log in /tmp is "/collector-data". Without
// a sensor directory there is no file.
TEST_F(BackupFile, ThePathIsInTheSensorDirectoryWhereverTheLogIs) {
  // The path is worked out anew by each initCollectorFilePath call, so every change of the
  // environment is followed by one. Both log directories must lead to the same file.
  for (char const* logDir : {"/tmp", "/var/tmp/elsewhere/log"}) {
    setenv("VQ_QUV_LOG_DIR", logDir, 1);
    system.initCollectorFilePath("collector-data");
    EXPECT_EQ(dir.file("collector-data"), std::string(system.getStringMember().get())) << logDir;
  }
  // The environment belongs to the whole process, so the log directory is removed again here for
  // the tests that run later.
  unsetenv("VQ_QUV_LOG_DIR");
  unsetenv("VQ_QUV_SENSOR_DIR");
  system.initCollectorFilePath("collector-data");
  EXPECT_EQ("", std::string(system.getStringMember().get()));
  // Append mode would normally create a missing file; with an empty path the open has to give null
  // instead.
  EXPECT_EQ(nullptr, system.openCollectorBackupFile(VQFM_Append));
}

// A delete has nothing to do when the file is absent: it logs the failed open once and returns,
// and must not leave an empty file as a side effect.
TEST_F(BackupFile, DeleteFileLineWithoutAFileCreatesNone) {
  quvtest::LogCapture log;
  system.deleteFileLine("SCOPE_EN");
  EXPECT_FALSE(exists(dir.file("collector-data")));
  EXPECT_EQ(1u, log.count({"Failed to Open file"}));
}

// A replace drops the old line of the key and appends the new one at the end. The third call
// therefore moves LATENCY_EN from the first place to behind SCOPE_EN: the order is that of the
// latest programming of each feature.
TEST_F(BackupFile, ReplaceFileLineKeepsOneLinePerFeatureInOrderOfProgramming) {
  system.replaceFileLine("LATENCY_EN", "LATENCY_EN SearchType: 2 Base: 0 Step: 1\n");
  system.replaceFileLine("SCOPE_EN", "SCOPE_EN\n");
  system.replaceFileLine("LATENCY_EN", "LATENCY_EN SearchType: 1 Base: -1 Step: 4\n");
  EXPECT_EQ("SCOPE_EN\nLATENCY_EN SearchType: 1 Base: -1 Step: 4\n", content());
  // A later open for appending appends to the file itself.
  FILE* lpFile = system.openCollectorBackupFile(VQFM_Append);
  // A fatal assertion, because fputs on a null stream would crash the whole test program.
  ASSERT_NE(nullptr, lpFile);
  fputs("X\n", lpFile);
  // The close flushes the buffered "X"; content() reads through a stream of its own and would miss
  // it before that.
  system.closeCollectorBackupFile(lpFile);
  EXPECT_EQ("SCOPE_EN\nLATENCY_EN SearchType: 1 Base: -1 Step: 4\nX\n", content());
  // Closing null is allowed, so a caller may pass on the result of a failed open.
  system.closeCollectorBackupFile(nullptr);
}

// A rewrite keeps no more than the first 64 KiB it reads of an overlong
// file, and the new line starts a line of its own also after a last line
// without its line end (written by hand, or cut at the limit).
TEST_F(BackupFile, ARewriteKeepsWhatIsReadAndStartsTheNewLineOnALineOfItsOwn) {
  // In the third row 65535 of the 100000 x's stay and a line end is added. In the fourth the
  // file's own line end is byte 65536, just past what is kept, and the added one takes its place.
  // The SCOPE_EN line behind the limit is lost in both.
  struct Row {
    std::string before;
    std::string kept;  // what stays before the new line
  } const rows[] = {
      {"SCOPE_EN", "SCOPE_EN\n"},
      {"SCOPE_EN\n", "SCOPE_EN\n"},
      {std::string(100000, 'x') + "\nSCOPE_EN\n", std::string(65535, 'x') + "\n"},
      {std::string(65535, 'x') + "\nSCOPE_EN\n", std::string(65535, 'x') + "\n"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.before.substr(0, 20));
    write(row.before);
    // A new capture per row, so that the warning of one overlong file is not counted for the next.
    quvtest::LogCapture log;
    system.replaceFileLine("LATENCY_EN", "LATENCY_EN SearchType: 2 Base: 0 Step: 1\n");
    EXPECT_EQ(row.kept + "LATENCY_EN SearchType: 2 Base: 0 Step: 1\n", content());
    // The sizes are 8, 9, 100010 and 65545 bytes, so the last two rows warn once each and the
    // short ones stay silent.
    EXPECT_EQ(row.before.size() > 65536 ? 1u : 0u, log.count({"-W-", "is longer than 65536 bytes; the rest is ignored"}));
  }
}

TEST_F(BackupFile, OpenOfAMissingFileForReadingIsNull) {
  EXPECT_EQ(nullptr, system.openCollectorBackupFile(VQFM_Read));
}

// The result is 2 for LATENCY_EN, 3 for SCOPE_EN and 0 for anything else. Leading blanks are
// skipped and text after the word is ignored, but case and the full length of the word count.
TEST(BackupFileLine, KnownKindsByTheirExactFirstWord) {
  struct Row {
    char const* line;
    unsigned int type;
  } const rows[] = {
      {"LATENCY_EN SearchType: 2 Base: 0 Step: 1\n", 2}, {"SCOPE_EN\n", 3},   {"  SCOPE_EN trailing\n", 3},
      {"latency_en SearchType: 2\n", 0},                 {"SCOPE_ENX\n", 0},  {"\n", 0},
      {"", 0},                                           {"\x01\xff\n", 0},
  };
  for (Row const& row : rows) EXPECT_EQ(row.type, parseBackupFileLine(row.line)) << row.line;
  // A first word longer than 31 characters is cut and so of no known kind.
  EXPECT_EQ(0u, parseBackupFileLine((std::string(40, 'L') + "LATENCY_EN\n").c_str()));
  // Null is read like an empty line, as no known kind.
  EXPECT_EQ(0u, parseBackupFileLine(nullptr));
}

// The replay programs what a latency line holds or nothing: a search type
// past one byte was cut to its low byte (a line found by fuzz/BackupLineFuzz.cpp,
// "-2" read as 4294967294, replayed as search type 254).
TEST(BackupFileLine, ALatencyLineIsReadAsTheProgrammingItHoldsOrRefused) {
  // 255 is the largest search type that fits its byte, so 256 is refused and not wrapped to 0. A
  // base of -1 is accepted and arrives as 0xFFFFFFFF in the unsigned field. A line without its
  // Step is refused as a whole.
  struct Row {
    char const* line;
    bool read;
    unsigned int searchType, base, step;
  } const rows[] = {
      {"LATENCY_EN SearchType: 2 Base: 0 Step: 1\n", true, 2, 0, 1},
      {"LATENCY_EN SearchType: 255 Base: -1 Step: 4000\n", true, 255, 0xFFFFFFFFu, 4000},
      {"LATENCY_EN Sear -2e* 10\001N 2\n", false, 0, 0, 0},
      {"LATENCY_EN SearchType: 256 Base: 0 Step: 1\n", false, 0, 0, 0},
      {"LATENCY_EN SearchType: 1 Base: 0\n", false, 0, 0, 0},
  };
  for (Row const& row : rows) {
    uint8_t searchType = 0;
    uint32_t base = 0, step = 0;
    EXPECT_EQ(row.read, VQReadLatencyBackupLine(row.line, searchType, base, step)) << row.line;
    // After a refusal the three outputs are not compared; a caller should rely on them only when
    // the result is true.
    if (!row.read) continue;
    EXPECT_EQ(row.searchType, searchType) << row.line;
    EXPECT_EQ(row.base, base) << row.line;
    EXPECT_EQ(row.step, step) << row.line;
  }
}

// Builds a Collector's capability from the default table with three versions exchanged. A version
// of 0 leaves the type out altogether, which is how the tests get a Collector that does not
// announce it. Request types pass through updateResponseTypeVersion too, since the table holds
// both kinds.
VQCPointer<VQCNapCapability> capabilityWith(int captured, int getData, int latency) {
  VQCPointer<VQCNapCapability> c(new VQCNapCapability(false));
  VQCNapCapability defaults(true);
  for (auto const& e : defaults.getTypeVersions()) {
    int v = e.second;
    if (e.first == VQRST_CapturedData) v = captured;
    if (e.first == VQRT_GetData) v = getData;
    if (e.first == VQRT_SetLatencyParams) v = latency;
    if (v != 0) c->updateResponseTypeVersion(e.first, static_cast<unsigned char>(v));
  }
  return c;
}

TEST(CollectorInformation, NegotiatesTheSmallerVersionOfThreeTypes) {
  VQCPointer<VQCNapCapability> const sensor(new VQCNapCapability(true));
  VQCSensorCollectorInformation info;
  // Before any Handshake: the defaults.
  EXPECT_EQ(1, info.getNapCapability()->getResponseMessageVersion());
  EXPECT_EQ(2, info.getNapCapability()->getResponseTypeVersion(VQRST_CapturedData));
  EXPECT_FALSE(info.getIpAddress() != 0);
  // A type without an entry throws; there is no version 0 to stand for "unknown".
  EXPECT_THROW(info.getNapCapability()->getResponseTypeVersion(VQRST_EndOfData), VQCNotFoundEx);

  struct Row {
    int captured, getData, latency;
    int want23, want4, want2;
  } const rows[] = {{1, 1, 1, 1, 1, 1}, {3, 3, 3, 2, 2, 2}, {2, 1, 3, 2, 1, 2}};
  // The sensor's side is 2 for all three types, so an offer of 3 comes down to 2 and an offer of 1
  // stays 1, each type by itself. The second row rises from the 1s of the first to 2: a new
  // negotiation is not bound by the previous result.
  for (Row const& row : rows) {
    info.setNapCapability(capabilityWith(row.captured, row.getData, row.latency), sensor);
    // Fetched again after each negotiation, because a pointer taken earlier may still refer to the
    // former result.
    VQCPointer<VQCNapCapability> n = info.getNapCapability();
    EXPECT_EQ(row.want23, n->getResponseTypeVersion(VQRST_CapturedData));
    EXPECT_EQ(row.want4, n->getRequestTypeVersion(VQRT_GetData));
    EXPECT_EQ(row.want2, n->getRequestTypeVersion(VQRT_SetLatencyParams));
    EXPECT_EQ(1, n->getResponseTypeVersion(VQRST_Handshake));
  }
}

// The types are negotiated in the order captured data, GetData, latency parameters, and the first
// one missing throws. What has been settled by then depends on that order.
TEST(CollectorInformation, AMissingTypeLeavesWhatWasNegotiatedBeforeIt) {
  VQCPointer<VQCNapCapability> const sensor(new VQCNapCapability(true));
  VQCSensorCollectorInformation info;
  info.setNapCapability(capabilityWith(1, 1, 1), sensor);
  // Holding this pointer keeps the old object alive, so the equal addresses below prove that it is
  // the same object and not a new one at a reused address.
  VQCPointer<VQCNapCapability> const before = info.getNapCapability();
  // No captured-data version: nothing is replaced.
  EXPECT_THROW(info.setNapCapability(capabilityWith(0, 2, 2), sensor), VQCNotFoundEx);
  EXPECT_EQ(before.get(), info.getNapCapability().get());
  // No GetData version: the captured-data version is negotiated, the rest
  // keep the defaults.
  EXPECT_THROW(info.setNapCapability(capabilityWith(1, 0, 1), sensor), VQCNotFoundEx);
  EXPECT_EQ(1, info.getNapCapability()->getResponseTypeVersion(VQRST_CapturedData));
  // The earlier negotiation had left 1 here, so 2 shows that the result was started afresh from
  // the defaults. The latency version is 2 as well, although 1 was offered, because the throw came
  // before its turn.
  EXPECT_EQ(2, info.getNapCapability()->getRequestTypeVersion(VQRT_GetData));
  EXPECT_EQ(2, info.getNapCapability()->getRequestTypeVersion(VQRT_SetLatencyParams));
}

TEST(ErrorUtility, FailureTextNamesTypeNumberAndDetailsAndIsBounded) {
  // Building the text and the code works without a system object, so null is enough here.
  VQCSensorErrorUtility utility(nullptr);
  char text[VQCSensorErrorUtility::cErrorStringSize];
  VQCNotSupportedEx unsupported("Unsupported Request", VQEC_NotSupported);
  utility.getErrorString(unsupported, VQRT_GetData, 7, text);
  EXPECT_EQ(std::string("Failure : for '") + NapMessageTypeString(VQRT_GetData) +
                "' Number # 7, Details: Unsupported Request",
            text);
  EXPECT_EQ(12u, utility.getErrorCode(unsupported));
  VQCInvalidEx empty("", VQEC_Invalid);
  utility.getErrorString(empty, VQRT_Handshake, 1, text);
  // The tail is the 9 characters of "Details: ", so an exception with an empty text adds nothing
  // after it.
  EXPECT_EQ("Details: ", std::string(text).substr(std::string(text).size() - 9));
  std::string const longText(1500, 'x');
  VQCInvalidEx tooLong(longText.c_str(), VQEC_Invalid);
  utility.getErrorString(tooLong, VQRT_Handshake, 1, text);
  // 1500 characters do not fit: the text is cut to at most 1023 and still ends in its terminating
  // zero, without which this conversion would read past the array.
  EXPECT_LE(std::string(text).size(), 1023u);
}

// The elements of a request as the sensor decodes them.
struct Decoded {
  // The whole message is kept beside its element, because encoding it anew as a regular request
  // takes both.
  VQCPointer<VQCNapRequestMessage> request;
  unsigned char type = 0;
  unsigned int number = 0, version = 0;
  VQCPointer<VQCIpAddress> sender, recipient;
  VQCPointer<VQCNapRequestType> element;
};

// Two versions are at work: the one read from the stream picks the message handler, while
// d.version is that of the request type and picks the request helper. The handler then decodes
// from the same stream.
Decoded decodeRequest(VQCCspManager const& manager, VQCPointer<VQCBuffer> const& bytes) {
  Decoded d;
  VQCNapInStream stream(bytes);
  VQCPointer<VQCNapMessageHandler> const& handler = manager.getMessageHandler(manager.getVersion(stream));
  d.request = handler->decodeRequest(stream);
  manager.getCspUtil()->_GetRequestElements_(d.type, d.number, d.version, d.sender, d.recipient, d.element, d.request,
                                             handler, manager);
  return d;
}

TEST(ImmediateGetData, IsHandedOnAsTheWholeRequestEncodedAsRegular) {
  VQCCspManager manager;
  VQCPointer<VQCNapMessageHandler> handler(new VQCNapV1MessageHandler());
  manager.addMessageHandler(1, handler);
  VQCPointer<VQCCspRequestHelper> v1(new VQCCspV1RequestHelper());
  VQCPointer<VQCCspRequestHelper> v2(new VQCCspV2RequestHelper());
  // Both helpers are registered before any encoding or decoding; the element below is of version 2
  // and needs the second.
  manager.addCspRequestHelper(1, v1);
  manager.addCspRequestHelper(2, v2);
  VQCPointer<VQCNapRequestType> element(new VQCCspGetDataReq(2, VQGDF_Immediate, VQGDMF_Merge, 100, 900, 1000, 1800));
  VQCPointer<VQCIpAddress> sender(new VQCIpAddress("10.0.0.9"));
  VQCPointer<VQCIpAddress> recipient(new VQCIpAddress("10.0.0.1"));
  Decoded received =
      decodeRequest(manager, manager.getCspUtil()->_EncodeRequest_(element, 77, sender, recipient, handler));
  VQCPointer<VQCCspGetDataReq> getData(received.element);

  // The request goes through bytes twice: encoded as immediate and decoded, then encoded as
  // regular and decoded again. The second result is compared with the values first put in.
  Decoded again =
      decodeRequest(manager, encodeAsRegularGetData(received.request, getData, received.version, manager));
  EXPECT_EQ(VQRT_GetData, again.type);
  EXPECT_EQ(77u, again.number);
  EXPECT_EQ(2u, again.version);
  // The objects are compared, not the pointers, since decoding makes new addresses.
  EXPECT_EQ(*sender, *again.sender);
  EXPECT_EQ(*recipient, *again.recipient);
  // The outputs start at values that differ from the expected ones, so a parameter left unset
  // would show.
  VQEGetDataFlags flags = VQGDF_None;
  VQEGetDataMergeFlags merge = VQGDMF_None;
  unsigned int s1 = 0, e1 = 0, s2 = 0, e2 = 0;
  VQCPointer<VQCCspGetDataReq> regular(again.element);
  manager.getCspUtil()->_GetGetDataParams_(flags, merge, s1, e1, s2, e2, regular, manager.getRequestHelper(2));
  // The immediate flag is the one thing that changes; the merge flag and the four numbers must
  // come back as given and in the same order.
  EXPECT_EQ(VQGDF_Regular, flags);
  EXPECT_EQ(VQGDMF_Merge, merge);
  EXPECT_EQ(100u, s1);
  EXPECT_EQ(900u, e1);
  EXPECT_EQ(1000u, s2);
  EXPECT_EQ(1800u, e2);
}

}  // namespace
