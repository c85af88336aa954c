// The system object's own part, settings, ids, buffers, option parsing, the
// process instance manager and the pid-file heartbeat.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CommonHeartbeat.h"
#include "DaemonMain.h"
#include "NidByIncrementCreator.h"
#include "ProcessInstanceManager.h"
#include "System.h"
#include "SystemMain.h"
#include "SystemTestSupport.h"
#include "TestSupport.h"

using quvtest::Child;
using quvtest::TestSystem;

namespace {

std::string sRead(std::string const& acrPath) { return quvtest::readFile(acrPath); }

// Truncation makes each call replace the whole text, and the stream closes on return, so the code
// under test reads the complete new content.
void sWrite(std::string const& acrPath, std::string const& acrText) {
  std::ofstream lOut(acrPath, std::ios::trunc);
  lOut << acrText;
}

// With acWriteNumber false the child stops short of writing its number, as
// an instance does that is still starting.
char sStartInstance(Child& arChild, std::string const& acrPath, bool acWriteNumber = true) {
  // Callers compare the returned letter with 'o', the answer of a child that got hold of the
  // instance; a test that went on without it would be asking about a peer that is not there.
  return quvtest::startInstance(arChild, acrPath, acWriteNumber);
}

// ASSERT_TRUE returns from this helper alone. The calling test is marked failed but runs on, with
// the file keeping the time it had before.
void sSetModTime(std::string const& acrPath, time_t acSeconds) { ASSERT_TRUE(quvtest::setModTime(acrPath, acSeconds)); }

}  // namespace

// ------------------------------------------------------------ system object

TEST(SystemObject, NewObjectHoldsItsDefaults) {
  TestSystem lSystem("quv-xx");
  EXPECT_TRUE(lSystem.getName() == "quv-xx");
  EXPECT_TRUE(lSystem.getHostName() == "localhost");
  EXPECT_TRUE(lSystem.getOsVariant() == "");
  EXPECT_FALSE(lSystem.isSetForExit());
  // The exit mutex exists from construction on, while the helpers and the address checked below
  // are still null: those are filled in by preInit() and init().
  EXPECT_TRUE(lSystem.mExitMutex != 0);
  EXPECT_FALSE(lSystem.getVersion() != 0);
  EXPECT_FALSE(lSystem.getAddress() != 0);
  EXPECT_FALSE(lSystem.getProtocolHelper() != 0);
  EXPECT_FALSE(lSystem.mAuxMutex != 0);
  EXPECT_FALSE(lSystem.hasProcessInstanceManager());
  EXPECT_EQ(0u, lSystem.mReaders.numberOfElements());
  EXPECT_EQ(0u, lSystem.mThreadComponents.numberOfElements());
  EXPECT_EQ(0u, lSystem.mSettings.size());
  EXPECT_EQ(0u, lSystem.mBufferSizes.size());
  // These are reserved capacities, not element counts. TablesGrowBeyondTheirReservedRoom goes past
  // two of them, with 8 conditionals against 7 and 6 readers against 5.
  EXPECT_EQ(10u, lSystem.mCmdLineArgDescs.capacity());
  EXPECT_EQ(7u, lSystem.mConditionals.capacity());
  EXPECT_EQ(1u, lSystem.mThreadPools.capacity());
  EXPECT_EQ(5u, lSystem.mSynchQueues.capacity());
  EXPECT_EQ(5u, lSystem.mReaders.capacity());
  // Room for the eight thread components of the sensor and more, so the
  // table never moves while threads run.
  EXPECT_GE(lSystem.mThreadComponents.capacity(), 8u);
}

// Setting the flag twice must be harmless, since it is a state and not a toggle.
TEST(SystemObject, ExitFlagSetOnceAndStays) {
  TestSystem lSystem;
  EXPECT_FALSE(lSystem.isSetForExit());
  lSystem.setForExit();
  EXPECT_TRUE(lSystem.isSetForExit());
  lSystem.setForExit();
  EXPECT_TRUE(lSystem.isSetForExit());
}

TEST(SystemObject, BasePreInitAndInitProvideTheServices) {
  TestSystem lSystem;
  // preInit() comes before init(). The protocol helper and the address, null in a new object, must
  // be there once both have run.
  lSystem.preInit();
  lSystem.init();
  EXPECT_TRUE(lSystem.getProtocolHelper() != 0);
  EXPECT_TRUE(lSystem.getNumericIdManager() != 0);
  EXPECT_TRUE(lSystem.getAddress() != 0);
  EXPECT_EQ(VQOS_Linux, lSystem.getOs());
  EXPECT_FALSE(lSystem.getOsVariant() == "");
}

TEST(SystemObject, TablesGrowBeyondTheirReservedRoom) {
  TestSystem lSystem;
  // Eight conditionals exceed the reserved seven, so the table has to grow while it is being
  // filled.
  lSystem.addConditionals(8);
  for (int lIndex = 0; lIndex < 6; ++lIndex) {
    VQCPointer<VQCReader> lReader(new quvtest::SilentReader);
    lSystem.mReaders.add(lReader);
  }
  EXPECT_EQ(8u, lSystem.mConditionals.numberOfElements());
  EXPECT_EQ(6u, lSystem.mReaders.numberOfElements());
  // Number 7 is the last of the eight and exists only because the table grew. An exception from
  // either call would fail the test, and the wait of 0 keeps it short.
  lSystem.signal(7);
  lSystem.timedWait(7, 0);
}

// Numbers count from 0 in the order of adding. Comparing the raw pointers shows that the very
// object added comes back.
TEST(SystemObject, ReadersAndWritersByNumber) {
  TestSystem lSystem;
  VQCPointer<VQCReader> lFirst(new quvtest::SilentReader);
  VQCPointer<VQCReader> lSecond(new quvtest::SilentReader);
  lSystem.mReaders.add(lFirst);
  lSystem.mReaders.add(lSecond);
  EXPECT_EQ(lSecond.get(), lSystem.getReader(1).get());
  VQCPointer<VQCWriter> lWriter(new quvtest::NullWriter);
  lSystem.mWriters.add(lWriter);
  EXPECT_EQ(lWriter.get(), lSystem.getWriter(0).get());
}

