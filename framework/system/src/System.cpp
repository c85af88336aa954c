#include "System.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <vector>

#include "ChangeCounter.h"
#include "Deadline.h"
#include "ErrorText.h"
#include "Exceptions.h"
#include "Log.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterClient.h"
#include "NamedPipeWriterServer.h"
#include "SystemMain.h"

namespace {

constexpr char const* cFile = "framework/system/System";
// How often a wait for a queue or list element looks again.
constexpr long long cPollMs = 10;

[[noreturn]] void sTimedOut(char const* acpWhat, unsigned int acNumber) {
  char lMessage[VQCException::cMessageSize];
  snprintf(lMessage, sizeof lMessage, "Timed out waiting on %s %u", acpWhat, acNumber);
  throw VQCTimeOutEx(lMessage, ETIMEDOUT);
}

// What a conditional's waits and signals share. The latched signal is read
// and written only under the conditional's mutex. A waiter sleeps on the
// change counter (ChangeCounter.h) without the mutex: a condition variable
// would take the mutex back on its way out marked as contended, which costs
// its release a wake-up system call that finds nobody, and a signal given
// while nobody sleeps makes no system call at all.
struct VQSConditionalState {
  bool mPending = false;
  uint32_t mChange = 0;
  uint32_t mSleepers = 0;
};

// Moves the change counter on and wakes the sleepers; called after the
// change it announces was made under the conditional's mutex.
void sAnnounce(VQSConditionalState& arState) { OsAnnounceChange(&arState.mChange, &arState.mSleepers, false); }

// Set while the calling thread's last periodic wait (a message or a signal)
// ran out. Such a thread is idle: its next wait most likely lasts its whole
// period, so it writes the log's waiting lines (its own wait line among them)
// out before it, and the signal thread need not wake for them. A wait that
// ends with a message or a signal clears it, so that a busy thread does not
// write once a message.
thread_local bool tIdle = false;

void sBeforePeriodicWait(unsigned int acSeconds) {
  if (tIdle && acSeconds * 1000ull >= gcLogWriteOutMs) LogWriteOutBeforeIdle();
}

}  // namespace

// The framework's bookkeeping behind the system object.
class VQCSystemRuntime {
 public:
  VQCMutex mMutex;
  // Started thread components by number, and in the order of their start
  // with a share each, so that the joining never reads the daemon's table.
  std::map<unsigned int, VQCThreadComponent*> mStarted;
  std::vector<VQCPointer<VQCThreadComponent> > mStartOrder;
  size_t mJoined = 0;
  // The latched signal and the wake-up counter of each conditional that was
  // waited on or signalled.
  std::map<VQCConditional*, VQSConditionalState> mPending;
  // Where each of the first cFastSlots conditional numbers found its state,
  // published once: a wait or signal then reads it without the mutex above,
  // which every thread of the daemon would otherwise take on each of them.
  // An entry is never changed after it is published; a number whose
  // conditional was replaced gets a new entry.
  struct SSlotEntry {
    VQCConditional* mpConditional;
    VQSConditionalState* mpState;
  };
  static constexpr unsigned int cFastSlots = 32;
  std::atomic<SSlotEntry const*> mSlots[cFastSlots] = {};
  std::list<SSlotEntry> mSlotEntries;  // under mMutex; stable addresses
};

void VQSSystemRuntimeDeleter::operator()(VQCSystemRuntime* apRuntime) const { delete apRuntime; }

