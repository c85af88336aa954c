// The sensor's text commands: the command table's case-blind lookup, the
// listener thread on real fifos in their raw format, and the commands that
// need only the process framework (SetLogLevel, BecomeSniffer, help).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliRun.h"
#include "Exceptions.h"
#include "LocalBuffer.h"
#include "Log.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterClient.h"
#include "NamedPipeWriterServer.h"
#include "SensorCommandHandler.h"
#include "SensorCommands.h"
#include "System.h"
#include "SystemTestSupport.h"
#include "TestSupport.h"

namespace {

// A handler that answers with its number, to tell entries apart.
template <int N>
void sNumbered(VQCSystem*, std::istringstream&, std::string& arReply) {
  // Each N makes a distinct function, so the lookup tests can compare the handler pointer they get
  // without calling it. The logging test does call one and reads "0" back for N = 0.
  arReply = std::to_string(N);
}

// One expected row of the table: a short and a long name that must both lead to the same handler.
struct NamedEntry {
  char const* mShort;
  char const* mLong;
  VQFSensorCommand mHandler;
};

// The names of the sensor's command table.
NamedEntry const gSensorNames[] = {
    {"GDT", "GetData", sNumbered<0>},          {"PRT", "PauseReporting", sNumbered<1>},
    {"RRT", "ResumeReporting", sNumbered<2>},  {"SLL", "SetLogLevel", sNumbered<3>},
    {"GC", "GetCollector", sNumbered<4>},      {"BS", "BecomeSniffer", sNumbered<5>},
    {"ST", "StartModule", sNumbered<6>},       {"SCP", "SetCollectionPeriod", sNumbered<7>},
    {"VQC", "SetDummyCollector", sNumbered<8>}, {"H", "help", sNumbered<9>},
};

// The cast to unsigned char keeps toupper defined for characters that are negative as plain char.
// The text is taken by value, so the caller's string keeps its case.
std::string sUpper(std::string acText) {
  for (char& lrChar : acText) lrChar = char(toupper((unsigned char)lrChar));
  return acText;
}
std::string sLower(std::string acText) {
  for (char& lrChar : acText) lrChar = char(tolower((unsigned char)lrChar));
  return acText;
}

// Every one of the twenty names finds its own entry in any case; names that
// order between others by short name but equal another entry's long name are
// where an order by short name alone loses entries.
TEST(SensorCommandTable, EveryNameFindsItsEntryInAnyCaseAndNoOtherWordDoes) {
  VQCSensorCommandTable lTable;
  for (NamedEntry const& lcrEntry : gSensorNames) {
    EXPECT_TRUE(lTable.insert(lcrEntry.mShort, lcrEntry.mLong, lcrEntry.mHandler));
  }
  EXPECT_EQ(10u, lTable.size());
  for (NamedEntry const& lcrEntry : gSensorNames) {
    // Ten entries with two names in three spellings make sixty lookups. GetData, GETDATA and
    // getdata, for example, must all return sNumbered<0>, just as GDT and gdt do.
    for (std::string lName : {std::string(lcrEntry.mShort), std::string(lcrEntry.mLong)}) {
      for (std::string const& lcrVariant : {lName, sUpper(lName), sLower(lName)}) {
        EXPECT_EQ(lcrEntry.mHandler, lTable.find(VQCString(lcrVariant.c_str()))) << lcrVariant;
      }
    }
  }
  // Near misses find nothing: "G" and "GetDat" are beginnings of names, "GDTX" and "helpx" run
  // past one, and the empty word equals none. A null pointer is the table's answer for an unknown
  // word.
  for (char const* lpWord : {"", "SP", "StopModule", "GDTX", "GetDat", "helpx", "G"})
    EXPECT_EQ(nullptr, lTable.find(VQCString(lpWord))) << lpWord;
}

TEST(SensorCommandTable, LongNamesAreComparedWholeAndAKnownNameIsNotEnteredTwice) {
  VQCSensorCommandTable lTable;
  // The two long names have 300 and 301 characters and agree in the first 300. A comparison cut
  // off anywhere up to there would take them for one name and refuse the second insert or return
  // the wrong handler.
  std::string lLong(300, 'a');
  std::string lOther = lLong + "b";
  EXPECT_TRUE(lTable.insert("A1", lLong.c_str(), sNumbered<1>));
  EXPECT_TRUE(lTable.insert("A2", lOther.c_str(), sNumbered<2>));
  EXPECT_EQ(sNumbered<1>, lTable.find(VQCString(sUpper(lLong).c_str())));
  EXPECT_EQ(sNumbered<2>, lTable.find(VQCString(lOther.c_str())));
  // A name an entry has already, in any case, as short or long name.
  EXPECT_FALSE(lTable.insert("a1", "fresh", sNumbered<3>));
  // Here the clash is in the long name, which equals another entry's short name. A refused insert
  // must leave nothing behind, so "fresh", offered once as a long and once as a short name, is
  // still unknown at the end.
  EXPECT_FALSE(lTable.insert("fresh", "A2", sNumbered<3>));
  EXPECT_EQ(2u, lTable.size());
  EXPECT_EQ(sNumbered<1>, lTable.find(VQCString("A1")));
  EXPECT_EQ(nullptr, lTable.find(VQCString("fresh")));
}

// Each command line is logged with its first word before the lookup, found
// or not.
TEST(SensorCommandTable, TheCommandTaskIsLoggedWithItsWord) {
  VQCSensorCommandTable lTable;
  ASSERT_TRUE(lTable.insert("GDT", "GetData", sNumbered<0>));
  quvtest::LogCapture lLog;
  std::string lReply;
  // The size passed on leaves out the array's NUL, so process gets the 7 characters of "gdt now"
  // and a count, not a terminated string.
  unsigned char const lFound[] = "gdt now";
  lTable.process(nullptr, lFound, sizeof lFound - 1, lReply);
  EXPECT_EQ("0", lReply);
  unsigned char const lUnknown[] = "SP latency";
  EXPECT_THROW(lTable.process(nullptr, lUnknown, sizeof lUnknown - 1, lReply), VQCInvalidEx);
  // The word is logged as it was typed, "gdt" and not the table's "GDT". The unknown word gives
  // two lines, the same -I- line as a known one and an -E- line for the refusal.
  EXPECT_EQ(1u, lLog.count({" -I- ", "The command task is gdt"}));
  EXPECT_EQ(1u, lLog.count({" -I- ", "The command task is SP"}));
  EXPECT_EQ(1u, lLog.count({" -E- ", "The command task SP is invalid"}));
}

// Handlers of the listener tests.
void sEcho(VQCSystem*, std::istringstream& arArgs, std::string& arReply) {
  // Takes one word and ignores the rest. With nothing left on the line lWord stays empty, and the
  // empty reply still travels to the client as a length of 1 and a NUL.
  std::string lWord;
  arArgs >> lWord;
  arReply = lWord;
}
void sQuiet(VQCSystem*, std::istringstream&, std::string& arReply) { arReply = ""; }
// Fills the reply and throws the same text. VQCInvalidEx is the refusal that the listener
// survives: the client gets the text and the next line is served as usual.
void sRefuse(VQCSystem*, std::istringstream&, std::string& arReply) {
  arReply = "refused by the handler\n";
  throw VQCInvalidEx(arReply.c_str(), VQEC_Invalid);
}
// The other kind of failure: VQCNoMemoryEx is not answered but ends the listener and sets the
// system for exit.
void sHalt(VQCSystem*, std::istringstream&, std::string&) { throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory); }

