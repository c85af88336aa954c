/*
 * Sets up and runs the sub-agent as a whole. preInit fixes the paths and the version, and init
 * then builds in order the message handling, the two shared memory channels to the sensor, the
 * agent object and the components of three threads. Requests leave through writeRequest, and
 * responses come back over the reader into mResponseLists. makeThreadsToExit stops the threads and
 * wakes the agent, and the destructor closes the channels.
 */
#include "SubAgentSystem.h"

#include <cstring>

#include "AgentHeartbeatHandler.h"
#include "BufferManager.h"
#include "Clib.h"
#include "Conditional.h"
#include "NapStream.h"
#include "NapV1MessageHandler.h"
#include "NapV1ResponseHelper.h"
#include "NidByIncrementCreator.h"
#include "SharedMemoryReaderClient.h"
#include "SharedMemoryWriterClient.h"
#include "SubAgentAgentX.h"
#include "SubAgentResponseHandler.h"
#include "SubAgentSnmpListener.h"
#include "SynchList.h"
#include "SystemMain.h"

namespace {
char const* const gcFile = "backend/subagent/SubAgentSystem";

// Texts for the heartbeat handler that init creates, matched by position. The object is static, so
// it outlives that handler.
VQSAgentHeartbeatTexts const scHeartbeatTexts = {"SubAgentHeartbeatThread",
                                                 "backend/subagent/SubAgentHeartbeatHandler",
                                                 "Failed in updating own status",
                                                 "Checking the Status of Sensor Process",
                                                 0,
                                                 VQLL_Trace,
                                                 "Sensor process still running, not updating the status",
                                                 "Failed in getting the status of Sensor process"};

// The acknowledge accessors trace their entry and exit.
unsigned int sTracedRead(char const* acpMethod, unsigned int const& acrValue) {
  VQ_TRACE(acpMethod, gcFile, "Entered");
  unsigned int const lValue = acrValue;
  VQ_TRACE(acpMethod, gcFile, "Left");
  return lValue;
}

void sTracedWrite(char const* acpMethod, unsigned int& arValue, unsigned int acValue) {
  VQ_TRACE(acpMethod, gcFile, "Entered");
  arValue = acValue;
  VQ_TRACE(acpMethod, gcFile, "Left");
}
}  // namespace

VQCSubAgentSystem::VQCSubAgentSystem(VQCString const& acrName)
    : VQCAgentSystem(acrName), mAckNum(0), mPrevAckNum(0), mSubAgent(), mNapManager(), mNapHacker(), mResponseLists() {}

VQCSubAgentSystem::~VQCSubAgentSystem() {
  VQ_LOG(VQLL_Info, "-I-", "~VQCSubAgentSystem", gcFile, "Closing the request channel");
  // An exception leaving a destructor would end the process, so errors from closing stop here.
  try {
    for (unsigned int i = 0; i < mWriters.numberOfElements(); ++i) {
      // The containers hold base class pointers, and close() is called on the shared memory
      // clients; an element of another class is passed over.
      VQCSharedMemoryWriterClient* lpWriter = dynamic_cast<VQCSharedMemoryWriterClient*>(mWriters.get(i).get());
      if (lpWriter != 0) lpWriter->close();
    }
    VQ_LOG(VQLL_Info, "-I-", "~VQCSubAgentSystem", gcFile, "Closing the response channel");
    for (unsigned int i = 0; i < mReaders.numberOfElements(); ++i) {
      VQCSharedMemoryReaderClient* lpReader = dynamic_cast<VQCSharedMemoryReaderClient*>(mReaders.get(i).get());
      if (lpReader != 0) lpReader->close();
    }
  } catch (VQCException const&) {
    VQ_LOG(VQLL_Trace, "-T-", "~VQCSubAgentSystem", gcFile, "Ignoring exception while destructing SubAgentSystem ...");
  }
}

void VQCSubAgentSystem::preInit() {
  initAgentGlobals(gcFile, "directory '%s' already exists... continuing");
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Performing subagent system initialization");
  char const* lInstallDir = ClibGetenv("VQ_QUV_SENSOR_DIR");
  // The pid and configuration paths below are built from this string, so the variable has to be
  // set before the daemon starts.
  VQ_ASSERT(lInstallDir != NULL, "lInstallDir!=NULL", "preInit", gcFile);
  // The directory and both paths are set before the base class preInit runs, so that it finds them
  // in place.
  setInstallDir(lInstallDir);
  setPidFilePathStr(VQCString(lInstallDir) + "/quv-sa.pid");
  setConfFilePathStr(VQCString(lInstallDir) + "/quv-sa.conf");
  VQCSystem::preInit();
  // Known before init, so that -v, answered before init runs, prints it.
  VQCPointer<VQCVersion> lVersion(new (std::nothrow) VQCVersion(2, 3, 0, 5));
  mVersion = lVersion;
  createInstanceManager(gcFile);
}