VQCSystemRuntime* VQNewSystemRuntime() {
  VQCSystemRuntime* lpRuntime = new (std::nothrow) VQCSystemRuntime;
  if (lpRuntime == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  return lpRuntime;
}

VQCSystemInterface::VQCSystemInterface() : mInstallDir(), mPidFilePathStr(), mConfFilePathStr() {}

VQCSystemInterface::~VQCSystemInterface() {}

VQCSystemRuntime& VQCSystem::__runtime() const { return *mRuntime; }

// ---------------------------------------------------------------- life cycle

void VQCSystem::preInit() {
  VQ_TRACE("preInit", cFile, "Entered");
  mOs = VQOS_Linux;
  struct utsname lName;
  if (uname(&lName) == 0) mOsVariant = VQCString(lName.release);
  char lHost[256];
  if (gethostname(lHost, sizeof lHost) == 0) {
    lHost[sizeof lHost - 1] = '\0';
    mHostName = VQCString(lHost);
  }
  if (!(mProtocolHelper != 0)) {
    VQCPointer<VQCProtocolHelper> lHelper(new (std::nothrow) VQCProtocolHelper, VQPST_Individual, VQPAT_New);
    mProtocolHelper = lHelper;
  }
  if (!(mNumericIdManager != 0)) {
    VQCPointer<VQCNumericIdManager> lManager(new (std::nothrow) VQCNumericIdManager, VQPST_Individual, VQPAT_New);
    mNumericIdManager = lManager;
  }
  VQ_TRACE("preInit", cFile, "Left");
}

void VQCSystem::init() {
  VQ_TRACE("init", cFile, "Entered");
  // A daemon that skipped the base preInit still gets the services.
  if (!(mProtocolHelper != 0) || !(mNumericIdManager != 0)) VQCSystem::preInit();
  if (!(mAddress != 0)) {
    VQCPointer<VQCIpAddress> lAddress(new (std::nothrow) VQCIpAddress(VQCIpAddress::getLocalAddress()),
                                      VQPST_Individual, VQPAT_New);
    setAddress(lAddress);
  }
  VQ_TRACE("init", cFile, "Left");
}

void VQCSystem::destroy() {
  VQ_TRACE("destroy", cFile, "Entered");
  destroyThreads();
  // Queued elements are let go of; the queues and lists themselves stay.
  for (unsigned int lIndex = 0; lIndex < mSynchQueues.numberOfElements(); ++lIndex) {
    mSynchQueues.get(lIndex)->clear();
  }
  for (unsigned int lIndex = 0; lIndex < mSynchLists.numberOfElements(); ++lIndex) {
    VQCSynchList& lrList = *mSynchLists.get(lIndex);
    VQCMutexGuard lGuard(lrList.getMutex());
    lrList.getList().clear();
    lGuard.unlock();
  }
  VQ_TRACE("destroy", cFile, "Left");
}

void VQCSystem::postDestroy() {
  VQ_TRACE("postDestroy", cFile, "Entered");
  LogFlush();
  VQ_TRACE("postDestroy", cFile, "Left");
}

void VQCSystem::processCommandLine(int argc, char** argv) {
  VQ_TRACE("processCommandLine", cFile, "Entered");
  VQCPointer<VQCCommandLineParser> lParser(new (std::nothrow) VQCCommandLineParser(mCmdLineArgDescs),
                                           VQPST_Individual, VQPAT_New);
  lParser->parse(argc, argv);
  mCommandLineParser = lParser;
  VQ_TRACE("processCommandLine", cFile, "Left");
}

void VQCSystem::setCmdLineArgDescs() {}

void VQCSystem::processConfigFile(VQCString const& acrPath) {
  VQCPointer<VQCKeyValueFormatParser> lParser(new (std::nothrow) VQCKeyValueFormatParser, VQPST_Individual,
                                              VQPAT_New);
  lParser->parse(acrPath);
  mKeyValueFormatParser = lParser;
}

void VQCSystem::displayHelp() {
  std::cout << mName.get() << " -[";
  for (unsigned int lIndex = 0; lIndex < mCmdLineArgDescs.numberOfElements(); ++lIndex) {
    char const* lpOption = mCmdLineArgDescs.get(lIndex).option;
    std::cout << (lpOption[0] == '-' ? lpOption + 1 : lpOption);
  }
  std::cout << "] VALUE" << std::endl;
}

namespace {

// A decimal or 0x-prefixed number that fits 32 bits; VQCInvalidEx otherwise.
unsigned int sNumber(VQCString const& acrOption, VQCString const& acrText, unsigned long acMaximum) {
  char const* lpText = acrText.get();
  char* lpEnd = 0;
  errno = 0;
  unsigned long lValue = strtoul(lpText, &lpEnd, 0);
  if (errno != 0 || lpEnd == lpText || *lpEnd != '\0' || lpText[0] == '-' || lValue > acMaximum) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Invalid value '%s' for option %s", lpText, acrOption.get());
    throw VQCInvalidEx(lMessage, VQEC_Invalid);
  }
  return static_cast<unsigned int>(lValue);
}

}  // namespace