TEST(SystemObjectDeathTest, ReaderAndWriterNumbersAreChecked) {
  // The threadsafe style starts the test program anew for the statement that is to exit, instead
  // of just forking, so threads of the parent process cannot disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestSystem lSystem;
        lSystem.getReader(0);
      },
      testing::ExitedWithCode(1), "Assertion \\[ acReaderNo < this->mReaders.numberOfElements\\(\\) \\] failed");
  // With two readers the valid numbers are 0 and 1, so 2, equal to the count, is the first one out
  // of range. The pattern also requires the method and the header in the message.
  EXPECT_EXIT(
      {
        TestSystem lSystem;
        VQCPointer<VQCReader> lFirst(new quvtest::SilentReader);
        VQCPointer<VQCReader> lSecond(new quvtest::SilentReader);
        lSystem.mReaders.add(lFirst);
        lSystem.mReaders.add(lSecond);
        lSystem.getReader(2);
      },
      testing::ExitedWithCode(1), "getReader backend/system/include/System:.*acReaderNo < this->mReaders");
  EXPECT_EXIT(
      {
        TestSystem lSystem;
        lSystem.getWriter(0);
      },
      testing::ExitedWithCode(1),
      "getWriter backend/system/include/System:.*Assertion \\[ acWriterNo < this->mWriters.numberOfElements\\(\\) \\] "
      "failed");
}

TEST(SystemObjectDeathTest, HelpExitsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern matches whatever is written to stderr, so this checks the exit code 0 and
  // not the help text.
  EXPECT_EXIT(
      {
        TestSystem lSystem;
        lSystem.displayHelpAndExit();
      },
      testing::ExitedWithCode(0), "");
}

// ----------------------------------------------------------------- settings

TEST(Settings, AddGetAndDuplicate) {
  TestSystem lSystem;
  VQCPointer<VQCMultiType> lValue(new VQCMultiType(static_cast<unsigned int>(7)));
  // The table holds the pointer itself: reading the setting gives back the same object, not one of
  // equal value.
  lSystem.addSetting("DebugLevel", lValue);
  VQCPointer<VQCMultiType> lRead;
  lSystem.getSetting("DebugLevel", lRead);
  EXPECT_EQ(lValue.get(), lRead.get());

  VQCPointer<VQCMultiType> lSecond(new VQCMultiType(static_cast<unsigned int>(9)));
  try {
    // A second add must raise and leave the first value in place, which the read after the catch
    // confirms. setSetting() is the call that replaces.
    lSystem.addSetting("DebugLevel", lSecond);
    FAIL() << "a second addSetting of one name must raise";
  } catch (VQCExistsEx const& acrException) {
    EXPECT_EQ(10u, acrException.getCode());
  }
  lSystem.getSetting("DebugLevel", lRead);
  EXPECT_EQ(lValue.get(), lRead.get());

  try {
    // A failed lookup must not touch the output argument: lRead still points to the value from the
    // read before.
    lSystem.getSetting("Absent", lRead);
    FAIL() << "an absent setting must raise";
  } catch (VQCNotFoundEx const& acrException) {
    EXPECT_EQ(8u, acrException.getCode());
  }
  EXPECT_EQ(lValue.get(), lRead.get());
}

TEST(Settings, SetSettingReplacesInPlace) {
  TestSystem lSystem;
  VQCPointer<VQCMultiType> lFirst(new VQCMultiType(static_cast<unsigned int>(3)));
  VQCPointer<VQCMultiType> lSecond(new VQCMultiType(static_cast<unsigned int>(5)));
  // The first call adds the name, as nothing is stored yet, and the second replaces its value. The
  // table therefore ends with 1 entry and not 2.
  lSystem.setSetting("DebugLevel", lFirst);
  lSystem.setSetting("DebugLevel", lSecond);
  VQCPointer<VQCMultiType> lRead;
  lSystem.getSetting("DebugLevel", lRead);
  EXPECT_EQ(lSecond.get(), lRead.get());
  EXPECT_EQ(1u, lSystem.mSettings.size());
}

TEST(Settings, ApplySettingsSetsTheLogCode) {
  TestSystem lSystem;
  // The log code belongs to the whole process, not to lSystem, so it is saved here and put back at
  // the end. Otherwise later tests would log with 0x1f.
  unsigned int lSaved = getLogCode();
  VQCPointer<VQCMultiType> lLevel(new VQCMultiType(static_cast<unsigned int>(0x1f)));
  lSystem.setSetting("DebugLevel", lLevel);
  lSystem.applySettings();
  EXPECT_EQ(0x1fu, getLogCode());
  setLogCode(lSaved);
}

// --------------------------------------------------------------- numeric ids

TEST(NumericIds, IncrementCreatorStartsAtFirstAndWraps) {
  // The capture has to exist before the creator is built, because the lines checked below are
  // written by its constructors.
  quvtest::LogCapture lLog;
  VQCNidByIncrementCreator lCreator(1, 0xFFFFFFF0u);
  EXPECT_EQ(1u, lCreator.getFirstId());
  EXPECT_EQ(4294967280u, lCreator.getLastId());
  // Asking for the next id does not use it up; generateId() is the call that moves on.
  EXPECT_EQ(1u, lCreator.getNextId());
  auto lLines = lLog.lines();
  // Base class and derived class each log an "Entered" and a "Left" line, the base first, which
  // makes four. The ASSERT ends the test here if there are fewer, before lLines[3] would read past
  // the end.
  ASSERT_EQ(4u, lLines.size());
  EXPECT_NE(std::string::npos, lLines[0].find("VQCNumericIdCreator backend/common/include/NumericIdCreator"));
  EXPECT_NE(std::string::npos, lLines[0].find("Entered"));
  EXPECT_NE(std::string::npos, lLines[1].find("Left"));
  EXPECT_NE(std::string::npos, lLines[2].find("VQCNidByIncrementCreator backend/common/include/NidByIncrementCreator"));
  EXPECT_NE(std::string::npos, lLines[3].find("Left"));

  // Both ends of the range belong to it: 5, 6 and 7 are handed out, then the creator starts over
  // at 5.
  VQCNidByIncrementCreator lSmall(5, 7);
  EXPECT_EQ(5u, lSmall.generateId());
  EXPECT_EQ(6u, lSmall.generateId());
  EXPECT_EQ(7u, lSmall.generateId());
  EXPECT_EQ(5u, lSmall.generateId());
}