// A system with the sensor's command channels: reader 1 the command fifo,
// writer 1 the status fifo (0 of each a stand-in), and the listener as its
// only thread. The test talks to it as a client does, in the raw format.
class ListenerHost {
 public:
  // The order of the steps matters. The servers create and open the fifos, the lists are filled,
  // the listener starts, and the clients open last, since the fifos must exist by then. A null
  // table selects the handler's constructor that takes none, which gives the sensor's own
  // commands.
  explicit ListenerHost(VQCSensorCommandTable const* apTable)
      : mSystem(),
        mCommandPath(mDir.file("quv-sn-command.fifo")),
        mStatusPath(mDir.file("quv-sn-status.fifo")),
        mCommandServer(new VQCNamedPipeReaderServer(VQCString(mCommandPath.c_str()), 2), VQPST_Individual, VQPAT_New),
        mStatusServer(new VQCNamedPipeWriterServer(VQCString(mStatusPath.c_str()), 1), VQPST_Individual, VQPAT_New),
        mCommandClient(VQCString(mCommandPath.c_str()), 2),
        mStatusClient(VQCString(mStatusPath.c_str()), 1) {
    mSystem.preInit();
    VQCPointer<VQCBufferManager> lBuffers(new VQCBufferManager(&mSystem), VQPST_Individual, VQPAT_New);
    mSystem.mBufferManager = lBuffers;
    mCommandServer->create();
    mCommandServer->open();
    mStatusServer->create();
    mStatusServer->open();
    VQCPointer<VQCReader> lSilent(new quvtest::SilentReader, VQPST_Individual, VQPAT_New);
    VQCPointer<VQCWriter> lNull(new quvtest::NullWriter, VQPST_Individual, VQPAT_New);
    // The lists take pointers to the base classes. The members keep their own pointers, because
    // the destructor closes and destroys the fifos through them.
    VQCPointer<VQCReader> lCommands(mCommandServer);
    VQCPointer<VQCWriter> lStatus(mStatusServer);
    // Places in the lists follow the order of these calls, so the silent reader and the null
    // writer have to be added first.
    mSystem.mReaders.add(lSilent);
    mSystem.mReaders.add(lCommands);
    mSystem.mWriters.add(lNull);
    mSystem.mWriters.add(lStatus);
    VQCPointer<VQCThreadComponent> lListener(
        apTable != nullptr ? new VQCSensorCommandHandler(&mSystem, 1, *apTable)
                           : new VQCSensorCommandHandler(&mSystem, 1),
        VQPST_Individual, VQPAT_New);
    mSystem.mThreadComponents.add(lListener);
    // Thread 0 is the listener, the first component added; listenerRuns asks about the same
    // number.
    mSystem.startThread(0);
    mCommandClient.open();
    mStatusClient.open();
  }
  // The listener has to end before its fifos are closed under it, so stop comes first. A test may
  // have called stop already, which makes this a second call. Each server is closed before it is
  // destroyed.
  ~ListenerHost() {
    stop();
    mCommandClient.close();
    mStatusClient.close();
    mCommandServer->close();
    mCommandServer->destroy();
    mStatusServer->close();
    mStatusServer->destroy();
  }