void VQCSystem::processCommandLineArguments() {
  VQ_TRACE("processCommandLineArguments", cFile, "Entered");
  if (!(mCommandLineParser != 0)) return;
  VQCCommandLineParser& lrParser = *mCommandLineParser;
  if (lrParser.hasArgument("-D")) {
    VQCString lValue = lrParser.getArgument("-D");
    if (!(lValue == "true") && !(lValue == "false")) {
      char lMessage[VQCException::cMessageSize];
      snprintf(lMessage, sizeof lMessage, "Invalid value '%s' for option -D (true or false)", lValue.get());
      throw VQCInvalidEx(lMessage, VQEC_Invalid);
    }
  }
  if (lrParser.hasArgument("-l")) setLogFilePath(lrParser.getArgument("-l").get());
  if (lrParser.hasArgument("-d")) {
    unsigned int lLevel = sNumber("-d", lrParser.getArgument("-d"), 0xFF);
    VQCPointer<VQCMultiType> lValue(new (std::nothrow) VQCMultiType(lLevel), VQPST_Individual, VQPAT_New);
    setSetting("DebugLevel", lValue);
  }
  if (lrParser.hasArgument("-b")) {
    unsigned int lSeconds = sNumber("-b", lrParser.getArgument("-b"), 0xFFFFFFFFUL);
    if (lSeconds == 0) throw VQCInvalidEx("Invalid value '0' for option -b", VQEC_Invalid);
    setHbTimeoutOption(lSeconds);
  }
  // The file -c names must be there; the default one is read when it is.
  bool const lGiven = lrParser.hasArgument("-c");
  if (lGiven) setConfFilePathStr(lrParser.getArgument("-c"));
  VQCString const lPath = getConfFilePathStr();
  if (lGiven || (!lPath.isEmpty() && access(lPath.get(), F_OK) == 0)) {
    readConfigurationFile(lPath);
    // The daemon's own reading of the file, when it has one.
    try {
      processConfigFile(lPath);
    } catch (VQCNotImplementedEx const&) {
      VQ_TRACE("processCommandLineArguments", cFile, "The daemon reads no more of the configuration file");
    }
  }
  VQ_TRACE("processCommandLineArguments", cFile, "Left");
}

namespace {

struct SConfigurationKey {
  char const* mpKey;
  unsigned long mMinimum;
  unsigned long mMaximum;
  char const* mpUnit;
};

// The settings a configuration file may hold, with the values each takes.
SConfigurationKey const scConfigurationKeys[] = {
    {"LogMaxSize", gcMinLogMaxSize, 0xFFFFFFFFUL, "a number of bytes"},
    {"LogKeptFiles", 1, gcMaxLogKeptFiles, "a number of files"},
};

}  // namespace

void VQCSystem::readConfigurationFile(VQCString const& acrPath) {
  VQ_LOG(VQLL_Info, "-I-", "readConfigurationFile", cFile, "Reading configuration file %s", acrPath.get());
  char lMessage[VQCException::cMessageSize];
  VQCKeyValueFormatParser lParser;
  try {
    lParser.parse(acrPath);
  } catch (VQCOpenFailedEx const& acrException) {
    snprintf(lMessage, sizeof lMessage, "Configuration file: %s", acrException.what());
    throw VQCInvalidEx(lMessage, VQEC_Invalid);
  } catch (VQCInvalidEx const& acrException) {
    snprintf(lMessage, sizeof lMessage, "Configuration file %s", acrException.what());
    throw VQCInvalidEx(lMessage, VQEC_Invalid);
  }
  for (VQSKeyValueLine const& lrLine : lParser.getLines()) {
    SConfigurationKey const* lpKey = 0;
    for (SConfigurationKey const& lrKey : scConfigurationKeys)
      if (lrLine.mKey == lrKey.mpKey) lpKey = &lrKey;
    if (lpKey == 0) {
      snprintf(lMessage, sizeof lMessage, "Configuration file %s line %u: unknown setting '%s' ignored", acrPath.get(),
               lrLine.mLine, lrLine.mKey.c_str());
      VQ_LOG(VQLL_Warning, "-W-", "readConfigurationFile", cFile, "%s", lMessage);
      fprintf(stderr, "%s: %s\n", mName.get(), lMessage);
      fflush(stderr);
      continue;
    }
    char const* lpText = lrLine.mValue.c_str();
    char* lpEnd = 0;
    errno = 0;
    unsigned long lValue = strtoul(lpText, &lpEnd, 10);
    if (errno != 0 || lpEnd == lpText || *lpEnd != '\0' || !isdigit(static_cast<unsigned char>(lpText[0])) ||
        lValue < lpKey->mMinimum || lValue > lpKey->mMaximum) {
      snprintf(lMessage, sizeof lMessage, "Configuration file %s line %u: %s must be %s from %lu to %lu, not '%s'",
               acrPath.get(), lrLine.mLine, lpKey->mpKey, lpKey->mpUnit, lpKey->mMinimum, lpKey->mMaximum, lpText);
      throw VQCInvalidEx(lMessage, VQEC_Invalid);
    }
    VQCPointer<VQCMultiType> lSetting(new (std::nothrow) VQCMultiType(static_cast<unsigned int>(lValue)),
                                      VQPST_Individual, VQPAT_New);
    setSetting(lpKey->mpKey, lSetting);
  }
}