TEST(NumericIds, ManagerUsesCreatorAndReusesReturnedIds) {
  TestSystem lSystem;
  // preInit() alone provides the id manager; it has no creator yet, so the first request for an id
  // raises.
  lSystem.preInit();
  unsigned int lId = 0;
  EXPECT_THROW(lSystem.generateNumericId(lId), VQCNotFoundEx);
  VQCPointer<VQCNumericIdCreator> lCreator(new VQCNidByIncrementCreator(1, 0xFFFFFFF0u));
  lSystem.getNumericIdManager()->setCreator(lCreator);
  lSystem.generateNumericId(lId);
  EXPECT_EQ(1u, lId);
  lSystem.generateNumericId(lId);
  EXPECT_EQ(2u, lId);
  // A returned id goes out again before a new one is made. After 1 and 2, returning 1 gives 1 once
  // more, and the creator then carries on with 3, its own count unaffected by the return.
  lSystem.returnNumericId(1);
  lSystem.generateNumericId(lId);
  EXPECT_EQ(1u, lId);
  lSystem.generateNumericId(lId);
  EXPECT_EQ(3u, lId);
}

// ------------------------------------------------------------------ buffers

TEST(Buffers, GetGivesTheLengthAskedForAndReuseLetsGo) {
  TestSystem lSystem;
  unsigned int const lSizes[] = {32, 128, 2048};
  for (unsigned int lSize : lSizes) lSystem.mBufferSizes.push_back(lSize);
  VQCPointer<VQCBufferManager> lManager(new VQCBufferManager(&lSystem));
  lSystem.mBufferManager = lManager;
  // The requests cover each relation to the sizes 32, 128 and 2048: 0 and 1 below the smallest, 32
  // and 2048 exact, 100 in between and 5000 above the largest. The length reported must be the one
  // asked for, not the next size up.
  for (unsigned int lSize : {0u, 1u, 32u, 100u, 2048u, 5000u}) {
    VQCPointer<VQCBuffer> lBuffer;
    lSystem.getBuffer(lSize, lBuffer);
    ASSERT_TRUE(lBuffer != 0);
    EXPECT_EQ(lSize, lBuffer->getLength());
    // A buffer is handed out filled with zeros over its whole length. For a request of 0 bytes the
    // loop does not run.
    for (unsigned int lIndex = 0; lIndex < lSize; ++lIndex) ASSERT_EQ(0, lBuffer->byte(lIndex));
    // The second pointer raises the use count to 2. reuseBuffer() then empties lBuffer, and a
    // count of 1 shows that lOther is the sole holder left, with no reference kept by the manager.
    VQCPointer<VQCBuffer> lOther = lBuffer;
    lSystem.reuseBuffer(lBuffer);
    EXPECT_FALSE(lBuffer != 0);
    // Another holder keeps the buffer: it is not handed out again.
    EXPECT_EQ(1u, lOther.useCount());
    lSystem.clearBuffer(lOther);
    EXPECT_FALSE(lOther != 0);
  }
}

// ---------------------------------------------------------- queues and lists

TEST(QueuesAndLists, ByNumber) {
  TestSystem lSystem;
  VQCPointer<VQCSynchQueue> lQueue(new VQCSynchQueue);
  lSystem.mSynchQueues.add(lQueue);
  VQCPointer<VQCSynchList> lList(new VQCSynchList);
  lSystem.mSynchLists.add(lList);

  // The lengths 1, 2 and 3 play no part here; the tests below tell the items apart by address.
  VQCPointer<VQCQueueable> lA(new VQCBuffer(1, 0));
  VQCPointer<VQCQueueable> lB(new VQCBuffer(2, 0));
  VQCPointer<VQCQueueable> lC(new VQCBuffer(3, 0));
  EXPECT_TRUE(lSystem.isQueueEmpty(0));
  lSystem.enqueue(0, lA);
  lSystem.enqueue(0, lB);
  // queueFront() looks without removing, so the dequeue() after it returns the same item. That
  // leaves lB for queueClear() to drop.
  EXPECT_EQ(lA.get(), lSystem.queueFront(0).get());
  EXPECT_EQ(lA.get(), lSystem.dequeue(0).get());
  lSystem.queueClear(0);
  EXPECT_TRUE(lSystem.isQueueEmpty(0));
  // Taking from an empty queue raises at once instead of waiting for an item.
  EXPECT_THROW(lSystem.dequeue(0), VQCNotFoundEx);

  // enlistFront() puts lA ahead of lB, and lC goes to the end, so the list reads lA, lB, lC.
  lSystem.enlist(0, lB);
  lSystem.enlistFront(0, lA);
  lSystem.enlist(0, lC);
  EXPECT_EQ(3u, lSystem.listSize(0));
  EXPECT_EQ(lA.get(), lSystem.listFront(0).get());
  VQCSystem::ListType::iterator lIt = lSystem.listBegin(0);
  ++lIt;
  // The iterator stands on lB. listErase() takes it by reference and moves it on to the item that
  // followed, lC, so a loop can go on with it after an erase.
  lSystem.listErase(0, lIt);
  EXPECT_EQ(lC.get(), lIt->get());
  EXPECT_EQ(lC.get(), lSystem.delistBack(0).get());
  EXPECT_EQ(lA.get(), lSystem.delist(0).get());
  EXPECT_TRUE(lSystem.isListEmpty(0));
  EXPECT_THROW(lSystem.delist(0), VQCNotFoundEx);
  // With a time limit of 0 an empty list raises the time-out at once, while the same call after
  // the next enlist() returns because an item is there.
  EXPECT_THROW(lSystem.waitOnEmptyList(0, 0), VQCTimeOutEx);
  lSystem.enlist(0, lA);
  lSystem.waitOnEmptyList(0, 0);
  lSystem.listClear(0);
  EXPECT_EQ(0u, lSystem.listSize(0));
}