  void stop() {
    mSystem.makeThreadsToExit();
    mSystem.waitForThreads();
  }
  bool listenerRuns() const { return mSystem.isInited(0); }
  quvtest::TempDir const& dir() const { return mDir; }
  quvtest::TestSystem& system() { return mSystem; }

  // Sends the command line in one write.
  void send(std::string const& acrLine) {
    // The size leaves out the string's NUL and no newline is added, so the fifo carries the bare
    // text of the command, including a NUL inside it if the test put one there.
    VQCPointer<VQCBuffer> lBuffer(
        new VQCLocalBuffer(reinterpret_cast<unsigned char const*>(acrLine.data()), unsigned(acrLine.size())),
        VQPST_Individual, VQPAT_New);
    unsigned int lCount = 0;
    mCommandClient.write(lBuffer, lCount);
  }
  // Reads one reply: the length field, then that many bytes, the last a NUL.
  std::string reply() {
    // The length is read straight into an unsigned int in the host's byte order, which fits since
    // both ends run on one machine. It counts the NUL: "hello" arrives as 6 and then 6 bytes, of
    // which the first 5 are returned.
    unsigned int lLength = 0;
    readExactly(reinterpret_cast<unsigned char*>(&lLength), 4);
    EXPECT_GE(lLength, 1u);
    EXPECT_LE(lLength, 4096u);
    // The EXPECT lines above record a failure but do not leave the function. Without this return a
    // length of 0 would index before the start of the vector, and a huge one would allocate that
    // much and wait for bytes that do not come.
    if (lLength < 1 || lLength > 4096) return "<bad length>";
    std::vector<unsigned char> lText(lLength);
    readExactly(lText.data(), lLength);
    EXPECT_EQ(0, lText[lLength - 1]);
    return std::string(reinterpret_cast<char*>(lText.data()), lLength - 1);
  }
  std::string exchange(std::string const& acrLine) {
    send(acrLine);
    return reply();
  }
  // True when no byte arrives on the status fifo within the time.
  bool statusStaysQuiet(unsigned int acSeconds) {
    // The time-out is the good outcome here, since waitForActivity reports silence by throwing. On
    // activity the bytes stay unread and the result is false.
    try {
      mStatusClient.waitForActivity(acSeconds);
    } catch (VQCTimeOutEx const&) {
      return true;
    }
    return false;
  }