void VQCSystem::applySettings() {
  VQ_TRACE("applySettings", cFile, "Entered");
  if (hasSetting("DebugLevel")) {
    VQCPointer<VQCMultiType> lLevel;
    getSetting("DebugLevel", lLevel);
    setLogCodeOption(lLevel->getUnsignedInt());
  }
  if (hasSetting("LogMaxSize")) {
    VQCPointer<VQCMultiType> lSize;
    getSetting("LogMaxSize", lSize);
    LogSetMaxSize(lSize->getUnsignedInt());
  }
  if (hasSetting("LogKeptFiles")) {
    VQCPointer<VQCMultiType> lCount;
    getSetting("LogKeptFiles", lCount);
    LogSetKeptFiles(lCount->getUnsignedInt());
  }
  VQ_TRACE("applySettings", cFile, "Left");
}

void VQCSystem::systemDaemonize(VQCString acWorkingDir, VQCString acStdIn, VQCString acStdOut, VQCString acStdErr) {
  VQ_LOG(VQLL_Info, "-I-", "systemDaemonize", cFile, "Daemonising %s", mName.get());
  LogFlush();
  std::cout.flush();
  fflush(0);
  pid_t lChild = fork();
  if (lChild < 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "Cannot fork: %s", OsErrorText(errno).get());
    throw VQCVarCreateEx(lMessage, VQEC_VarCreate);
  }
  if (lChild > 0) {
    // The intermediate child ends at once; reap it, then leave.
    int lStatus = 0;
    while (waitpid(lChild, &lStatus, 0) < 0 && errno == EINTR) {
    }
    throw VQCParentExitEx("Parent leaves after daemonising", VQEC_ExitCondition);
  }
  // A new session without terminal; the second fork makes sure the daemon
  // can never get one back.
  if (setsid() < 0) _exit(1);
  pid_t lDaemon = fork();
  if (lDaemon < 0) _exit(1);
  if (lDaemon > 0) _exit(0);
  if (chdir(acWorkingDir.get()) != 0) {
    VQ_LOG(VQLL_Warning, "-W-", "systemDaemonize", cFile, "Cannot change to %s: %s", acWorkingDir.get(),
           OsErrorText(errno).get());
  }
  umask(027);
  int lIn = open(acStdIn.get(), O_RDONLY | O_CLOEXEC);
  int lOut = open(acStdOut.get(), O_WRONLY | O_CLOEXEC);
  int lErr = open(acStdErr.get(), O_WRONLY | O_CLOEXEC);
  if (lIn >= 0) dup2(lIn, STDIN_FILENO);
  if (lOut >= 0) dup2(lOut, STDOUT_FILENO);
  if (lErr >= 0) dup2(lErr, STDERR_FILENO);
  if (lIn > STDERR_FILENO) close(lIn);
  if (lOut > STDERR_FILENO) close(lOut);
  if (lErr > STDERR_FILENO) close(lErr);
  VQ_LOG(VQLL_Notice, "-N-", "systemDaemonize", cFile, "Running as daemon, process %ld", static_cast<long>(getpid()));
}