// -------------------------------------------------------------------- options

namespace {

// The number counts the words an option takes up on the command line: 1 for a flag standing alone,
// 2 for an option followed by its value.
VQCVector<VQSCommandLineArgumentDesc> sDescs() {
  VQCVector<VQSCommandLineArgumentDesc> lDescs(4);
  VQSCommandLineArgumentDesc lFlag = {1, "-h"};
  VQSCommandLineArgumentDesc lValue = {2, "-d"};
  VQSCommandLineArgumentDesc lOther = {2, "-D"};
  lDescs.add(lFlag);
  lDescs.add(lValue);
  lDescs.add(lOther);
  return lDescs;
}

void sParse(VQCCommandLineParser& arParser, std::vector<char const*> acArguments) {
  // The parser gets a full argument vector, so the program name has to come first. The vector is
  // passed by value, which leaves the caller's list as it was, and it has no null at its end, so
  // the count has to mark the end.
  acArguments.insert(acArguments.begin(), "prog");
  arParser.parse(static_cast<int>(acArguments.size()), const_cast<char**>(acArguments.data()));
}

}  // namespace

TEST(CommandLine, FlagsValuesAndErrors) {
  VQCCommandLineParser lParser(sDescs());
  // An option given twice keeps its last value: "-d 7" followed later by "-d 9" reads as 9. A flag
  // that was given reads as an empty text, whereas one that was not given raises.
  sParse(lParser, {"-h", "-d", "7", "-D", "false", "-d", "9"});
  EXPECT_TRUE(lParser.getArgument("-h") == "");
  EXPECT_TRUE(lParser.getArgument("-d") == "9");
  EXPECT_TRUE(lParser.getArgument("-D") == "false");
  EXPECT_THROW(lParser.getArgument("-s"), VQCNotFoundEx);

  // The cases are an unknown option, a value missing at the end of the line, a word without a
  // dash, and two flags run together, which are not split into -h and -d.
  struct {
    std::vector<char const*> mArguments;
    char const* mMessage;
  } const lBad[] = {
      {{"-x"}, "Unknown option '-x'"},
      {{"-h", "-d"}, "Option -d needs a value"},
      {{"h"}, "Unknown option 'h'"},
      {{"-hd"}, "Unknown option '-hd'"},
  };
  for (auto const& lrCase : lBad) {
    // A new parser for each case keeps options read in one case from being found in the next.
    VQCCommandLineParser lOther(sDescs());
    try {
      sParse(lOther, lrCase.mArguments);
      // ADD_FAILURE records the failure and goes on with the remaining cases, where FAIL would
      // leave the test.
      ADD_FAILURE() << lrCase.mMessage;
    } catch (VQCInvalidEx const& acrException) {
      EXPECT_STREQ(lrCase.mMessage, acrException.what());
    }
  }
}

// ------------------------------------------------------ instance management

class InstanceManager : public testing::Test {
 protected:
  // The string is built anew on each call, so a pointer from pidFile().c_str() is good only until
  // the end of the statement it is used in.
  std::string pidFile() const { return mDir.file("quv-x.pid"); }

  // A child that takes the instance on the pid file and stays.
  void startHolder(std::string const& acrPath) { ASSERT_EQ('o', sStartInstance(mHolder, acrPath)); }

  // Members are destroyed in reverse order, so the holder goes before the directory that contains
  // its pid file. Keep the directory declared first.
  quvtest::TempDir mDir;
  Child mHolder;
};

TEST_F(InstanceManager, NewManagerHoldsPathAndNoInstance) {
  VQCProcessInstanceManager lManager(pidFile().c_str());
  EXPECT_TRUE(lManager.getPidFilePath() == pidFile().c_str());
  EXPECT_EQ(-1, lManager.getInstanceHandle());
  EXPECT_FALSE(lManager.getInstanceFlag());
}

TEST_F(InstanceManager, OneInstanceWritesItsPidAndReleasesOnExit) {
  VQCProcessInstanceManager lFirst(pidFile().c_str());
  // The manager is asked before it marks itself as running, the order the other tests follow too.
  // The number is in the file once markAsRunning() has returned.
  EXPECT_FALSE(lFirst.isAnInstanceRunning());
  lFirst.markAsRunning();
  EXPECT_EQ(std::to_string(getpid()) + "\n", sRead(pidFile()));
  // A second manager (another description of the same file) finds it taken.
  VQCProcessInstanceManager lSecond(pidFile().c_str());
  EXPECT_TRUE(lSecond.isAnInstanceRunning());
  EXPECT_THROW(lSecond.markAsRunning(), VQCExistsEx);
  // Giving up the instance also removes the pid file. The second manager, refused a moment ago,
  // now finds the instance free without being built again.
  lFirst.exitInstanceManagement();
  EXPECT_NE(0, access(pidFile().c_str(), F_OK));
  EXPECT_FALSE(lSecond.isAnInstanceRunning());
  lSecond.exitInstanceManagement();
}

TEST_F(InstanceManager, AStalePidFileIsTakenOver) {
  // A pid file with a number in it does not count as a running instance by itself. The comparison
  // of the whole text below also shows that nothing of the old number stays behind a shorter new
  // one.
  sWrite(pidFile(), "999999\n");
  VQCProcessInstanceManager lManager(pidFile().c_str());
  EXPECT_FALSE(lManager.isAnInstanceRunning());
  lManager.markAsRunning();
  EXPECT_EQ(std::to_string(getpid()) + "\n", sRead(pidFile()));
  lManager.exitInstanceManagement();
}