 private:
  // A read from a fifo may bring fewer bytes than asked for, so each pass asks for the remainder
  // at the offset reached. If 3 of 4 length bytes come first, the next pass asks for 1 byte at
  // offset 3.
  void readExactly(unsigned char* apData, unsigned int acLength) {
    unsigned int lTotal = 0;
    while (lTotal < acLength) {
      VQCPointer<VQCBuffer> lPart(new VQCLocalBuffer(apData + lTotal, acLength - lTotal), VQPST_Individual, VQPAT_New);
      unsigned int lCount = 0;
      mStatusClient.read(lPart, lCount);
      lTotal += lCount;
    }
  }

  // Members are built in this order: the directory before the paths made from it, and the paths
  // before the servers and clients that take them. Destruction runs backwards, so the directory
  // object outlasts all that uses its files.
  quvtest::TempDir mDir;
  quvtest::TestSystem mSystem;
  std::string mCommandPath;
  std::string mStatusPath;
  VQCPointer<VQCNamedPipeReaderServer> mCommandServer;
  VQCPointer<VQCNamedPipeWriterServer> mStatusServer;
  VQCNamedPipeWriterClient mCommandClient;
  VQCNamedPipeReaderClient mStatusClient;
};

struct Exchange {
  std::string mLine;
  std::string mReply;
};

// Each line goes out after the reply to the one before was read. A surplus reply therefore shows
// up as a mismatch on the following line, and the message names the command line concerned.
void sExpectReplies(ListenerHost& arHost, std::vector<Exchange> const& acrExchanges) {
  for (Exchange const& lcrExchange : acrExchanges)
    EXPECT_EQ(lcrExchange.mReply, arHost.exchange(lcrExchange.mLine)) << "command line '" << lcrExchange.mLine << "'";
}

// The table belongs to the fixture and each host is a local of the test body, so the listener
// thread has ended before the table it was given goes away.
class SensorCommandListener : public ::testing::Test {
 protected:
  SensorCommandListener() {
    mTable.insert("E", "echo", sEcho);
    mTable.insert("Q", "quiet", sQuiet);
    mTable.insert("R", "refuse", sRefuse);
    mTable.insert("X", "halt", sHalt);
  }
  VQCSensorCommandTable mTable;
};

TEST_F(SensorCommandListener, AnswersEveryLineOnceInOrderIncludingRefusals) {
  ListenerHost lHost(&mTable);
  // "echo " is 5 characters, and 95 more make exactly 100, the longest line accepted. The refused
  // line further down has 5 + 195 = 200, and "echo in-step" after it shows that its second hundred
  // was thrown away.
  std::string const lHundred = "echo " + std::string(95, 'x');
  // A line of blanks is a command with an empty word, hence the two spaces in its refusal. The
  // percent signs must come back unchanged, which they would not if the text were used as a
  // format. The NUL ends the line, so "hidden" is not part of the echoed word.
  sExpectReplies(lHost, {
                            {"echo hello", "hello"},
                            {"   EcHo   spaced  trailing words", "spaced"},
                            {"E", ""},
                            {"quiet", ""},
                            {"   ", "The command task  is invalid\n"},
                            {"StopModule latency", "The command task StopModule is invalid\n"},
                            {"SP", "The command task SP is invalid\n"},
                            {"refuse", "refused by the handler\n"},
                            {"echo after-refusal", "after-refusal"},
                            {"echo 100%s%n", "100%s%n"},
                            {std::string("echo nul") + std::string(1, '\0') + "hidden", "nul"},
                            // Exactly the line buffer: taken whole.
                            {lHundred, std::string(95, 'x')},
                            // Longer than the line buffer: refused, and the
                            // rest of the line is not taken for a command.
                            {"echo " + std::string(195, 'y'),
                             "The command line is longer than 100 bytes and was refused\n"},
                            {"echo in-step", "in-step"},
                        });
  EXPECT_TRUE(lHost.listenerRuns());
}