namespace {

// Fifo ends: a server end is created, then every end is opened. Both steps
// leave an existing own fifo and an open end as they are.
template <class Server>
void sOpenServer(Server* apChannel) {
  if (apChannel == 0) return;
  apChannel->create();
  apChannel->open();
}

template <class Client>
void sOpenClient(Client* apChannel) {
  if (apChannel != 0) apChannel->open();
}

}  // namespace

void VQCSystem::openRegisteredChannels() {
  VQ_TRACE("openRegisteredChannels", cFile, "Entered");
  for (unsigned int lIndex = 0; lIndex < mReaders.numberOfElements(); ++lIndex) {
    VQCReader* lpReader = mReaders.get(lIndex).get();
    sOpenServer(dynamic_cast<VQCNamedPipeReaderServer*>(lpReader));
    sOpenClient(dynamic_cast<VQCNamedPipeReaderClient*>(lpReader));
  }
  for (unsigned int lIndex = 0; lIndex < mWriters.numberOfElements(); ++lIndex) {
    VQCWriter* lpWriter = mWriters.get(lIndex).get();
    sOpenServer(dynamic_cast<VQCNamedPipeWriterServer*>(lpWriter));
    sOpenClient(dynamic_cast<VQCNamedPipeWriterClient*>(lpWriter));
  }
  VQ_TRACE("openRegisteredChannels", cFile, "Left");
}

// ------------------------------------------------------------------- threads

void VQCSystem::createThreads() {}

void VQCSystem::startThreads() {
  VQ_TRACE("startThreads", cFile, "Entered");
  for (unsigned int lIndex = 0; lIndex < mThreadComponents.numberOfElements(); ++lIndex) {
    VQCPointer<VQCThreadComponent>& lrComponent = mThreadComponents.get(lIndex);
    if (lrComponent != 0 && !lrComponent->isStarted()) startThread(lIndex);
  }
  VQ_TRACE("startThreads", cFile, "Left");
}

void VQCSystem::startThread(unsigned int acThreadNo) {
  VQCPointer<VQCThreadComponent> lComponent = mThreadComponents.get(acThreadNo);
  if (!(lComponent != 0) || lComponent->isStarted()) return;
  VQCSystemRuntime& lrRuntime = __runtime();
  {
    VQCMutexGuard lGuard(lrRuntime.mMutex);
    lrRuntime.mStarted[acThreadNo] = lComponent.get();
    lrRuntime.mStartOrder.push_back(lComponent);
    lGuard.unlock();
  }
  // Registered first: a stop that comes after this test reaches the
  // component through the table.
  if (isSetForExit()) lComponent->setForExit();
  VQ_LOG(VQLL_Info, "-I-", "startThread", cFile, "Starting thread %u (%s)", acThreadNo, lComponent->getName().get());
  lComponent->start();
}

void VQCSystem::waitForThreads() {
  VQ_TRACE("waitForThreads", cFile, "Entered");
  VQCSystemRuntime& lrRuntime = __runtime();
  for (;;) {
    VQCPointer<VQCThreadComponent> lNext;
    {
      VQCMutexGuard lGuard(lrRuntime.mMutex);
      if (lrRuntime.mJoined >= lrRuntime.mStartOrder.size()) {
        lGuard.unlock();
        break;
      }
      lNext = lrRuntime.mStartOrder[lrRuntime.mJoined++];
      lGuard.unlock();
    }
    lNext->join();
    VQ_LOG(VQLL_Info, "-I-", "waitForThreads", cFile, "Thread %s joined", lNext->getName().get());
  }
  VQ_TRACE("waitForThreads", cFile, "Left");
}

void VQCSystem::destroyThreads() {
  VQCSystemRuntime& lrRuntime = __runtime();
  VQCMutexGuard lGuard(lrRuntime.mMutex);
  // Only joined threads are let go of.
  if (lrRuntime.mJoined == lrRuntime.mStartOrder.size()) {
    lrRuntime.mStarted.clear();
    lrRuntime.mStartOrder.clear();
    lrRuntime.mJoined = 0;
  }
  lGuard.unlock();
}