TEST_F(InstanceManager, ALinkIsNotFollowed) {
  std::string lTarget = mDir.file("elsewhere");
  // The target exists, so following the link would succeed. The failure to open therefore comes
  // from the link itself and not from a missing file.
  sWrite(lTarget, "");
  ASSERT_EQ(0, symlink(lTarget.c_str(), pidFile().c_str()));
  VQCProcessInstanceManager lManager(pidFile().c_str());
  EXPECT_THROW(lManager.isAnInstanceRunning(), VQCOpenFailedEx);
}

TEST_F(InstanceManager, ProcessStatusTellsTheLiveInstanceFromEverythingElse) {
  // The asker is built on a pid file of its own and is given the path to ask about with each call,
  // so the question does not touch its own instance.
  VQCProcessInstanceManager lAsker(mDir.file("own.pid").c_str());
  // No file.
  EXPECT_THROW(lAsker.getProcStatus(pidFile().c_str()), VQCClibGetProcStatusFailedEx);
  // No number in it.
  sWrite(pidFile(), "garbage\n");
  EXPECT_THROW(lAsker.getProcStatus(pidFile().c_str()), VQCClibGetProcStatusFailedEx);
  // A process that has ended.
  pid_t lGone = fork();
  ASSERT_GE(lGone, 0);
  // _exit() leaves the child without running destructors or the rest of the tests, so the
  // temporary directory is not removed under the parent.
  if (lGone == 0) _exit(0);
  int lStatus = 0;
  // Until it is waited for, an ended child keeps its process number as a zombie. After this call
  // the number names no process of this test.
  waitpid(lGone, &lStatus, 0);
  sWrite(pidFile(), std::to_string(lGone) + "\n");
  EXPECT_THROW(lAsker.getProcStatus(pidFile().c_str()), VQCClibGetProcStatusFailedEx);
  // A running process that is not the instance: the number was reused.
  Child lOther;
  pid_t lOtherPid = fork();
  ASSERT_GE(lOtherPid, 0);
  if (lOtherPid == 0) {
    // pause() returns after a signal that was handled, so the loop keeps the child alive until a
    // signal ends it.
    for (;;) pause();
  }
  // The Child object takes over the process number, since the forked process never ends by itself.
  lOther.reset(lOtherPid);
  sWrite(pidFile(), std::to_string(lOtherPid) + "\n");
  EXPECT_THROW(lAsker.getProcStatus(pidFile().c_str()), VQCClibGetProcStatusFailedEx);
  // The instance itself.
  unlink(pidFile().c_str());
  startHolder(pidFile());
  // The file must name the child and not the test process that started it.
  EXPECT_EQ(std::to_string(mHolder.pid()) + "\n", sRead(pidFile()));
  EXPECT_NO_THROW(lAsker.getProcStatus(pidFile().c_str()));
  // And once it has died.
  mHolder.kill();
  EXPECT_THROW(lAsker.getProcStatus(pidFile().c_str()), VQCClibGetProcStatusFailedEx);
}

// An instance that holds the pid file but has not written its number yet
// (the file still names an ended process) runs; once it has died it does not.
TEST_F(InstanceManager, ProcessStatusCountsAStartingInstanceAsRunning) {
  VQCProcessInstanceManager lAsker(mDir.file("own.pid").c_str());
  pid_t lGone = fork();
  ASSERT_GE(lGone, 0);
  if (lGone == 0) _exit(0);
  waitpid(lGone, nullptr, 0);
  sWrite(pidFile(), std::to_string(lGone) + "\n");
  ASSERT_EQ('o', sStartInstance(mHolder, pidFile(), false));
  // The file still names the ended process, so the answer that follows cannot come from the
  // number: it has to come from the hold the child has on the instance.
  EXPECT_EQ(std::to_string(lGone) + "\n", sRead(pidFile()));
  EXPECT_NO_THROW(lAsker.getProcStatus(pidFile().c_str()));
  mHolder.kill();
  EXPECT_THROW(lAsker.getProcStatus(pidFile().c_str()), VQCClibGetProcStatusFailedEx);
}

// A process that asks whether the instance runs holds a shared lock on its
// lock file for a moment: a start at that moment still gets the instance. A
// lock that stays held is another instance.
TEST_F(InstanceManager, AMomentaryLookDoesNotRefuseAStart) {
  // The lock is taken on a file beside the pid file, its name made by changing the ending:
  // quv-x.pid gives quv-x.lock.
  std::string const lLockFile = VQCProcessInstanceManager::lockFilePathOf(pidFile().c_str()).get();
  EXPECT_EQ(mDir.file("quv-x.lock"), lLockFile);
  // No manager has made the lock file yet, so the looker creates it. Its shared lock is enough to
  // keep an instance from taking the file for itself.
  int lLooker = open(lLockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lLooker, 0);
  ASSERT_EQ(0, flock(lLooker, LOCK_SH));
  VQCProcessInstanceManager lHeld(pidFile().c_str());
  // The lock is held throughout this call, so retrying does not help and the manager reports a
  // running instance.
  EXPECT_TRUE(lHeld.isAnInstanceRunning());
  // The lock goes away 4 ms later from another thread, while the next manager is asking. A single
  // attempt made before that would report a running instance, so the manager has to keep trying
  // for longer than this.
  std::thread lRelease([lLooker] {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    flock(lLooker, LOCK_UN);
  });
  VQCProcessInstanceManager lManager(pidFile().c_str());
  EXPECT_FALSE(lManager.isAnInstanceRunning());
  // The thread must be done before the descriptor is closed. Otherwise it could unlock a number
  // that is closed or already in use for another file.
  lRelease.join();
  close(lLooker);
  lManager.exitInstanceManagement();
}