TEST_F(SensorCommandListener, AHaltingFailureEndsTheThreadsWithoutAReply) {
  ListenerHost lHost(&mTable);
  EXPECT_EQ("ok", lHost.exchange("echo ok"));
  // Uses send rather than exchange, because no reply follows and reading one would block the test.
  lHost.send("halt");
  // The listener works in a thread of its own, so both effects are polled for up to 5000 ms: first
  // the request that the whole system exit, then the end of the thread itself.
  EXPECT_TRUE(quvtest::waitFor([&] { return lHost.system().isSetForExit(); }, 5000));
  EXPECT_TRUE(quvtest::waitFor([&] { return !lHost.listenerRuns(); }, 5000));
  EXPECT_TRUE(lHost.statusStaysQuiet(1));
}

TEST_F(SensorCommandListener, StopsWithinItsWaitWithoutWritingAnything) {
  ListenerHost lHost(&mTable);
  auto lStart = std::chrono::steady_clock::now();
  // The listener has had no command and sits in its wait for one. stop returns once the thread has
  // ended, so the time measured covers how long it takes to notice the exit request.
  lHost.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - lStart, std::chrono::seconds(5));
  EXPECT_FALSE(lHost.listenerRuns());
  // The thread is gone by now and can write nothing later, so a wait of 0 is enough.
  EXPECT_TRUE(lHost.statusStaysQuiet(0));
}

// The sensor's own table, through the listener, for the commands that need
// only the process framework.
class SensorFrameworkCommands : public ::testing::Test {
 protected:
  // The log level belongs to the whole process and SLL changes it, so it is saved here and put
  // back in the destructor. Otherwise one test's level would carry over into those that follow.
  SensorFrameworkCommands() : mSavedCode(LogGetCode()) {}
  ~SensorFrameworkCommands() override { LogSetCode(mSavedCode); }
  static unsigned int sSetting(VQCSystem& arSystem, char const* acpName) {
    VQCPointer<VQCMultiType> lValue;
    arSystem.getSetting(VQCString(acpName), lValue);
    return lValue->getUnsignedInt();
  }
  unsigned int mSavedCode;
};

TEST_F(SensorFrameworkCommands, SetLogLevelSetsInPlaceAndRefusesWhatIsNotANumber) {
  ListenerHost lHost(nullptr);
  std::string const lInvalid = "The log level specified is invalid";
  // 4294967295 is the largest 32-bit number and is accepted; one more is refused, as are a sign, a
  // word and a missing argument. The last good value, 127, stands before the four refusals, so the
  // checks below also show that a refused line changes nothing.
  sExpectReplies(lHost, {
                            {"SLL 255", "Set the log level to 255\n"},
                            {"setloglevel 63 extra", "Set the log level to 63\n"},
                            {"SLL 0", "Set the log level to 0\n"},
                            {"SLL 4294967295", "Set the log level to 4294967295\n"},
                            {"SLL 127", "Set the log level to 127\n"},
                            {"SLL", lInvalid},
                            {"SLL abc", lInvalid},
                            {"SLL -1", lInvalid},
                            {"SLL 4294967296", lInvalid},
                        });
  // The level lives in two places, the DebugLevel setting and the log itself, and the command must
  // bring both to the same value.
  EXPECT_EQ(127u, sSetting(lHost.system(), "DebugLevel"));
  EXPECT_EQ(127u, LogGetCode());
  EXPECT_TRUE(lHost.listenerRuns());
}