void VQCSystem::makeThreadsToExit() {
  VQ_LOG(VQLL_Notice, "-N-", "makeThreadsToExit", cFile, "Telling every thread of %s to exit", mName.get());
  setForExit();
  VQCSystemRuntime& lrRuntime = __runtime();
  std::vector<std::pair<VQCConditional*, VQSConditionalState*> > lConditionals;
  {
    VQCMutexGuard lGuard(lrRuntime.mMutex);
    for (std::map<unsigned int, VQCThreadComponent*>::iterator lIt = lrRuntime.mStarted.begin();
         lIt != lrRuntime.mStarted.end(); ++lIt) {
      lIt->second->setForExit();
    }
    for (std::map<VQCConditional*, VQSConditionalState>::iterator lIt = lrRuntime.mPending.begin();
         lIt != lrRuntime.mPending.end(); ++lIt) {
      lConditionals.push_back(std::make_pair(lIt->first, &lIt->second));
    }
    lGuard.unlock();
  }
  // Only now are the waits inside the framework's channels ended, and every
  // later one ends at once: a thread whose wait the stop ends finds itself
  // told to exit. Told afterwards, a loop that waits again until it is told
  // would spin (and log its wait line each turn) for as long as this thread
  // took to get here.
  OsRequestStop();
  // Every waiter tests the exit flag under its conditional's mutex before it
  // sleeps, so taking that mutex here means none can miss this wake-up.
  for (size_t lIndex = 0; lIndex < lConditionals.size(); ++lIndex) {
    VQCMutexGuard lGuard(lConditionals[lIndex].first->getMutex());
    lGuard.unlock();
    sAnnounce(*lConditionals[lIndex].second);
  }
}

bool VQCSystem::isInited(unsigned int acThreadNo) const {
  VQCSystemRuntime& lrRuntime = __runtime();
  VQCMutexGuard lGuard(lrRuntime.mMutex);
  std::map<unsigned int, VQCThreadComponent*>::iterator lIt = lrRuntime.mStarted.find(acThreadNo);
  bool lInited = lIt != lrRuntime.mStarted.end() && lIt->second->isInited();
  lGuard.unlock();
  return lInited;
}

// ------------------------------------------------------------- conditionals

namespace {

struct SConditionalSlot {
  VQCConditional* mpConditional;
  VQSConditionalState* mpState;
};

}  // namespace

// The conditional under the number and its state. The state is looked up
// under the runtime's mutex only the first time a number is used (and again
// when its conditional was replaced).
static SConditionalSlot sSlot(VQCSystemRuntime& arRuntime, unsigned int acNumber,
                              VQCPointer<VQCConditional>& arConditional) {
  SConditionalSlot lSlot;
  lSlot.mpConditional = arConditional.get();
  bool const lFast = acNumber < VQCSystemRuntime::cFastSlots;
  if (lFast) {
    VQCSystemRuntime::SSlotEntry const* lpEntry = arRuntime.mSlots[acNumber].load(std::memory_order_acquire);
    if (lpEntry != 0 && lpEntry->mpConditional == lSlot.mpConditional) {
      lSlot.mpState = lpEntry->mpState;
      return lSlot;
    }
  }
  VQCMutexGuard lGuard(arRuntime.mMutex);
  lSlot.mpState = &arRuntime.mPending[lSlot.mpConditional];
  if (lFast) {
    arRuntime.mSlotEntries.push_back(VQCSystemRuntime::SSlotEntry{lSlot.mpConditional, lSlot.mpState});
    arRuntime.mSlots[acNumber].store(&arRuntime.mSlotEntries.back(), std::memory_order_release);
  }
  lGuard.unlock();
  return lSlot;
}

// The pending mark is set under the conditional's mutex, where every waiter
// tests it before it sleeps, so no wake-up is lost; the waiters are woken
// after the mutex is released, so that a woken waiter does not find it still
// held and sleep a second time until the signalling thread lets it go.
void VQCSystem::signal(unsigned int acConditionalNo) {
  SConditionalSlot lSlot = sSlot(__runtime(), acConditionalNo, mConditionals.get(acConditionalNo));
  VQCMutexGuard lGuard(lSlot.mpConditional->getMutex());
  lSlot.mpState->mPending = true;
  lGuard.unlock();
  sAnnounce(*lSlot.mpState);
}