TEST_F(InstanceManager, KillRunningInstanceStopsTheHolder) {
  VQCProcessInstanceManager lKiller(pidFile().c_str());
  EXPECT_THROW(lKiller.killRunningInstance(), VQCNotFoundEx);
  startHolder(pidFile());
  pid_t lPid = mHolder.pid();
  // The killer is not the parent of the holder and learns of it through the pid file alone.
  lKiller.killRunningInstance();
  // An end by a signal is reported as 128 plus its number, 143 for SIGTERM on Linux, which shows
  // that the holder was asked to terminate and did not exit by itself.
  EXPECT_EQ(128 + SIGTERM, mHolder.waitExit(std::chrono::seconds(5)));
  EXPECT_NE(0, kill(lPid, 0));
  // With the holder dead there is again nothing to kill, and the second request raises just as the
  // one before the start did.
  EXPECT_THROW(lKiller.killRunningInstance(), VQCNotFoundEx);
}

// ------------------------------------------------------------------ heartbeat

class Heartbeat : public testing::Test {
 protected:
  // mPath is made from mDir, which works because members are built in the order of their
  // declaration. Moving mPath above mDir would use the directory before it exists.
  Heartbeat() : mLog(), mPath(new VQCString(mDir.file("peer.pid").c_str())) {}

  quvtest::TempDir mDir;
  quvtest::LogCapture mLog;
  VQCPointer<VQCString> mPath;
  TestSystem mSystem;
};

TEST_F(Heartbeat, MissesCountUntilTheSecondRaises) {
  sWrite(mPath->get(), "1\n");
  // Fixed file times instead of waiting make the result independent of the clock and of how fast
  // the test runs.
  sSetModTime(mPath->get(), 1000);
  VQCCheckHeartbeat lCheck(mPath, &mSystem);
  lCheck.CheckStatus();  // records 1000
  EXPECT_EQ(1000, lCheck.getLastModTime());
  EXPECT_EQ(0u, lCheck.getMissCount());
  lCheck.CheckStatus();  // unchanged: 1
  EXPECT_EQ(1u, lCheck.getMissCount());
  EXPECT_EQ(0u, mLog.count({"-W-", "hasn't changed"}));
  try {
    lCheck.CheckStatus();  // unchanged: 2
    FAIL() << "the second miss must raise";
  } catch (VQCHeartbeatFailedEx const& acrException) {
    EXPECT_EQ(492u, acrException.getCode());
    EXPECT_STREQ("", acrException.what());
  }
  EXPECT_EQ(1u, mLog.count({"-W-", "CheckStatus", "Modfication time of the " + std::string(mPath->get()) +
                                                      " hasn't changed"}));
  // Raising does not reset the count: this check takes it from 2 to 3 and raises again, and so it
  // goes on until the file time changes.
  EXPECT_THROW(lCheck.CheckStatus(), VQCHeartbeatFailedEx);  // 3
  EXPECT_EQ(3u, lCheck.getMissCount());
  // A renewal resets the count; one miss after it raises nothing.
  sSetModTime(mPath->get(), 1005);
  lCheck.CheckStatus();
  EXPECT_EQ(0u, lCheck.getMissCount());
  lCheck.CheckStatus();
  EXPECT_EQ(1u, lCheck.getMissCount());
  // A time that moves backwards counts as a change.
  sSetModTime(mPath->get(), 900);
  lCheck.CheckStatus();
  EXPECT_EQ(0u, lCheck.getMissCount());
  EXPECT_EQ(900, lCheck.getLastModTime());
}

TEST_F(Heartbeat, AMissingFileCountsAsAMissWithoutTheUnchangedLine) {
  VQCCheckHeartbeat lCheck(mPath, &mSystem);
  // The file was never written, so reading its time fails. That counts as a miss with a warning of
  // its own, and the second one raises just like an unchanged time.
  lCheck.CheckStatus();
  EXPECT_EQ(1u, lCheck.getMissCount());
  EXPECT_EQ(1u, mLog.count({"-W-", "Failed in stat on " + std::string(mPath->get()) + " file"}));
  EXPECT_THROW(lCheck.CheckStatus(), VQCHeartbeatFailedEx);
  EXPECT_EQ(0u, mLog.count({"hasn't changed"}));
  // The file appears: its time is recorded and the count stays, so the next
  // unchanged check raises at once.
  sWrite(mPath->get(), "1\n");
  sSetModTime(mPath->get(), 2000);
  lCheck.CheckStatus();
  EXPECT_EQ(2u, lCheck.getMissCount());
  EXPECT_EQ(2000, lCheck.getLastModTime());
  // The count goes from 2 to 3. Only a change from a time already recorded sets it back to 0; the
  // first time recorded does not, or this check would be a harmless first miss.
  EXPECT_THROW(lCheck.CheckStatus(), VQCHeartbeatFailedEx);
}

TEST_F(Heartbeat, AnEpochTimeIsNeverRecorded) {
  sWrite(mPath->get(), "1\n");
  sSetModTime(mPath->get(), 0);
  VQCCheckHeartbeat lCheck(mPath, &mSystem);
  // A recorded time of 0 reads as nothing recorded yet. Each of the three rounds is thus treated
  // like a first check, and the unchanged time adds no miss.
  for (int lRound = 0; lRound < 3; ++lRound) lCheck.CheckStatus();
  EXPECT_EQ(0u, lCheck.getMissCount());
  EXPECT_EQ(0, lCheck.getLastModTime());
}

TEST_F(Heartbeat, SetHeartbeatRenewsOrRaises) {
  VQCSetHeartbeat lSet(mPath);
  // Renewing does not create a missing file: it raises. The trace line is written before the
  // attempt and "Left" only after success, so the log tells the two cases apart.
  EXPECT_THROW(lSet.SetHeartbeat(), VQCClibUtimeFailedEx);
  EXPECT_EQ(1u, mLog.count({"-T-", "SetHeartbeat", "Setting the mod time of " + std::string(mPath->get())}));
  EXPECT_EQ(0u, mLog.count({"SetHeartbeat", "Left"}));
  sWrite(mPath->get(), "1\n");
  sSetModTime(mPath->get(), 1000);
  lSet.SetHeartbeat();
  struct stat lRecord;
  ASSERT_EQ(0, stat(mPath->get(), &lRecord));
  // The time moves from 1000 to now. The 5 seconds allow for a slow machine and for file times
  // that lag a little behind the clock.
  EXPECT_GE(lRecord.st_mtime, time(0) - 5);
  EXPECT_EQ(1u, mLog.count({"SetHeartbeat", "Left"}));
}