// The operator's side: the real quv-cli against the listener, the session
// that the operation guide shows.
TEST_F(SensorFrameworkCommands, AnOperatorSessionThroughQuvCli) {
  ListenerHost lHost(nullptr);
  quvtest::CliRun lCli(lHost.dir(), {"sensor"});
  // The first three lines reach the listener and come back as replies. quit yields no sensor
  // reply, just the client's own exit text after a last prompt.
  lCli.type("sll 63\nh sll\nSP latency\nquit\n");
  EXPECT_EQ(0, lCli.finish());
  // Each reply is printed behind its own "[sensor]: " prompt. A refused command is an ordinary
  // reply as well: it goes to standard output, standard error stays empty and the exit code stays
  // 0.
  EXPECT_EQ(
      "\n[sensor]: Set the log level to 63\n"
      "\n[sensor]: SetLogLevel(SLL) - sets the log level\nUsage: SLL <level>\nEg :SLL 255, SetLogLevel 63\n"
      "\n[sensor]: The command task SP is invalid\n"
      "\n[sensor]: \nexiting...\n\n",
      lCli.out());
  EXPECT_EQ("", lCli.err());
  // The level changes in this process, where the listener runs, which proves that the client's
  // line went through the fifos.
  EXPECT_EQ(63u, LogGetCode());
}

TEST_F(SensorFrameworkCommands, BecomeSnifferMayBeGivenAgainAndSetsSniffMode) {
  ListenerHost lHost(nullptr);
  sExpectReplies(lHost, {
                            {"BS", "Set the SENSOR to sniff COLLECTOR \n"},
                            {"becomesniffer now", "Set the SENSOR to sniff COLLECTOR \n"},
                        });
  VQCPointer<VQCMultiType> lValue;
  lHost.system().getSetting(VQCString("SniffCollector"), lValue);
  // The setting is held as a signed char, so its kind is checked before the value is read with a
  // cast to that type.
  EXPECT_EQ(VQMT_SignedChar, lValue->getKind());
  EXPECT_EQ(1, (signed char)*lValue);
  EXPECT_TRUE(lHost.listenerRuns());
}

TEST_F(SensorFrameworkCommands, HelpAnswersTheGeneralTextOrTheTopicNamedInAnyCase) {
  ListenerHost lHost(nullptr);
  std::string const lGeneral =
      "Sensor Commands:\nSetLogLevel (SLL) \nGetCollector (GC) \nBecomeSniffer(BS) \nStopModule(SP) \n"
      "StartModule(ST)\nGetData(GDT) \nPauseReporting(PRT) \nResumereporting(RRT)\nSetCollectionPeriod(SCP) \n"
      "Help(H) \nParenthesis shows short forms of commands.\nCommands(including the short forms) are case "
      "insensitive\nFor info for a command type 'help <command>' or 'h <command>'\nEg : Help sll, h dumplatency\n";
  std::string const lSetLogLevel =
      "SetLogLevel(SLL) - sets the log level\nUsage: SLL <level>\nEg :SLL 255, SetLogLevel 63\n";
  std::string const lStopModule =
      "StopModule(SP) - stops a module.\nUsage : SP <name>\nname - latency or scope\n"
      "Eg : SP latency, StopModule scope \n";
  std::string const lResume =
      "ResumeReporting(PRT) - Resume Reporting Data.\nUsage : ResumeReporting\nEg : ResumeReporting, RRT\n";
  // A topic without a text of its own, such as "vqc", "help" or an unknown word, gets the general
  // text instead of a refusal, and blanks after the command count as no topic. Replies are
  // compared whole, so trailing blanks and spelling in the texts above are part of what is
  // expected.
  sExpectReplies(lHost, {
                            {"H", lGeneral},
                            {"help", lGeneral},
                            {"HELP   ", lGeneral},
                            {"H sll", lSetLogLevel},
                            {"help SetLogLevel", lSetLogLevel},
                            {"help stopmodule", lStopModule},
                            {"h RRT", lResume},
                            {"help vqc", lGeneral},
                            {"H help", lGeneral},
                            {"H nosuchtopic", lGeneral},
                        });
  EXPECT_EQ(lGeneral, sGetCommandsHelp());
}

}  // namespace