void VQCSystem::wait(unsigned int acConditionalNo) {
  SConditionalSlot lSlot = sSlot(__runtime(), acConditionalNo, mConditionals.get(acConditionalNo));
  VQCMutexGuard lGuard(lSlot.mpConditional->getMutex());
  while (!lSlot.mpState->mPending && !isSetForExit()) {
    uint32_t const lSeen = OsChangeSeen(&lSlot.mpState->mChange);
    lGuard.unlock();
    OsAwaitChange(&lSlot.mpState->mChange, &lSlot.mpState->mSleepers, lSeen, -1, false);
    lGuard.relock();
  }
  lSlot.mpState->mPending = false;
  lGuard.unlock();
}

void VQCSystem::timedWait(unsigned int acConditionalNo, unsigned int acSeconds) {
  sBeforePeriodicWait(acSeconds);
  SConditionalSlot lSlot = sSlot(__runtime(), acConditionalNo, mConditionals.get(acConditionalNo));
  VQCDeadline lDeadline((long long)acSeconds * 1000LL);
  VQCMutexGuard lGuard(lSlot.mpConditional->getMutex());
  // Until the deadline, a signal or the exit (makeThreadsToExit announces it);
  // on a driven clock in slices, reading the clock between them.
  while (!lSlot.mpState->mPending && !isSetForExit() && !lDeadline.passed()) {
    uint32_t const lSeen = OsChangeSeen(&lSlot.mpState->mChange);
    lGuard.unlock();
    OsAwaitChange(&lSlot.mpState->mChange, &lSlot.mpState->mSleepers, lSeen, lDeadline.sliceMs(), false);
    lGuard.relock();
  }
  bool lSignalled = lSlot.mpState->mPending;
  lSlot.mpState->mPending = false;
  lGuard.unlock();
  tIdle = !lSignalled;
  if (!lSignalled && !isSetForExit()) sTimedOut("conditional", acConditionalNo);
}

// ------------------------------------------------------------- IPC by number

void VQCSystem::send(unsigned int acWriterNo, VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) {
  VQCPointer<VQCWriter>& lrWriter = getWriter(acWriterNo);
  mProtocolHelper->send(*lrWriter, acrBuffer, arCount);
}

void VQCSystem::receive(unsigned int acReaderNo, VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) {
  VQCPointer<VQCReader>& lrReader = getReader(acReaderNo);
  mProtocolHelper->receive(*lrReader, arBuffer, arCount);
}

void VQCSystem::waitForActivity(unsigned int acReaderNo, unsigned int acSeconds) {
  waitForActivity(getReader(acReaderNo), acSeconds);
}

void VQCSystem::waitForActivity(VQCPointer<VQCReader>& arReader, unsigned int acSeconds) {
  VQCReader& lrReader = *arReader;
  // A thread told to exit does not start a wait; one already waiting is woken
  // by the stop request that makeThreadsToExit makes.
  if (acSeconds != 0 && isSetForExit()) throw VQCTimeOutEx("Threads are set for exit", ETIMEDOUT);
  mProtocolHelper->waitForActivity(lrReader, acSeconds);
}

bool VQCSystem::awaitActivity(unsigned int acReaderNo, unsigned int acSeconds) {
  return awaitActivity(getReader(acReaderNo), acSeconds);
}

bool VQCSystem::awaitActivity(VQCPointer<VQCReader>& arReader, unsigned int acSeconds) {
  VQCReader& lrReader = *arReader;
  if (acSeconds != 0 && isSetForExit()) return false;
  sBeforePeriodicWait(acSeconds);
  bool const lActive = mProtocolHelper->awaitActivity(lrReader, acSeconds);
  tIdle = !lActive;
  return lActive;
}

// ------------------------------------------------------------------- queues

void VQCSystem::waitOnEmptyQueue(unsigned int acQueueNo, unsigned int acSeconds) {
  VQCSynchQueue& lrQueue = *mSynchQueues.get(acQueueNo);
  VQCDeadline lDeadline((long long)acSeconds * 1000LL);
  while (lrQueue.isEmpty()) {
    if (isSetForExit() || lDeadline.passed()) sTimedOut("queue", acQueueNo);
    OsWaitClock().sleepMs(cPollMs);
  }
}