TEST_F(Heartbeat, ProcessStatusNeedsTheSystemObject) {
  // A check given a plain interface object or none at all has no instance manager to ask, and
  // raises the same exception as for a peer that is not running.
  VQCSystemInterface lNotASystem;
  VQCCheckHeartbeat lCheck(mPath, &lNotASystem);
  EXPECT_THROW(lCheck.getProcStatus(), VQCClibGetProcStatusFailedEx);
  VQCCheckHeartbeat lNull(mPath, 0);
  EXPECT_THROW(lNull.getProcStatus(), VQCClibGetProcStatusFailedEx);
  // With the system object the question reaches the instance manager.
  VQCPointer<VQCProcessInstanceManager> lManager(new VQCProcessInstanceManager(mDir.file("own.pid").c_str()));
  mSystem.mProcessInstanceManager = lManager;
  VQCCheckHeartbeat lAsking(mPath, &mSystem);
  // The peer's pid file was not written in this test, so the manager finds no instance there and
  // the exception type is the same as above.
  EXPECT_THROW(lAsking.getProcStatus(), VQCClibGetProcStatusFailedEx);
}

// One check per period against a real peer that holds its pid file's
// instance. A peer killed after its last renewal is reported ended only at
// the second check in a row that finds its file unchanged, never at the
// first; a peer that lives but stopped renewing is reported stuck at every
// check from the second miss on; a peer started again is renewing again.
TEST_F(Heartbeat, APeerIsEndedOnlyAtTheSecondMissInARow) {
  // check() needs an instance manager to tell an ended peer from a stuck one. It is built on a
  // path of its own, since the peer holds the instance on mPath.
  mSystem.mProcessInstanceManager =
      VQCPointer<VQCProcessInstanceManager>(new VQCProcessInstanceManager(mDir.file("own.pid").c_str()));
  std::string const lPath = mPath->get();
  Child lPeer;
  ASSERT_EQ('o', sStartInstance(lPeer, lPath));
  VQCCheckHeartbeat lCheck(mPath, &mSystem);
  // cRenew and cRestart set a new file time. cSilent and cKill leave it alone, so both are misses,
  // and a kill looks like silence until the peer's status is asked.
  enum Step { cRenew, cSilent, cKill, cRestart };
  struct Period {
    Step mStep;
    VQCCheckHeartbeat::Outcome mOutcome;
    // The notice goes out when the status of the peer is asked, which happens from the second miss
    // in a row on. The count runs on over the periods: 1 and 2 for the stuck peer, 3 for the ended
    // one.
    unsigned int mNotices;  // "Getting the status" notices logged so far
  } const lPeriods[] = {
      {cRenew, VQCCheckHeartbeat::cRenewed, 0},  {cRenew, VQCCheckHeartbeat::cRenewed, 0},
      {cSilent, VQCCheckHeartbeat::cRenewed, 0},  // first miss: nothing yet
      {cSilent, VQCCheckHeartbeat::cStuck, 1},   {cSilent, VQCCheckHeartbeat::cStuck, 2},
      {cRenew, VQCCheckHeartbeat::cRenewed, 2},  {cKill, VQCCheckHeartbeat::cRenewed, 2},
      {cSilent, VQCCheckHeartbeat::cEnded, 3},   {cRestart, VQCCheckHeartbeat::cRenewed, 3},
  };
  time_t lTime = 1000;
  int lNumber = 0;
  for (Period const& lrPeriod : lPeriods) {
    SCOPED_TRACE("period " + std::to_string(++lNumber));
    // The kill comes before the check of the same period, yet that check still gives cRenewed, as
    // it is the first miss. The next period makes it two and finds the peer ended.
    if (lrPeriod.mStep == cKill) lPeer.kill();
    if (lrPeriod.mStep == cRestart) {
      ASSERT_EQ('o', sStartInstance(lPeer, lPath));
    }
    // The time advances by 10 per renewal, giving 1010, 1020, 1030 and, after the restart, 1040.
    // Each differs from the one recorded before, so the miss count goes back to 0.
    if (lrPeriod.mStep == cRenew || lrPeriod.mStep == cRestart) sSetModTime(lPath, lTime += 10);
    EXPECT_EQ(lrPeriod.mOutcome, lCheck.check("Getting the status", "beat", "test"));
    EXPECT_EQ(lrPeriod.mNotices, mLog.count({"-N-", "beat", "Getting the status"}));
  }
}

// --------------------------------------------------------------------- signals

namespace {
// A signal handler may portably write just a few kinds of object, and volatile sig_atomic_t is one
// of them.
volatile sig_atomic_t gSeen = 0;
void sNote(int acSignal) { gSeen = acSignal; }
}  // namespace

TEST(Signals, RegisterSignalHandlerInstallsOrRefuses) {
  RegisterSignalHandler(SIGUSR1, sNote);
  // raise() returns after the handler has run, so gSeen can be read on the next line without
  // waiting.
  raise(SIGUSR1);
  EXPECT_EQ(SIGUSR1, gSeen);
  RegisterSignalHandler(SIGUSR1, SIG_IGN);
  // The default action of SIGUSR1 ends the process, so getting past this line shows that the
  // signal is ignored.
  raise(SIGUSR1);
  RegisterSignalHandler(SIGUSR1, SIG_DFL);
  // The system lets no process catch SIGKILL, and 0 is not a signal number. Both refusals must
  // come out as an exception and not pass unnoticed.
  EXPECT_THROW(RegisterSignalHandler(SIGKILL, sNote), VQCRegisterFailedEx);
  EXPECT_THROW(RegisterSignalHandler(0, sNote), VQCRegisterFailedEx);
}

// ----------------------------------------------------------- configuration