namespace {

// GetData's output file lies in a shared directory: a new file is the user's
// alone, its content is the last reply only, and a link or fifo put at the
// path is refused with the reply the operator sees, leaving its target alone.
TEST(SensorGetDataFile, WritesPrivatelyAndRefusesLinksAndFifos) {
  quvtest::TempDir lDir;
  std::string lPath = lDir.file("SensorGetData");
  // The second reply is shorter than the first, 13 characters against 18. A file that was not
  // emptied before the second write would still end in the tail of the first.
  sWriteReplyFile(lPath, "Got Captured Data\n");
  sWriteReplyFile(lPath, "Got no output");
  EXPECT_EQ("Got no output", quvtest::readFile(lPath));
  struct stat lInfo;
  ASSERT_EQ(0, stat(lPath.c_str(), &lInfo));
  // The mask removes the file type from st_mode and leaves the permission bits; 0600 is read and
  // write for the owner and nothing for others.
  EXPECT_EQ(0600u, lInfo.st_mode & 0777);

  std::string lTarget = lDir.file("target");
  std::string lLink = lDir.file("link");
  std::string lFifo = lDir.file("fifo");
  sWriteReplyFile(lTarget, "keep");
  ASSERT_EQ(0, symlink(lTarget.c_str(), lLink.c_str()));
  ASSERT_EQ(0, mkfifo(lFifo.c_str(), 0600));
  // The third path fails for another reason, a missing directory, yet all three must give the same
  // message with the path in it. Nobody reads the fifo, so a plain blocking open for writing would
  // hang here; the refusal has to come without waiting.
  for (std::string const& lcrPath : {lLink, lFifo, lDir.file("no/such/dir")}) {
    try {
      sWriteReplyFile(lcrPath, "data");
      ADD_FAILURE() << lcrPath << " was written";
    } catch (VQCInvalidEx const& lcrEx) {
      EXPECT_EQ("Failed to open the file " + lcrPath + "\n", std::string(lcrEx.what()));
    }
  }
  EXPECT_EQ("keep", quvtest::readFile(lTarget));
  EXPECT_STREQ("/tmp/SensorGetData", gcDefaultGetDataFile);
}

}  // namespace