void VQCSystem::enqueue(unsigned int acQueueNo, VQCPointer<VQCQueueable> const& acrItem) {
  mSynchQueues.get(acQueueNo)->enqueue(acrItem);
}

VQCPointer<VQCQueueable> VQCSystem::dequeue(unsigned int acQueueNo) { return mSynchQueues.get(acQueueNo)->dequeue(); }

VQCPointer<VQCQueueable> VQCSystem::queueFront(unsigned int acQueueNo) {
  return mSynchQueues.get(acQueueNo)->front();
}

void VQCSystem::queueClear(unsigned int acQueueNo) { mSynchQueues.get(acQueueNo)->clear(); }

bool VQCSystem::isQueueEmpty(unsigned int acQueueNo) { return mSynchQueues.get(acQueueNo)->isEmpty(); }

// -------------------------------------------------------------------- lists

void VQCSystem::waitOnEmptyList(unsigned int acListNo, unsigned int acSeconds) {
  VQCDeadline lDeadline((long long)acSeconds * 1000LL);
  while (isListEmpty(acListNo)) {
    if (isSetForExit() || lDeadline.passed()) sTimedOut("list", acListNo);
    OsWaitClock().sleepMs(cPollMs);
  }
}

void VQCSystem::enlist(unsigned int acListNo, VQCPointer<VQCQueueable> const& acrItem) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  lrList.getList().push_back(acrItem);
  lGuard.unlock();
}

void VQCSystem::enlistFront(unsigned int acListNo, VQCPointer<VQCQueueable> const& acrItem) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  lrList.getList().push_front(acrItem);
  lGuard.unlock();
}

VQCPointer<VQCQueueable> VQCSystem::delist(unsigned int acListNo) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  VQCPointer<VQCQueueable> lItem = lrList.getList().front();
  lrList.getList().pop_front();
  lGuard.unlock();
  return lItem;
}

VQCPointer<VQCQueueable> VQCSystem::delistBack(unsigned int acListNo) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  VQCPointer<VQCQueueable> lItem = lrList.getList().back();
  lrList.getList().pop_back();
  lGuard.unlock();
  return lItem;
}

VQCPointer<VQCQueueable> VQCSystem::listFront(unsigned int acListNo) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  VQCPointer<VQCQueueable> lItem = lrList.getList().front();
  lGuard.unlock();
  return lItem;
}

void VQCSystem::listClear(unsigned int acListNo) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  lrList.getList().clear();
  lGuard.unlock();
}

unsigned int VQCSystem::listSize(unsigned int acListNo) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  unsigned int lSize = lrList.getList().size();
  lGuard.unlock();
  return lSize;
}

bool VQCSystem::isListEmpty(unsigned int acListNo) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  bool lEmpty = lrList.getList().isEmpty();
  lGuard.unlock();
  return lEmpty;
}

void VQCSystem::listErase(unsigned int acListNo, ListType::iterator& arPosition) {
  VQCSynchList& lrList = *mSynchLists.get(acListNo);
  VQCMutexGuard lGuard(lrList.getMutex());
  if (arPosition == lrList.getList().end()) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  arPosition = lrList.getList().erase(arPosition);
  lGuard.unlock();
}

VQCSystem::ListType::const_iterator VQCSystem::listBegin(unsigned int acListNo) const {
  VQCSynchList const& lrList = *mSynchLists.get(acListNo);
  return lrList.getList().begin();
}

VQCSystem::ListType::const_iterator VQCSystem::listEnd(unsigned int acListNo) const {
  VQCSynchList const& lrList = *mSynchLists.get(acListNo);
  return lrList.getList().end();
}

VQCSystem::ListType::iterator VQCSystem::listBegin(unsigned int acListNo) {
  return mSynchLists.get(acListNo)->getList().begin();
}

VQCSystem::ListType::iterator VQCSystem::listEnd(unsigned int acListNo) {
  return mSynchLists.get(acListNo)->getList().end();
}

// -------------------------------------------------------------- numeric ids

void VQCSystem::generateNumericId(unsigned int& arId) { arId = mNumericIdManager->generate(); }

void VQCSystem::returnNumericId(unsigned int const& acrId) { mNumericIdManager->giveBack(acrId); }