void VQCSubAgentSystem::init() {
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Performing subagent system data initialization");
  VQCSystem::init();
  VQ_TRACE("init", gcFile, "Performing NAP init...");
  VQCPointer<VQCNapManager> lManager(new (std::nothrow) VQCNapManager);
  mNapManager = lManager;
  VQCPointer<VQCNapMessageHandler> lHandler(new (std::nothrow) VQCNapV1MessageHandler);
  VQCPointer<VQCNapResponseHelper> lHelper(new (std::nothrow) VQCNapV1ResponseHelper);
  // Both objects are registered for protocol version 1, and the same two are used again below to
  // build the stored "not available" response.
  mNapManager->addMessageHandler(1, lHandler);
  mNapManager->addResponseHelper(1, lHelper);

  // The sizes are entered before the buffer manager is created, because it is given nothing but
  // this system to learn them from.
  getBufferSizes().push_back(32);
  getBufferSizes().push_back(128);
  getBufferSizes().push_back(2048);
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating Buffer Manager...");
  VQCPointer<VQCBufferManager> lBufferManager(new (std::nothrow) VQCBufferManager(this));
  mBufferManager = lBufferManager;
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating SubAgent Version...");
  // The same four numbers are set in preInit. Change both places together, or -v and the running
  // agent would report different versions.
  VQCPointer<VQCVersion> lVersion(new (std::nothrow) VQCVersion(2, 3, 0, 5));
  mVersion = lVersion;
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Create Numeric Id Creator...");
  VQCPointer<VQCNumericIdCreator> lCreator(new (std::nothrow) VQCNidByIncrementCreator(1, 0xFFFFFFF0));
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Setting the Numeric Id Creator...");
  mNumericIdManager->setCreator(lCreator);

  VQCPointer<VQCSubAgentNapV1Hacker> lHacker(new (std::nothrow) VQCSubAgentNapV1Hacker);
  mNapHacker = lHacker;
  // Needs the handler, the helper and the NAP manager's utility object, so it follows their
  // creation. It also precedes the agent object, so the response is ready before any SNMP request
  // can call for it.
  mNapHacker->createNotAvailableMessage(lHelper, lHandler, mNapManager->getNapUtil(), getAddress());

  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Opening Request Shm Writer client...");
  VQCPointer<VQCSharedMemoryWriterClient> lWriter(new (std::nothrow) VQCSharedMemoryWriterClient(cRequestKey, cSegmentSize));
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Opening Request Shm Server...");
  // The writer is opened and connected before it joins mWriters. If either step throws, init ends
  // and no half-ready writer is left in the container.
  lWriter->open();
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Connecting to Request Shm Server...");
  lWriter->connect();
  // The container takes base class pointers; this one refers to the same writer, which
  // writeRequest later fetches as number 0.
  VQCPointer<VQCWriter> lWriterBase(lWriter);
  mWriters.add(lWriterBase);

  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Opening Response Shm Reader client...");
  VQCPointer<VQCSharedMemoryReaderClient> lReader(new (std::nothrow) VQCSharedMemoryReaderClient(cResponseKey, cSegmentSize));
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Opening Response Shm Client...");
  // Same order as for the writer: the reader is added once it is connected, and the response
  // thread then uses it as reader 0.
  lReader->open();
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Connecting to Response Shm Client...");
  lReader->connect();
  VQCPointer<VQCReader> lReaderBase(lReader);
  mReaders.add(lReaderBase);

  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating conditionals for synchronization of threads...");
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating Heartbeat Conditional...");
  VQCPointer<VQCConditional> lConditional(new (std::nothrow) VQCConditional);
  // Has to exist before the heartbeat thread runs, since that thread sleeps on a conditional
  // between its rounds.
  mConditionals.add(lConditional);

  // The response lists live in mResponseLists, under one lock for all six.
  for (unsigned int i = 0; i < VQSAL_NumberOfLists; ++i)
    VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating %s List object...", VQCSubAgentResponseLists::listName(i));

  VQ_LOG(VQLL_Notice, "-N-", "init", gcFile, "Creating AgentX object");
  VQCPointer<VQCSubAgent> lSubAgent(new (std::nothrow) VQCSubAgentAgentX("QuvSubAgent", this));
  mSubAgent = lSubAgent;
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Initializing the AgentX object...");
  mSubAgent->init();
  setSubAgentObject(mSubAgent.get());
  // Published after init() has finished. A stop coming from another thread therefore finds either
  // no agent or one that is fully set up.
  mpStoppableAgent.store(mSubAgent.get());

  unsigned int const lTimeout = getHbTimeout();
  VQ_LOG(VQLL_Notice, "-N-", "init", gcFile, "Creating Heartbeat Handler Thread Object ...Timeout = %u", lTimeout);
  // The thread components come last because their loops use the channels, the conditional and the
  // agent from the first turn on.
  VQCPointer<VQCThreadComponent> lHeartbeat(
      new (std::nothrow) VQCAgentHeartbeatHandler(this, lTimeout, scHeartbeatTexts));
  mThreadComponents.add(lHeartbeat);
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating Response Handler Thread object...");
  VQCPointer<VQCThreadComponent> lResponse(new (std::nothrow) VQCResponseHandlerThread(this, 3));
  mThreadComponents.add(lResponse);
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating Snmp Thread Listener Thread Object ... ");
  VQCPointer<VQCThreadComponent> lListener(new (std::nothrow) VQCSnmpListenerThread(this, 3));
  mThreadComponents.add(lListener);
}