namespace {

// The arguments as a handler sees them: the rest of the line and the blank
// that the listener appends.
std::istringstream sArgs(std::string const& acrRest) { return std::istringstream(acrRest + " "); }

TEST(SensorCommandArguments, StartModuleLatencyTakesAllThreeNumbersOrNone) {
  struct Case {
    std::string mArgs;
    std::string mRefusal;  // empty: accepted
    unsigned int mSearchType, mBase, mStep;
  };
  // No argument at all keeps the defaults 2, 0 and 1, but once a first number is given the other
  // two are required. A refusal must leave the outputs alone: in "3 b 1" the 3 is a good search
  // type, yet 2 is still expected because the base after it fails. Words after the third number
  // are ignored.
  Case const lCases[] = {
      {"", "", 2, 0, 1},
      {"2 1 0", "", 2, 1, 0},
      {"258 0 1 trailing", "", 258, 0, 1},
      {"4294967295 4294967295 4294967295", "", 4294967295u, 4294967295u, 4294967295u},
      {"x", "The latency search type specified is invalid", 2, 0, 1},
      {"-1 0 1", "The latency search type specified is invalid", 2, 0, 1},
      {"4294967296 0 1", "The latency search type specified is invalid", 2, 0, 1},
      {"3", "The latency base specified is invalid", 2, 0, 1},
      {"3 b 1", "The latency base specified is invalid", 2, 0, 1},
      {"2 1", "The latency step specified is invalid", 2, 0, 1},
      {"2 1 s", "The latency step specified is invalid", 2, 0, 1},
  };
  for (Case const& lcrCase : lCases) {
    unsigned int lSearchType = 2, lBase = 0, lStep = 1;
    std::string lReply;
    std::istringstream lArgs = sArgs(lcrCase.mArgs);
    try {
      sProcessStartLatencyParams(lArgs, lSearchType, lBase, lStep, lReply);
      // Reached when nothing was thrown, so the case must be one with an empty refusal.
      EXPECT_EQ("", lcrCase.mRefusal) << "'" << lcrCase.mArgs << "' was accepted";
    } catch (VQCInvalidEx const& lcrEx) {
      // The refusal is delivered twice, as the exception's text and in the reply, and the two must
      // agree.
      EXPECT_EQ(lcrCase.mRefusal, lcrEx.what()) << lcrCase.mArgs;
      EXPECT_EQ(lcrCase.mRefusal, lReply) << lcrCase.mArgs;
    }
    EXPECT_EQ(lcrCase.mSearchType, lSearchType) << lcrCase.mArgs;
    EXPECT_EQ(lcrCase.mBase, lBase) << lcrCase.mArgs;
    EXPECT_EQ(lcrCase.mStep, lStep) << lcrCase.mArgs;
  }
}

TEST(SensorCommandArguments, PeriodAndVersionAreNumbersUpTo65535) {
  // A second value of -1 marks a refusal; it cannot be mistaken for a result, as those run from 0
  // to 65535. 65536 is one past the 16-bit range, and the twenty digits overflow even 64 bits.
  // "258 words" gives 258, since one word is read.
  for (auto const& lcrCase : std::vector<std::pair<std::string, int>>{
           {"0", 0}, {"60", 60}, {"65535", 65535}, {"258 words", 258}, {"", -1}, {"abc", -1}, {"-1", -1},
           {"65536", -1}, {"99999999999999999999", -1}}) {
    std::string lReply;
    std::istringstream lArgs = sArgs(lcrCase.first);
    if (lcrCase.second >= 0) {
      EXPECT_EQ(lcrCase.second, sReadShortArgument(lArgs, lReply)) << lcrCase.first;
    } else {
      EXPECT_THROW(sReadShortArgument(lArgs, lReply), VQCInvalidEx) << lcrCase.first;
      EXPECT_EQ("Invalid value specified in input", lReply) << lcrCase.first;
    }
  }
  // The lower limit is a check of its own: 0 and 59 are good numbers to sReadShortArgument and are
  // turned down here. An empty text means that the period is accepted, as for 60, the limit
  // itself.
  EXPECT_EQ("Error: Invalid period specified: 59 seconds\nPeriod cannot be less than: 60 seconds\n",
            sCollectionPeriodRefusal(59));
  EXPECT_EQ("Error: Invalid period specified: 0 seconds\nPeriod cannot be less than: 60 seconds\n",
            sCollectionPeriodRefusal(0));
  EXPECT_EQ("", sCollectionPeriodRefusal(60));
}

TEST(SensorCommandArguments, GetDataTypeWordIsCaseSensitiveAndTheFileDefaultsToTmp) {
  struct Case {
    std::string mArgs;
    bool mImmediate;
    std::string mPath;
  };
  // A lone "i" in lower case asks for immediate data; "I", ".", "r" or no word does not. As the
  // second word "." stands for the default path, and anything after the path is ignored.
  Case const lCases[] = {
      {"", false, "/tmp/SensorGetData"},       {"i", true, "/tmp/SensorGetData"},
      {". .", false, "/tmp/SensorGetData"},    {"I", false, "/tmp/SensorGetData"},
      {". /tmp/abc", false, "/tmp/abc"},       {"r /tmp/abc", false, "/tmp/abc"},
      {"i /tmp/x trailing", true, "/tmp/x"},
  };
  for (Case const& lcrCase : lCases) {
    // Starts as the opposite of the expected value, so a parser that left it unset would fail,
    // even for the empty line.
    bool lImmediate = !lcrCase.mImmediate;
    std::string lPath;
    std::istringstream lArgs = sArgs(lcrCase.mArgs);
    sParseGetDataArgs(lArgs, lImmediate, lPath);
    EXPECT_EQ(lcrCase.mImmediate, lImmediate) << lcrCase.mArgs;
    EXPECT_EQ(lcrCase.mPath, lPath) << lcrCase.mArgs;
  }
}

}  // namespace