TEST(ConfigurationFile, KeyValueLines) {
  quvtest::TempDir lDir;
  std::string lPath = lDir.file("x.conf");
  // The text has a comment, an empty line, blanks around key and value, a line ending in carriage
  // return and newline, and a key without a value. The blank inside "quv sn" must survive the
  // trimming.
  sWrite(lPath, "# comment\n\n  LogLevel = 7 \nName=quv sn\r\nEmpty =\n");
  TestSystem lSystem;
  lSystem.processConfigFile(lPath.c_str());
  VQCKeyValueFormatParser lParser;
  lParser.parse(lPath.c_str());
  EXPECT_TRUE(lParser.getValue("LogLevel") == "7");
  EXPECT_TRUE(lParser.getValue("Name") == "quv sn");
  EXPECT_TRUE(lParser.getValue("Empty") == "");
  EXPECT_THROW(lParser.getValue("Other"), VQCNotFoundEx);

  // The same parser reads the changed file again. The bad line is the second, and the message
  // counts lines from 1.
  sWrite(lPath, "LogLevel = 7\nno equals sign\n");
  try {
    lParser.parse(lPath.c_str());
    FAIL() << "a line without '=' must raise";
  } catch (VQCInvalidEx const& acrException) {
    EXPECT_EQ(lPath + " line 2: no '='", std::string(acrException.what()));
  }
  EXPECT_THROW(lParser.parse(lDir.file("absent.conf").c_str()), VQCOpenFailedEx);

  // A long line is read whole, and the line after it is a line of its own.
  std::string lLong(3000, 'x');
  // Were the long line read in pieces, its rest would have no '=' and raise, or the value would
  // come out shorter than 3000 characters.
  sWrite(lPath, "Long = " + lLong + "\nAfter = 1\n");
  lParser.parse(lPath.c_str());
  EXPECT_EQ(lLong, std::string(lParser.getValue("Long").get()));
  EXPECT_TRUE(lParser.getValue("After") == "1");
}

// ------------------------------------------------------------------ life cycle

namespace {

// Declares -s as a flag and -D as an option with a value, so that the life cycle below knows the
// -s it is started with.
class OptionSystem : public TestSystem {
 public:
  void setCmdLineArgDescs() override {
    VQSCommandLineArgumentDesc lStop = {1, "-s"};
    VQSCommandLineArgumentDesc lDaemon = {2, "-D"};
    mCmdLineArgDescs.add(lStop);
    mCmdLineArgDescs.add(lDaemon);
  }
};

}  // namespace

// Runs the life cycle with -s on a system without instance manager.
void sStopWithoutPidFile() {
  // This runs in the child process of a death test, so the system object set here does not reach
  // the other tests.
  setSystemObject(new OptionSystem);
  char lProgram[] = "quv-test";
  char lStop[] = "-s";
  char* lArguments[] = {lProgram, lStop, nullptr};
  try {
    SysInit(2, lArguments);
  } catch (VQCExitConditionEx const&) {
    // The exit codes tell the outcomes apart: 3 for the expected exception, 4 for a SysInit() that
    // returned as if nothing were wrong.
    exit(3);
  }
  exit(4);
}

TEST(LifeCycleDeathTest, StopWithoutPidFileIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The message on stderr starts with the program name, which is taken from the first argument.
  EXPECT_EXIT(sStopWithoutPidFile(), testing::ExitedWithCode(3), "quv-test: no pid file to find a running instance by");
}

TEST(LifeCycleDeathTest, WithoutSystemObjectNothingStarts) {
  // This one runs in the test process itself and leaves it without a system object, so a test that
  // needs one has to set its own.
  setSystemObject(0);
  char lProgram[] = "quv-test";
  char* lArguments[] = {lProgram, nullptr};
  EXPECT_THROW(SysInit(1, lArguments), VQCNotFoundEx);
}

// The run directory is made world-writable only with the sticky bit, whatever
// the umask; a directory already there keeps its mode and is logged with the
// program's own text.
TEST(RunDirectory, MadeForTheOwnerAndAnExistingOneLeftAlone) {
  quvtest::TempDir lDir;
  quvtest::LogCapture lLog;
  std::string const lNew = lDir.file("run");
  // A mask of 077 would strip the rights of group and others from a plain mkdir(), turning 01777
  // into 01700. The full mode below thus shows that the mask was overcome. The mask belongs to the
  // whole process and is put back right after the call.
  mode_t const lSavedMask = umask(077);
  CreateRunDirectory(lNew.c_str(), "tests/system/SystemTest", "'%s' is there");
  umask(lSavedMask);
  struct stat lInfo;
  ASSERT_EQ(0, stat(lNew.c_str(), &lInfo));
  EXPECT_TRUE(S_ISDIR(lInfo.st_mode));
  EXPECT_EQ(01777u, lInfo.st_mode & 07777);
  EXPECT_EQ(1u, lLog.count({"-T- sCreateRtdir tests/system/SystemTest", "Trying to create '" + lNew + "'"}));

  std::string const lShared = lDir.file("shared");
  ASSERT_EQ(0, mkdir(lShared.c_str(), 0700));
  // The mode given to mkdir() is cut by the umask, so it is set once more here. 0750 differs from
  // 01777, which makes a change by the next call visible.
  ASSERT_EQ(0, chmod(lShared.c_str(), 0750));
  CreateRunDirectory(lShared.c_str(), "tests/system/SystemTest", "'%s' is there");
  ASSERT_EQ(0, stat(lShared.c_str(), &lInfo));
  EXPECT_EQ(0750u, lInfo.st_mode & 07777);
  EXPECT_EQ(1u, lLog.count({"-W- sCreateRtdir tests/system/SystemTest", "'" + lShared + "' is there"}));

  // The parent "no" does not exist and is not created along the way. This failure raises, unlike a
  // directory that is already there, which is just logged.
  EXPECT_THROW(CreateRunDirectory(lDir.file("no/such").c_str(), "tests/system/SystemTest", "'%s' is there"),
               VQCOpenFailedEx);
}