void VQCSubAgentSystem::destroy() {
  VQ_LOG(VQLL_Info, "-I-", "destroy", gcFile, "Performing common system data destruction");
  VQCSystem::destroy();
}

void VQCSubAgentSystem::postDestroy() {
  VQ_LOG(VQLL_Info, "-I-", "postDestroy", gcFile, "Performing common system destruction");
  VQCSystem::postDestroy();
}

void VQCSubAgentSystem::processCommandLine(int argc, char** argv) { VQCSystem::processCommandLine(argc, argv); }

void VQCSubAgentSystem::applySettings() { VQCSystem::applySettings(); }

void VQCSubAgentSystem::setCmdLineArgDescs() { addAgentArgDescs(0); }

void VQCSubAgentSystem::displayHelp() { displayAgentHelp("Sensor", 0); }

// The order matters: the base class call is to raise the exit flags before the listener is woken.
// Woken first, the listener could find its flag still down, go back to listening and miss the
// stop.
void VQCSubAgentSystem::makeThreadsToExit() {
  VQCSystem::makeThreadsToExit();
  // The pointer is loaded once, so the test and the call concern the same object. Before init has
  // published the agent the cast gives 0, and just the base class part takes effect.
  VQCSubAgentAgentX* lpAgentX = dynamic_cast<VQCSubAgentAgentX*>(mpStoppableAgent.load());
  if (lpAgentX != 0) lpAgentX->requestExit();
}

unsigned int VQCSubAgentSystem::getAckNum() { return sTracedRead("getAckNum", mAckNum); }

void VQCSubAgentSystem::setAckNum(unsigned int acAckNum) { sTracedWrite("setAckNum", mAckNum, acAckNum); }

unsigned int VQCSubAgentSystem::getPrevAckNum() { return sTracedRead("getPrevAckNum", mPrevAckNum); }

void VQCSubAgentSystem::setPrevAckNum(unsigned int acPrevAckNum) {
  sTracedWrite("setPrevAckNum", mPrevAckNum, acPrevAckNum);
}

VQCPointer<VQCBuffer> const& VQCSubAgentSystem::getNotAvailableMessage() {
  // The method returns a reference, so the empty result must outlive the call; hence the static.
  // Callers get it until init has created mNapHacker, and must be ready for a null pointer.
  static VQCPointer<VQCBuffer> const lcEmpty;
  if (!(mNapHacker != 0)) return lcEmpty;
  return mNapHacker->getNotAvailableMessage();
}

// Reads the version out of the request through a temporary stream. It needs mNapManager, so it can
// be used once init has created that.
unsigned int VQCSubAgentSystem::getMessageVersion(VQCPointer<VQCBuffer> const& acrRequest) {
  VQCPointer<VQCNapInStream> lStream(new (std::nothrow) VQCNapInStream(acrRequest));
  return mNapManager->getVersion(lStream);
}

// Sends one request and remembers in mSensorStuck whether the sensor is taking them. The first
// timeout comes after cRequestWaitMs, sets the flag and is logged; later calls wait
// cStuckSensorWaitMs instead. The first write that succeeds clears the flag and restores the
// normal wait for the next call.
void VQCSubAgentSystem::writeRequest(VQCPointer<VQCBuffer> const& acrRequest) {
  VQCSharedMemoryWriterClient* lpWriter = dynamic_cast<VQCSharedMemoryWriterClient*>(getWriter(0).get());
  // Set anew before each write, because the previous call may have changed the flag.
  if (lpWriter != 0) lpWriter->setTimeoutMs(mSensorStuck ? cStuckSensorWaitMs : cRequestWaitMs);
  try {
    getProtocolHelper()->write(getWriter(0), acrRequest, 0);
  } catch (VQCTimeOutEx const&) {
    // Logged on the change of state alone, so a sensor that stays stuck gives one error line and
    // not one per request.
    if (!mSensorStuck)
      VQ_LOG(VQLL_Error, "-E-", "writeRequest", gcFile,
             "The sensor took no request for %u ms; requests are refused until it takes one again", cRequestWaitMs);
    mSensorStuck = true;
    // Passed on so that the caller knows this request was not delivered and can refuse it.
    throw;
  }
  // Reached after a successful write. An exception other than a timeout skips this and leaves the
  // flag as it was.
  if (mSensorStuck) VQ_LOG(VQLL_Notice, "-N-", "writeRequest", gcFile, "The sensor takes requests again");
  mSensorStuck = false;
}
