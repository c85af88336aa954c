// The sensor's system object: options, preInit, the start-up order (init),
// the shutdown order (destroy), the Collector backup file and the accessors
// that are not inline.
#include "SensorSystem.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "BufferManager.h"
#include "Conditional.h"
#include "CspV1RequestHelper.h"
#include "CspV1ResponseHelper.h"
#include "CspV2RequestHelper.h"
#include "DaemonMain.h"
#include "ErrorText.h"
#include "Exceptions.h"
#include "Log.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterClient.h"
#include "NamedPipeWriterServer.h"
#include "NapV1MessageHandler.h"
#include "NapV1ResponseHelper.h"
#include "NidByIncrementCreator.h"
#include "ScsiInquiry.h"
#include "ScsiIoHandlerLinux.h"
#include "SensorDataManager.h"
#include "SensorCommandHandler.h"
#include "SensorDiskstatsParser.h"
#include "SensorFcVqApiQAPIAdapter.h"
#include "SensorGenericFeatureModule.h"
#include "SensorHeartbeatHandler.h"
#include "SensorLibzelProbe.h"
#include "SensorLatencyFeatureModule.h"
#include "SensorRequestHandler.h"
#include "SensorResponseHandler.h"
#include "SensorTreeRefresher.h"
#include "SensorTreeUserRegistry.h"
#include "SensorSampleLatencyPollerThread.h"
#include "SensorSampleLatencyQapiAdapter.h"
#include "SensorScopeAgentInterface.h"
#include "SensorScopeFeatureModule.h"
#include "SensorWorker.h"
#include "SharedMemoryReaderServer.h"
#include "SharedMemoryWriterServer.h"
#include "SynchQueue.h"
#include "SystemMain.h"

namespace {
char const* const gcFile = "backend/sensor/runtime/SensorSystem";

// The run directory the sensor makes at start.
char gRtDir[256];
// Seconds east of UTC by which times are reported; the sensor keeps 0.
int const gcTimeZoneOffset = 0;

// Runs first in preInit, ahead of the base class's own preInit. The directory name has to be
// copied into gRtDir before CreateRunDirectory is given that buffer.
void sInitGlobals() {
  ClibStrcpy(gRtDir, "/tmp");
  // 255 has the low eight bits set, and displayHelp describes the debug level as an OR of such
  // numbers.
  setDefaultLogCode(255);
  CreateRunDirectory(gRtDir, gcFile, "directory '%s' already exists... continuing");
}

template <class T>
VQCPointer<T> sNew(T* apObject) {
  return VQCPointer<T>(apObject, VQPST_Individual, VQPAT_New);
}
}  // namespace

// Just the mutexes and the sensor's own capability are created here; the other pointers stay empty
// until init fills them. The mutexes come this early because setLatencyParams and initNap lock
// them at the start of init. The path strings are empty until preInit, or for the Collector file
// until initCollectorFilePath.
VQCSensorSystem::VQCSensorSystem(VQCString const& acrName)
    : VQCSystem(acrName),
      mScsiInquiry(),
      mScsiIoHandler(),
      mDataManager(),
      mScopeProvider(),
      mQAPIAdapterRegistry(),
      mTreeUserRegistry(),
      mIoTree(),
      mDataController(),
      mDiskstatsParser(),
      mCapturedDataSource(),
      mFeatureModuleRegistry(),
      mNapManager(),
      mErrorUtility(),
      mProgrammedStateHandler(),
      mCollectorInformation(),
      mCollectorInformationMutex(sNew(new (std::nothrow) VQCMutex)),
      mNapCapability(sNew(new (std::nothrow) VQCNapCapability(true))),
      mQuvFcSupported(false),
      mQuvAdapters(false),
      mMultipathActive(false),
      mCspFilePath(""),
      mSubAgentOutFifoPath(""),
      mCommandFifoPath(""),
      mSubAgentInFifoPath(""),
      mStatusFifoPath(""),
      mCollectorFilePath(""),
      mScopeAgentCommandFifoPath(""),
      mScopeAgentOutputFifoPath(""),
      mLatencyProgramming(),
      mLatencyMutex(sNew(new (std::nothrow) VQCMutex)),
      mCollectorFileMutex(sNew(new (std::nothrow) VQCMutex)) {}

VQCSensorSystem::~VQCSensorSystem() {}

// ------------------------------------------------------------------ options

void VQCSensorSystem::processCommandLine(int argc, char** argv) { VQCSystem::processCommandLine(argc, argv); }

void VQCSensorSystem::setCmdLineArgDescs() {
  VQ_LOG(VQLL_Info, "-I-", "setCmdLineArgDescs", gcFile, "Setting Command line argument descs");
  VQAddDaemonArgumentDescs(mCmdLineArgDescs, "-S");
}

void VQCSensorSystem::processConfigFile(VQCString const& acrPath) {
  throw VQCNotImplementedEx("Not Implemented", VQEC_NotImplemented);
}

// The defaults shown are read at the time of the call, so the text reflects what preInit and the
// settings have put in place by then, such as the configuration path under the sensor directory.
void VQCSensorSystem::displayHelp() {
  std::cout << getName().get() << " -[hvsDldc] VALUE" << std::endl;
  std::cout << "  -h               : Shows this help" << std::endl;
  std::cout << "  -v               : Prints version" << std::endl;
  std::cout << "  -s               : Shut down running Sensor" << std::endl;
  std::cout << "  -D true|false    : Run as daemon (default: true)" << std::endl;
  std::cout << "  -d {number}      : Debug level - OR of numbers from 0-7 (default: " << getLogCode() << ")"
            << std::endl;
  std::cout << "  -c {filename}    : Specify config file (default: " << getConfFilePathStr().get() << ")" << std::endl;
  std::cout << "  -S               : Run Sensor in Sniffer Mode" << std::endl;
  std::cout << "  -b {number}      : Heartbeat Timeout (default: " << getHbTimeout() << ")" << std::endl;
}

void VQCSensorSystem::applySettings() {
  VQ_TRACE("applySettings", gcFile, "Entered");
  VQCSystem::applySettings();
  VQ_TRACE("applySettings", gcFile, "Left");
}

// The base class handles the common options first; the sniffer option is the sensor's own and is
// added on top.
void VQCSensorSystem::processCommandLineArguments() {
  VQCSystem::processCommandLineArguments();
  processSnifferCommandLineArg();
}

void VQCSensorSystem::processSnifferCommandLineArg() {
  VQ_TRACE("processSnifferCommandLineArg", gcFile, "Checking for -S option");
  // Both outcomes are stored, 1 with -S and 0 without, so a reader of SniffCollector finds a value
  // whether or not the option was given.
  signed char lSniff = 0;
  if (getCommandLineParser()->hasArgument("-S")) {
    VQ_LOG(VQLL_Info, "-I-", "processSnifferCommandLineArg", gcFile, "Found -S option in command line");
    lSniff = 1;
  } else {
    VQ_LOG(VQLL_Info, "-I-", "processSnifferCommandLineArg", gcFile, "-S option not specified in command line");
  }
  // Set in place: a second change of the setting replaces it.
  setSetting("SniffCollector", sNew(new (std::nothrow) VQCMultiType(lSniff)));
}

// ------------------------------------------------------------------ preInit

void VQCSensorSystem::preInit() {
  VQ_TRACE("preInit", gcFile, "Entered");
  sInitGlobals();
  char const* lpQuvSensorDir = ClibGetenv("VQ_QUV_SENSOR_DIR");
  // Tested before the value is used, because the string built from it and every path below depend
  // on it.
  VQ_ASSERT(lpQuvSensorDir != NULL, "lpQuvSensorDir!=NULL", "preInit", gcFile);
  setInstallDir(lpQuvSensorDir);
  VQCString const lDir(lpQuvSensorDir);
  setPidFilePathStr(lDir + "/quv-sn.pid");
  setConfFilePathStr(lDir + "/quv-sn.conf");
  setCspFilePath(lDir + "/.quvsn.csp.bin");
  setSubAgentOutFifoPath(lDir + "/quv-sa-out.fifo");
  setSubAgentInFifoPath(lDir + "/quv-sa-in.fifo");
  setCommandFifoPath(lDir + "/quv-sn-command.fifo");
  setStatusFifoPath(lDir + "/quv-sn-status.fifo");
  setScopeAgentCommandFifoPath(lDir + "/quvscacmd.fifo");
  setScopeAgentOutputFifoPath(lDir + "/quvscaout.fifo");
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Performing sensor system initialization");
  VQCSystem::preInit();
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Creating instance manager");
  // Takes the pid file path by value of the moment, so it has to follow setPidFilePathStr above.
  mProcessInstanceManager = sNew(new (std::nothrow) VQCProcessInstanceManager(getPidFilePathStr()));
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Creating Version...");
  mVersion = sNew(new (std::nothrow) VQCVersion(2, 3, 0, 5));
  VQ_TRACE("preInit", gcFile, "Left");
}

// --------------------------------------------------------------------- init

void VQCSensorSystem::init() {
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Performing sensor system data initialization");
  // The base also takes the host's IPv4 address as the sensor's own, so
  // that every response carries an address before any request names one.
  VQCSystem::init();
  // Starts with all five latency fields at zero, through the same locked setter that later
  // programming uses.
  setLatencyParams(0, 0, 0, 0, 0);
  initNap();
  initBufferManager();
  initNumericIdManager();
  initConditionals();
  initIpcObjects();
  initBufferQueues();
  initErrorUtility();
  initCollectorFilePath("collector-data");
  initProgrammedStateHandler();
  initFeatureModules();
  // A -b given on the command line wins over the sensor's own default.
  setDefaultHbTimeout(cDefaultHbTimeout);
  // Reads the timeout when it builds the thread object, so the default has to be set before this
  // call.
  initHeartbeatHandler();
  // The heartbeat and request threads are the two that init starts itself, each as soon as its
  // object is in the table. They run alongside the remaining steps, so code reached from them can
  // find the tree, the adapters or the pollers still absent.
  startThread(VQSTN_HeartbeatHandler);
  initRequestHandler();
  startThread(VQSTN_RequestHandler);
  initPreTree();
  initDataManager();
  initQAPIAdapters();
  initThreadComponents();
  initDiskstatsParser();
  initPostTree();
  VQ_LOG(VQLL_Notice, "-N-", "init", gcFile, "Done with initPostTree");
  computeTimeZoneOffset();
}

void VQCSensorSystem::initNap() {
  {
    // The lock covers just the swap of the Collector information and is released before the rest
    // of the setup.
    VQCMutexGuard lGuard(*mCollectorInformationMutex);
    mCollectorInformation = sNew(new (std::nothrow) VQCSensorCollectorInformation);
  }
  // Builds the manager that initDataManager later hands to the data manager, so this step has to
  // come before discovery.
  mNapManager = sNew(new (std::nothrow) VQCCspManager);
  VQCPointer<VQCNapMessageHandler> lHandler(sNew<VQCNapMessageHandler>(new (std::nothrow) VQCNapV1MessageHandler));
  VQCPointer<VQCNapResponseHelper> lResponseHelper(
      sNew<VQCNapResponseHelper>(new (std::nothrow) VQCNapV1ResponseHelper));
  VQCPointer<VQCCspRequestHelper> lRequestHelperV1(
      sNew<VQCCspRequestHelper>(new (std::nothrow) VQCCspV1RequestHelper));
  VQCPointer<VQCCspResponseHelper> lCspResponseHelper(
      sNew<VQCCspResponseHelper>(new (std::nothrow) VQCCspV1ResponseHelper));
  VQCPointer<VQCCspRequestHelper> lRequestHelperV2(
      sNew<VQCCspRequestHelper>(new (std::nothrow) VQCCspV2RequestHelper));
  mNapManager->addMessageHandler(1, lHandler);
  mNapManager->addResponseHelper(1, lResponseHelper);
  // One response helper object serves versions 1 and 2 alike, so a change to its behaviour affects
  // both. The Csp response helper below is shared in the same way, while each version has a
  // request helper of its own.
  mNapManager->addResponseHelper(2, lResponseHelper);
  mNapManager->addCspRequestHelper(1, lRequestHelperV1);
  mNapManager->addCspResponseHelper(1, lCspResponseHelper);
  VQ_LOG(VQLL_Notice, "-N-", "initNap", gcFile, "Adding Cspv2ResponseHelper\n");
  mNapManager->addCspResponseHelper(2, lCspResponseHelper);
  mNapManager->addCspRequestHelper(2, lRequestHelperV2);
}

// The sizes go into the list before the manager is built, so the list is complete by the time the
// manager can look at it. They are kept in ascending order, from 32 up to 8388608, which is 8
// times 1048576.
void VQCSensorSystem::initBufferManager() {
  unsigned int const lcSizes[] = {32, 128, 2048, 4096, 1048576, 2097152, 4194304, 8388608};
  for (unsigned int lSize : lcSizes) getBufferSizes().push_back(lSize);
  VQ_LOG(VQLL_Info, "-I-", "initBufferManager", gcFile, "Creating Buffer Manager...");
  mBufferManager = sNew(new (std::nothrow) VQCBufferManager(this));
}

// Does not create the id manager, only gives it a creator, so mNumericIdManager must exist by now;
// init calls the base class's init first.
void VQCSensorSystem::initNumericIdManager() {
  VQCPointer<VQCNumericIdCreator> lCreator(
      sNew<VQCNumericIdCreator>(new (std::nothrow) VQCNidByIncrementCreator(1, 0xFFFFFFF0)));
  mNumericIdManager->setCreator(lCreator);
}

// The name goes to the log alone. A conditional carries no identity besides its position in
// mConditionals.
void VQCSensorSystem::__addConditional(char const* acpName) {
  VQ_LOG(VQLL_Info, "-I-", "initConditionals", gcFile, "Creating %s Conditional...", acpName);
  mConditionals.add(sNew(new (std::nothrow) VQCConditional));
}

void VQCSensorSystem::initConditionals() {
  VQ_LOG(VQLL_Info, "-I-", "initConditionals", gcFile, "Creating conditionals for synchronization of threads...");
  // The order of this list decides the position of each conditional: Request Availability lands at
  // index 1 and Response Availability at index 2, if the table was empty before. A new entry
  // belongs at the end, or the later ones shift.
  char const* const lcNames[] = {"HeartbeatHandler",     "Request Availability",  "Response Availability",
                                 "Task Availability",    "Data Poller",           "Sample Latency Poller",
                                 "Command Availability", "TreeRefresherHandler"};
  for (char const* lpName : lcNames) __addConditional(lpName);
}

// The order within each table matters. The request reader becomes reader 0 and the command reader
// reader 1; the response writer becomes writer 0 and the output writer writer 1. The response
// thread writes through getWriter(0), and the destroy methods fetch the same numbers, so a swap
// here has to be made there too.
void VQCSensorSystem::initIpcObjects() {
  initRequestIpc();
  initCommandIpc();
  initResponseIpc();
  initOutputIpc();
}

void VQCSensorSystem::initRequestIpc() {
  VQ_LOG(VQLL_Info, "-I-", "initRequestIpc", gcFile, "Creating Request Shm Reader Server...");
  VQCPointer<VQCSharedMemoryReaderServer> lReader(
      sNew(new (std::nothrow) VQCSharedMemoryReaderServer(cRequestKey, cSegmentSize)));
  // As a server end it creates the segment before opening it. The reader joins the table last, so
  // a failure in either call leaves no half-made entry for destroyRequestIpc to find.
  lReader->create();
  VQ_TRACE("initRequestIpc", gcFile, "Opening Request Shm Reader Server...");
  lReader->open();
  mReaders.add(VQCPointer<VQCReader>(lReader));
}

void VQCSensorSystem::initCommandIpc() {
  VQ_LOG(VQLL_Info, "-I-", "initCommandIpc", gcFile, "Creating Command Pipe Reader Server...");
  VQCPointer<VQCNamedPipeReaderServer> lReader(sNew(new (std::nothrow) VQCNamedPipeReaderServer(mCommandFifoPath, 2)));
  // Same sequence as the request reader, but on a fifo whose path preInit must have set.
  lReader->create();
  VQ_TRACE("initCommandIpc", gcFile, "Opening Command Pipe Reader Server...");
  lReader->open();
  mReaders.add(VQCPointer<VQCReader>(lReader));
}

void VQCSensorSystem::initResponseIpc() {
  VQ_LOG(VQLL_Info, "-I-", "initResponseIpc", gcFile, "Creating Response Shm Writer Server...");
  VQCPointer<VQCSharedMemoryWriterServer> lWriter(
      sNew(new (std::nothrow) VQCSharedMemoryWriterServer(cResponseKey, cSegmentSize)));
  lWriter->create();
  VQ_TRACE("initResponseIpc", gcFile, "Opening Response Shm Writer Server...");
  lWriter->open();
  // Must be the first writer added, because responses are sent through writer 0.
  mWriters.add(VQCPointer<VQCWriter>(lWriter));
}

void VQCSensorSystem::initOutputIpc() {
  VQ_LOG(VQLL_Info, "-I-", "initOutputIpc", gcFile, "Creating Output Pipe Writer Server...");
  VQCPointer<VQCNamedPipeWriterServer> lWriter(sNew(new (std::nothrow) VQCNamedPipeWriterServer(mStatusFifoPath, 1)));
  lWriter->create();
  VQ_TRACE("initOutputIpc", gcFile, "Opening Output Pipe Writer Server...");
  lWriter->open();
  // The second writer, found again under index 1 when the pipe is destroyed.
  mWriters.add(VQCPointer<VQCWriter>(lWriter));
}

// The queues are told apart by position alone, as the conditionals are: tasks first, responses
// second. The names appear just in the log lines.
void VQCSensorSystem::initBufferQueues() {
  VQ_LOG(VQLL_Info, "-I-", "initBufferQueues", gcFile, "Creating Sensor Queues...");
  VQ_LOG(VQLL_Info, "-I-", "initBufferQueues", gcFile, "Creating Task Queue...");
  mSynchQueues.add(sNew(new (std::nothrow) VQCSynchQueue));
  VQ_LOG(VQLL_Info, "-I-", "initBufferQueues", gcFile, "Creating Response Queue...");
  mSynchQueues.add(sNew(new (std::nothrow) VQCSynchQueue));
}

void VQCSensorSystem::initErrorUtility() { mErrorUtility = sNew(new (std::nothrow) VQCSensorErrorUtility(this)); }

void VQCSensorSystem::initProgrammedStateHandler() {
  VQ_LOG(VQLL_Info, "-I-", "initProgrammedStateHandler", gcFile, "Creating Programmed State Handler...");
  mProgrammedStateHandler = sNew(new (std::nothrow) VQCSensorProgrammedStateHandler);
}

// The registry has to exist before the modules are made, since each one registers itself at the
// end of its own setup. This runs before discovery, so whether FC is supported is not yet known
// and all three modules are created regardless.
void VQCSensorSystem::initFeatureModules() {
  VQ_LOG(VQLL_Info, "-I-", "initFeatureModules", gcFile, "Creating the Feature Module Registry...");
  mFeatureModuleRegistry = sNew(new (std::nothrow) VQCSensorFeatureModuleRegistry);
  initLatencyFeatureModule();
  initScopeFeatureModule();
  initGenericFeatureModule();
}

void VQCSensorSystem::initLatencyFeatureModule() {
  VQ_LOG(VQLL_Info, "-I-", "initLatencyFeatureModule", gcFile, "Creating the Latency Feature Module...");
  __initFeatureModule(new (std::nothrow) VQCSensorLatencyFeatureModule(this), "Latency");
}

void VQCSensorSystem::initScopeFeatureModule() {
  VQ_LOG(VQLL_Info, "-I-", "initScopeFeatureModule", gcFile, "Creating the Scope Feature Module...");
  __initFeatureModule(new (std::nothrow) VQCSensorScopeFeatureModule(this), "Scope");
}

void VQCSensorSystem::initGenericFeatureModule() {
  VQ_LOG(VQLL_Info, "-I-", "initGenericFeatureModule", gcFile, "Creating the Generic Feature Module...");
  __initFeatureModule(new (std::nothrow) VQCSensorGenericFeatureModule(this), "Generic");
}

// Takes ownership of apModule, which may be null because the callers allocate with nothrow. The
// module is enabled, initialised and only then registered, so one that fails on the way is not
// found in the registry.
void VQCSensorSystem::__initFeatureModule(VQCSensorFeatureModule* apModule, char const* acpName) {
  if (apModule == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  // The module belongs to this step until the registry's entries own it.
  try {
    VQ_LOG(VQLL_Info, "-I-", "initFeatureModules", gcFile, "Enabling the %s Feature Module...", acpName);
    apModule->enable();
    VQ_LOG(VQLL_Info, "-I-", "initFeatureModules", gcFile, "Initializing the %s Feature Module...", acpName);
    apModule->init();
  } catch (...) {
    delete apModule;
    throw;
  }
  VQ_LOG(VQLL_Info, "-I-", "initFeatureModules", gcFile, "Registering the %s Feature Module...", acpName);
  try {
    // On success the registry owns the module and this method must not touch it again. Exceptions
    // other than VQCRepeatEx pass through without a delete, because some entry may own the module
    // by then and a delete would free it twice.
    apModule->registerFeatureModule();
  } catch (VQCRepeatEx const&) {
    // Refused before anything was registered: still this step's.
    delete apModule;
    throw;
  }
}

// The new thread's number is the count before the call, so the order of the calls assigns the
// numbers: the heartbeat handler gets 0, the request handler 1 and the response handler 2.
void VQCSensorSystem::__addThread(VQCThreadComponent* apComponent) {
  mThreadComponents.add(sNew(apComponent));
}

// Puts a thread at a fixed number however many joined before it. For number 6 with 4 threads
// present, two empty slots are added and the thread is appended. With exactly 6 present it is
// appended at once. With 8 present it goes into slot 6, which must be empty. Code that reads the
// table therefore has to expect empty slots.
void VQCSensorSystem::__placeThread(unsigned int acNumber, VQCThreadComponent* apComponent) {
  // Wrapped before the table is touched, so the object has an owner even if growing the table
  // throws.
  VQCPointer<VQCThreadComponent> lComponent(sNew(apComponent));
  while (mThreadComponents.numberOfElements() < acNumber) mThreadComponents.addDefault();
  if (mThreadComponents.numberOfElements() == acNumber) {
    mThreadComponents.add(lComponent);
    return;
  }
  // Has to be a reference: the assignment below must change the slot in the table, not a local
  // copy.
  VQCPointer<VQCThreadComponent>& lrSlot = mThreadComponents.get(acNumber);
  // An occupied slot would mean two threads claim one number, and the assignment would drop the
  // table's hold on the first.
  VQ_ASSERT(!(lrSlot != 0), "!(lrSlot != 0)", "__placeThread", gcFile);
  lrSlot = lComponent;
}

// The timeout is read once and given to the thread object, so a later change of the setting does
// not pass through here.
void VQCSensorSystem::initHeartbeatHandler() {
  unsigned int lTimeout = 0;
  getHbTimeout(lTimeout);
  VQ_LOG(VQLL_Notice, "-N-", "initHeartbeatHandler", gcFile, "Creating the Heartbeat Handler Thread object...%u",
         lTimeout);
  __addThread(new (std::nothrow) VQCSensorHeartbeatHandler(this, lTimeout));
}

void VQCSensorSystem::initRequestHandler() {
  VQ_LOG(VQLL_Info, "-I-", "initRequestHandler", gcFile, "Creating Request Handler Thread object...");
  __addThread(new (std::nothrow) VQCSensorRequestHandler(this, cRequestWait));
}

// Separate step because discovery needs the SCSI objects: initDataManager copies both pointers
// into the parts it hands over, and would copy empty ones if it ran earlier.
void VQCSensorSystem::initPreTree() { initScsiInterface(); }

void VQCSensorSystem::initScsiInterface() {
  mScsiInquiry = sNew(new (std::nothrow) VQCScsiInquiry(this));
  mScsiIoHandler = sNew<VQCScsiIoHandler>(new (std::nothrow) VQCScsiIoHandlerLinux(this));
}

void VQCSensorSystem::initDataManager() {
  VQSSensorDiscoveryParts lParts;
  lParts.mScsiIoHandler = mScsiIoHandler;
  lParts.mScsiInquiry = mScsiInquiry;
  // The HBA vendor library probe, with which discovery decides FC support
  // and vendor-API adapters (both stay false without the library). The
  // multipath handler is the Linux builder's own.
  lParts.mLibzel = VQNewSensorLibzelProbe();
  mDataManager = sNew(new (std::nothrow) VQCSensorDataManager(this, mNapManager, lParts));
  // The first discovery. No adapter ends the sensor here with its exit
  // condition (status 0).
  mDataManager->gatherSanInfo();
  mDataManager->build();
  mDataManager->clearSanInfo();
  // From here on getIoTree can deliver a tree. Until this point users such as the sample-latency
  // adapter see none and skip their work.
  setDataManagerParts(mDataManager->getIoTree(), mDataManager->getDataController());
  setCapturedDataSource(mDataManager);
}

// The registry is created first because registerQAPI fetches it from the system. The FC adapter
// depends on the outcome of discovery, while the sample-latency adapter is registered either way,
// so latency requests have a target without FC.
void VQCSensorSystem::initQAPIAdapters() {
  VQ_LOG(VQLL_Info, "-I-", "initQAPIAdapters", gcFile, "Creating the QAPI Adapter Registry...");
  mQAPIAdapterRegistry = sNew(new (std::nothrow) VQCSensorQAPIAdapterRegistry);
  if (hasFc()) {
    VQ_LOG(VQLL_Info, "-I-", "initFcVqapiQapiAdapter", gcFile, "Creating the FC VQAPI QAPI Adapter...");
    VQCSensorFcVqApiQAPIAdapter* lpFcAdapter = new (std::nothrow) VQCSensorFcVqApiQAPIAdapter(this);
    if (lpFcAdapter == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    VQ_LOG(VQLL_Info, "-I-", "initFcVqapiQapiAdapter", gcFile, "Registering the FC VQAPI QAPI Adapter...");
    // registerQAPI hands the adapter to the registry, which owns it from then on.
    lpFcAdapter->registerQAPI();
  } else {
    VQ_LOG(VQLL_Notice, "-N-", "initQAPIAdapters", gcFile,
           "No FC VQAPI QAPI Adapter registered as QUV FC Support is not available or no QUV adapters found");
  }
  VQ_LOG(VQLL_Info, "-I-", "initSampleLatencyQapiAdapter", gcFile, "Creating the Sample Latency QAPI Adapter...");
  VQCSensorSampleLatencyQapiAdapter* lpAdapter = new (std::nothrow) VQCSensorSampleLatencyQapiAdapter(this);
  // The adapters are handled as raw pointers until they register themselves, so a failed nothrow
  // allocation must be caught here, before a method is called through null.
  if (lpAdapter == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  VQ_LOG(VQLL_Info, "-I-", "initSampleLatencyQapiAdapter", gcFile, "Registering the Sample Latency QAPI Adapter...");
  // registerQAPI hands the adapter to the registry first thing.
  lpAdapter->registerQAPI();
}

// Together with the two threads added earlier in init, these calls fill the thread table in number
// order. The first four append, so inserting a thread among them shifts the following numbers,
// which the assertions in the two poller steps are there to notice.
void VQCSensorSystem::initThreadComponents() {
  initResponseHandler();
  initWorker();
  initQuillonDataPoller();
  initSampleLatencyPoller();
  // The command handler takes number 6 through __placeThread, whatever
  // joined before it.
  initCommandHandler();
  initTreeRefresherHandler();
}

void VQCSensorSystem::initResponseHandler() {
  VQ_LOG(VQLL_Info, "-I-", "initThreadComponents", gcFile, "Creating Response Handler Thread object...");
  __addThread(new (std::nothrow) VQCSensorResponseHandler(this));
}

void VQCSensorSystem::initWorker() {
  VQ_LOG(VQLL_Info, "-I-", "initThreadComponents", gcFile, "Creating Worker Thread object...");
  __addThread(new (std::nothrow) VQCSensorWorker(this));
}

void VQCSensorSystem::initTreeRefresherHandler() {
  VQ_LOG(VQLL_Info, "-I-", "initThreadComponents", gcFile, "Creating Tree Refresher Handler Thread object...");
  // Placed by number rather than appended, so it keeps its slot even if an earlier thread is left
  // out.
  __placeThread(VQSTN_TreeRefresher, new (std::nothrow) VQCSensorTreeRefresher(this, cTreeRefreshPeriod));
}

void VQCSensorSystem::initQuillonDataPoller() {
  VQ_LOG(VQLL_Info, "-I-", "initThreadComponents", gcFile, "Creating LatencyPoller Thread object...");
  // The poller is later fetched by this constant, so its position must match. The heartbeat,
  // request, response and worker threads come before it, which makes the count 4 and the poller's
  // index 4.
  VQ_ASSERT(mThreadComponents.numberOfElements() == VQSTN_QuillonDataPoller,
            "mThreadComponents.numberOfElements() == VQSTN_QuillonDataPoller", "initThreadComponents", gcFile);
  __addThread(new (std::nothrow) VQCSensorQuillonDataPoller(this, cQuillonWaitTime));
}

void VQCSensorSystem::initSampleLatencyPoller() {
  VQ_LOG(VQLL_Info, "-I-", "initThreadComponents", gcFile, "Creating Sample LatencyPoller Thread object...");
  // Same check for the next slot: the count is now one higher than it was for the data poller.
  VQ_ASSERT(mThreadComponents.numberOfElements() == VQSTN_SampleLatencyPoller,
            "mThreadComponents.numberOfElements() == VQSTN_SampleLatencyPoller", "initThreadComponents", gcFile);
  __addThread(new (std::nothrow) VQCSensorSampleLatencyPollerThread(this, cSampleWaitTime, isMultipathActive()));
}

void VQCSensorSystem::initDiskstatsParser() {
  VQ_LOG(VQLL_Info, "-I-", "initDiskstatsParser", gcFile, "Creating parser for /proc/diskstats file");
  // Created after discovery and before initPostTree, which registers it as a tree user.
  // getLatencyCountersProvider asserts until this has run.
  mDiskstatsParser = sNew(new (std::nothrow) VQCSensorDiskstatsParser(isMultipathActive()));
}

void VQCSensorSystem::initCommandHandler() {
  VQ_LOG(VQLL_Info, "-I-", "initThreadComponents", gcFile, "Creating Command Handler Thread object...");
  __placeThread(VQSTN_CommandHandler, new (std::nothrow) VQCSensorCommandHandler(this, cCommandWait));
}

void VQCSensorSystem::initPostTree() {
  // The agent's pipes are opened before its interface object is made, and they join the tables
  // last, as reader 2 and writer 2. destroyScopeAgentInputIpc and destroyScopeAgentOutputIpc count
  // on those numbers.
  if (hasFc()) {
    initScopeAgentInputIpc();
    initScopeAgentOutputIpc();
    initScopeAgentIf();
  }
  mTreeUserRegistry.add(VQCPointer<VQCSensorIoTreeUser>(mDiskstatsParser));
  // The registry shares the thread table's ownership of the poller.
  mTreeUserRegistry.add(VQCPointer<VQCSensorIoTreeUser>(mThreadComponents.get(VQSTN_SampleLatencyPoller)));
  if (hasFc()) {
    VQ_LOG(VQLL_Info, "-I-", "initPostTree", gcFile, "Registering the ScopeAgent Interface as tree user...");
    // The provider is the interface; the registry shares its ownership.
    mTreeUserRegistry.add(VQCPointer<VQCSensorIoTreeUser>(VQCPointer<VQCSensorScopeAgentInterface>(mScopeProvider)));
  }
  // Comes last so that every user registered above receives the initial tree. A user added after
  // this line would miss it, and with no tree the users are left uninformed.
  if (mIoTree != 0) mTreeUserRegistry.handleInitial(mIoTree);
}

// Input and output are meant from the sensor's side: this reads the fifo that the agent writes its
// output to. Being a client end it opens the fifo without creating it.
void VQCSensorSystem::initScopeAgentInputIpc() {
  VQ_LOG(VQLL_Info, "-I-", "initScopeAgentInputIpc", gcFile, "Creating Scope Output Pipe Reader Client...");
  VQCPointer<VQCNamedPipeReaderClient> lReader(
      sNew(new (std::nothrow) VQCNamedPipeReaderClient(mScopeAgentOutputFifoPath, 1)));
  VQ_TRACE("initScopeAgentInputIpc", gcFile, "Opening Scope Output Pipe Reader Client...");
  lReader->open();
  mReaders.add(VQCPointer<VQCReader>(lReader));
}

void VQCSensorSystem::initScopeAgentOutputIpc() {
  VQ_LOG(VQLL_Info, "-I-", "initScopeAgentOutputIpc", gcFile, "Creating Scope Command Pipe Writer Client...");
  VQCPointer<VQCNamedPipeWriterClient> lWriter(
      sNew(new (std::nothrow) VQCNamedPipeWriterClient(mScopeAgentCommandFifoPath, 2)));
  VQ_TRACE("initScopeAgentOutputIpc", gcFile, "Opening Scope Command Pipe Writer Client...");
  // The fifo is opened before the writer enters the table, so a failed open throws and leaves
  // writer 2 absent; the matching destroy step checks the count for that case.
  lWriter->open();
  mWriters.add(VQCPointer<VQCWriter>(lWriter));
}

void VQCSensorSystem::initScopeAgentIf() {
  VQ_LOG(VQLL_Info, "-I-", "initScopeAgentIf", gcFile, "Creating ScopeAgent Interface...");
  // Without FC this step is skipped and mScopeProvider stays empty, so its users have to test it.
  mScopeProvider = sNew<VQCSensorScopeProvider>(new (std::nothrow) VQCSensorScopeAgentInterface(this));
}

// ------------------------------------------------------------------ destroy

void VQCSensorSystem::destroy() {
  destroyFeatureModules();
  if (hasFc()) shutDownScopeAgentIf();
  destroyIpc();
  VQ_TRACE("destroy", gcFile, "Performing common system data destruction");
  VQCSystem::destroy();
}

void VQCSensorSystem::postDestroy() {
  VQ_TRACE("postDestroy", gcFile, "Performing common system destruction");
  VQCSystem::postDestroy();
}

void VQCSensorSystem::destroyFeatureModules() {
  // A start-up that failed early may have left no registry at all.
  if (!(mFeatureModuleRegistry != 0)) return;
  // Each module is looked up through one request type that stands for it.
  __destroyFeatureModule(VQRT_SetLatencyParams, "Latency");
  if (hasFc()) __destroyFeatureModule(VQRT_SetScopeParams, "Scope");
  __destroyFeatureModule(VQRT_GetData, "Generic");
}

void VQCSensorSystem::__destroyFeatureModule(unsigned int acType, char const* acpName) {
  VQ_LOG(VQLL_Trace, "-T-", "destroyFeatureModules", gcFile, "Trying to fetch the %s feature module...", acpName);
  // A module that is not part of the sensor (yet) has nothing to stop.
  if (!mFeatureModuleRegistry->has(acType)) return;
  VQCPointer<VQCSensorFeatureModule> lModule;
  mFeatureModuleRegistry->get(acType, lModule);
  VQ_LOG(VQLL_Trace, "-T-", "destroyFeatureModules", gcFile, "Stopping the %s feature module...", acpName);
  // Reverses the setup: the module is stopped while still enabled and disabled afterwards. It
  // stays in the registry, which remains its owner.
  lModule->stop();
  VQ_LOG(VQLL_Trace, "-T-", "destroyFeatureModules", gcFile, "Disabling the %s feature module...", acpName);
  lModule->disable();
}

void VQCSensorSystem::shutDownScopeAgentIf() {
  VQ_TRACE("shutDownScopeAgentIf", gcFile, "Closing ScopeAgent Interface...");
  // FC support is known after discovery, but the interface is made only in initPostTree. A start
  // that fails in between gets here with no provider.
  if (!(mScopeProvider != 0)) return;
  try {
    mScopeProvider->shutDown();
  } catch (VQCException const&) {
    VQ_LOG(VQLL_Info, "-I-", "shutDownScopeAgentIf", gcFile, "Ignoring ScopeAgent closing exception...");
  }
}

// Mirrors the creation steps, readers before writers. Nothing is removed from the tables, so the
// numbers stay valid from one step to the next.
void VQCSensorSystem::destroyIpc() {
  destroyRequestIpc();
  destroyCommandIpc();
  if (hasFc()) destroyScopeAgentInputIpc();
  destroyResponseIpc();
  destroyOutputIpc();
  if (hasFc()) destroyScopeAgentOutputIpc();
}

void VQCSensorSystem::destroyRequestIpc() {
  VQ_LOG(VQLL_Info, "-I-", "destroyRequestIpc", gcFile, "Closing and Destroying Request Pipe...");
  // The table is empty if the start failed before the request segment was opened. The cast is
  // needed because the table holds general readers, while destroy is called on the server type; an
  // entry of another type is left alone.
  if (mReaders.numberOfElements() > 0) {
    VQCSharedMemoryReaderServer* lpReader = dynamic_cast<VQCSharedMemoryReaderServer*>(mReaders.get(0).get());
    if (lpReader != 0) {
      lpReader->close();
      lpReader->destroy();
    }
  }
  VQ_LOG(VQLL_Notice, "-N-", "destroyRequestIpc", gcFile, "End of destroy");
}

void VQCSensorSystem::destroyCommandIpc() {
  VQ_LOG(VQLL_Info, "-I-", "destroyCommandIpc", gcFile, "Closing and Destroying Command Pipe...");
  // Index 1 exists only from two entries up. With just the request reader present, the command
  // pipe was not completely set up and there is nothing to fetch.
  if (mReaders.numberOfElements() < 2) return;
  VQCNamedPipeReaderServer* lpReader = dynamic_cast<VQCNamedPipeReaderServer*>(mReaders.get(1).get());
  if (lpReader == 0) return;
  lpReader->close();
  lpReader->destroy();
}

void VQCSensorSystem::destroyResponseIpc() {
  VQ_LOG(VQLL_Info, "-I-", "destroyResponseIpc", gcFile, "Closing and Destroying Response Pipe...");
  // Writer 0 is the segment that the response thread writes to, so that thread should have
  // finished before this runs.
  if (mWriters.numberOfElements() < 1) return;
  VQCSharedMemoryWriterServer* lpWriter = dynamic_cast<VQCSharedMemoryWriterServer*>(mWriters.get(0).get());
  if (lpWriter == 0) return;
  lpWriter->close();
  lpWriter->destroy();
}

void VQCSensorSystem::destroyOutputIpc() {
  VQ_LOG(VQLL_Info, "-I-", "destroyOutputIpc", gcFile, "Closing and Destroying Output Pipe...");
  // Same rule as for the command pipe: two writers are needed before index 1 may be read.
  if (mWriters.numberOfElements() < 2) return;
  VQCNamedPipeWriterServer* lpWriter = dynamic_cast<VQCNamedPipeWriterServer*>(mWriters.get(1).get());
  if (lpWriter == 0) return;
  lpWriter->close();
  lpWriter->destroy();
}

// The scope agent's client ends only close: the fifos are quv-sca's.
void VQCSensorSystem::destroyScopeAgentInputIpc() {
  VQ_LOG(VQLL_Info, "-I-", "destroyScopeAgentInputIpc", gcFile, "Closing and Destroying ScopeAgentInput Pipe...");
  // Reader 2 is there only if initPostTree got as far as opening the agent's pipe, even when FC is
  // supported.
  if (mReaders.numberOfElements() < 3) return;
  VQCNamedPipeReaderClient* lpReader = dynamic_cast<VQCNamedPipeReaderClient*>(mReaders.get(2).get());
  if (lpReader != 0) lpReader->close();
}

void VQCSensorSystem::destroyScopeAgentOutputIpc() {
  VQ_LOG(VQLL_Info, "-I-", "destroyScopeAgentOutputIpc", gcFile, "Closing and Destroying ScopeAgentOutput Pipe...");
  if (mWriters.numberOfElements() < 3) return;
  VQCNamedPipeWriterClient* lpWriter = dynamic_cast<VQCNamedPipeWriterClient*>(mWriters.get(2).get());
  if (lpWriter != 0) lpWriter->close();
}

// ---------------------------------------------------- Collector backup file

VQCString VQCSensorSystem::__collectorFilePath(char const* acpName) const {
  char const* lpDir = ClibGetenv("VQ_QUV_SENSOR_DIR");
  // An empty variable is treated like a missing one. Otherwise the result for collector-data would
  // be /collector-data, in the root directory. Callers get an empty path in both cases.
  if (lpDir == 0 || *lpDir == '\0') return VQCString("");
  return VQCString(lpDir) + "/" + acpName;
}

void VQCSensorSystem::initCollectorFilePath(VQCString const& acrName) {
  // The path is worked out once and kept, so a later change of the environment does not move the
  // backup file.
  mCollectorFilePath = __collectorFilePath(acrName.get());
}

// Turns a failed open into a null return, so that a missing file is an ordinary case for callers.
// The caller owns the handle and gives it back through closeCollectorBackupFile, which accepts
// null.
FILE* VQCSensorSystem::openCollectorBackupFile(VQEFileMode acMode) {
  try {
    return ClibFopen(mCollectorFilePath.get(), acMode);
  } catch (VQCOpenFailedEx const&) {
    return 0;
  }
}

// Reads one line and adds its length to arRead, a running total that the caller must start at 0
// for each file. Returns false at the end of the file and at the size limit. If the total stands
// 10 below the limit and a 30-character line follows, it ends 20 above, and that line is refused
// although apLine already holds it.
bool VQCSensorSystem::readCollectorLine(FILE* apFile, char* apLine, unsigned long& arRead) const {
  // Once the total has passed the limit, further calls stop here without reading, so the warning
  // below is logged once per pass.
  if (arRead > cCollectorFileLimit || ClibFgets(apLine, cCollectorLineSize, apFile) == 0) return false;
  arRead += strlen(apLine);
  if (arRead <= cCollectorFileLimit) return true;
  VQ_LOG(VQLL_Warning, "-W-", "readCollectorLine", gcFile,
         "The Collector backup file %s is longer than %lu bytes; the rest is ignored", mCollectorFilePath.get(),
         cCollectorFileLimit);
  return false;
}

// Close failures are logged and go no further, which suits files opened for reading. The rewrite
// closes its output file itself, because there a failed close must count as a failed write.
void VQCSensorSystem::closeCollectorBackupFile(FILE* apFile) {
  if (apFile == 0) return;
  try {
    ClibFclose(apFile);
  } catch (VQCCloseFailedEx const& acrException) {
    VQ_LOG(VQLL_Info, "-I-", "closeCollectorBackupFile", gcFile, "Exception while closing file: %s",
           acrException.what());
  }
}

// Removes every line whose first word is acrKey. The lock is taken here because
// __rewriteCollectorFile does not lock by itself.
void VQCSensorSystem::deleteFileLine(VQCString const& acrKey) {
  VQCMutexGuard lGuard(*mCollectorFileMutex);
  __rewriteCollectorFile(acrKey, 0);
}

// Drops the lines for acrKey and adds acpLine at the end of the file; a key that was not present
// is simply added. Passing null for acpLine would turn this into a deletion.
void VQCSensorSystem::replaceFileLine(VQCString const& acrKey, char const* acpLine) {
  VQCMutexGuard lGuard(*mCollectorFileMutex);
  __rewriteCollectorFile(acrKey, acpLine);
}

// Copies the file to a temporary one without the lines for acrKey, adds acpLine if given, and
// renames the copy over the original. With the lines "A 1" and "B 2", key A and new line "A 3",
// the result is "B 2" followed by "A 3". The caller must hold mCollectorFileMutex, since
// concurrent rewrites would share the one temporary file.
void VQCSensorSystem::__rewriteCollectorFile(VQCString const& acrKey, char const* acpLine) {
  VQCString const lTempPath = __collectorFilePath("collector-data-backup");
  FILE* lpIn = openCollectorBackupFile(VQFM_Read);
  // A missing file matters for a deletion alone, where nothing is left to do. For a replacement
  // the loop below is skipped and the new file consists of just acpLine.
  if (lpIn == 0 && acpLine == 0) {
    VQ_LOG(VQLL_Notice, "-N-", "deleteFileLine", gcFile, "Failed to Open file");
    return;
  }
  FILE* lpOut = 0;
  try {
    lpOut = ClibFopen(lTempPath.get(), VQFM_Write);
  } catch (VQCOpenFailedEx const&) {
    closeCollectorBackupFile(lpIn);
    VQ_LOG(VQLL_Notice, "-N-", "deleteFileLine", gcFile, "Failed to Open file");
    return;
  }
  bool lWritten = true;
  try {
    char lLine[cCollectorLineSize];
    memset(lLine, 0, sizeof lLine);
    unsigned long lRead = 0;
    // Set while what was copied ends inside a line: the last line of a file
    // written by hand, or one cut at the read limit.
    bool lLineOpen = false;
    while (lpIn != 0 && readCollectorLine(lpIn, lLine, lRead)) {
      char lWord[32];
      // Room for the 31 characters that sscanf may store plus the terminator. A longer first word
      // is cut to 31, so keys must be at most 31 characters long to match.
      memset(lWord, 0, sizeof lWord);
      // The whole first word has to match, so key A leaves a line starting with AB alone. A blank
      // line yields no word and is copied. Skipping a line also leaves lLineOpen unchanged, which
      // is right because it describes what was copied.
      if (sscanf(lLine, "%31s", lWord) == 1 && strcmp(lWord, acrKey.get()) == 0) continue;
      // The line is passed as an argument, not as the format, so a percent sign in the file is
      // copied literally.
      if (ClibFprintf(lpOut, "%s", lLine) < 0) lWritten = false;
      size_t const lLength = strlen(lLine);
      lLineOpen = lLength != 0 && lLine[lLength - 1] != '\n';
    }
    // The new line starts a line of its own, never the end of another.
    if (acpLine != 0 && lLineOpen && ClibFprintf(lpOut, "\n") < 0) lWritten = false;
    // Written exactly as given, so the caller supplies the line end.
    if (acpLine != 0 && ClibFprintf(lpOut, "%s", acpLine) < 0) lWritten = false;
    // fflush hands the buffered text to the system and fsync then pushes it to the disk, so the
    // order matters. Doing this before the rename keeps the file name from pointing at contents
    // that have not reached the disk.
    if (fflush(lpOut) != 0 || fsync(fileno(lpOut)) != 0) lWritten = false;
  } catch (VQCException const&) {
    lWritten = false;
  }
  closeCollectorBackupFile(lpIn);
  try {
    // A close can report a late write error, so its failure also keeps the old file in place.
    ClibFclose(lpOut);
  } catch (VQCCloseFailedEx const&) {
    lWritten = false;
  }
  // Only a completely written file replaces the old one.
  if (!lWritten || rename(lTempPath.get(), mCollectorFilePath.get()) != 0) {
    // With lWritten false the rename was not attempted and errno would say nothing about it, so
    // the error text is used only when the rename itself failed.
    VQ_LOG(VQLL_Error, "-E-", "deleteFileLine", gcFile, "Cannot rewrite the Collector backup file %s: %s",
           mCollectorFilePath.get(), lWritten ? OsErrorText(errno).get() : "write failed");
    // A failed rewrite leaves the old file untouched and removes the partial copy.
    unlink(lTempPath.get());
  }
}

void VQCSensorSystem::computeTimeZoneOffset() {
  VQ_LOG(VQLL_Trace, "-T-", "computeTimeZoneOffset", gcFile, "TimeZone Offset: %ds", gcTimeZoneOffset);
}

// ------------------------------------------------------------ accessors

VQCPointer<VQCSensorLatencyCountersProvider> VQCSensorSystem::getLatencyCountersProvider() const {
  // Holds only after initDiskstatsParser, one of the last steps of init, so threads started
  // earlier must not call this too soon.
  VQ_ASSERT(mDiskstatsParser != 0, "mDiskstatsParser != 0", "getLatencyCountersProvider", gcFile);
  return VQCPointer<VQCSensorLatencyCountersProvider>(mDiskstatsParser);
}

// Meant for callers that need the poller to exist. The count is checked first because index n
// needs at least n + 1 entries, and the pointer is checked as well because __placeThread can leave
// empty slots in the table.
VQCPointer<VQCSensorQuillonDataPoller> VQCSensorSystem::getQuillonDataPoller() {
  VQ_ASSERT(this->mThreadComponents.numberOfElements() > VQSTN_QuillonDataPoller,
            "this->mThreadComponents.numberOfElements() >= VQSTN_QuillonDataPoller", "getQuillonDataPoller", gcFile);
  VQCPointer<VQCSensorQuillonDataPoller> lQuillonDataPoller(mThreadComponents.get(VQSTN_QuillonDataPoller));
  VQ_ASSERT(lQuillonDataPoller != 0, "lQuillonDataPoller != __null", "getQuillonDataPoller", gcFile);
  return lQuillonDataPoller;
}

VQCPointer<VQCSensorSampleLatencyProviderInterface> VQCSensorSystem::getSampleLatencyProvider() {
  VQ_ASSERT(this->mThreadComponents.numberOfElements() > VQSTN_SampleLatencyPoller,
            "this->mThreadComponents.numberOfElements() > VQSTN_SampleLatencyPoller", "getSampleLatencyProvider",
            gcFile);
  // Converts the table's general thread pointer to the provider interface that the sample-latency
  // poller implements. The result is tested for the same reason as in getQuillonDataPoller.
  VQCPointer<VQCSensorSampleLatencyProviderInterface> lProvider(mThreadComponents.get(VQSTN_SampleLatencyPoller));
  VQ_ASSERT(lProvider != 0, "lProvider != 0", "getSampleLatencyProvider", gcFile);
  return lProvider;
}

// The tolerant counterpart of getQuillonDataPoller: it returns null when the poller is absent, and
// callers have to test for that. The pointer does not own the poller; the thread table does, so it
// must not be deleted.
VQCSensorImmediateCollector* VQCSensorSystem::getImmediateCollector() {
  if (mThreadComponents.numberOfElements() <= VQSTN_QuillonDataPoller) return 0;
  // The slot is empty while the poller is not part of the sensor but a later
  // thread number is.
  VQCPointer<VQCThreadComponent>& lrPoller = mThreadComponents.get(VQSTN_QuillonDataPoller);
  if (!(lrPoller != 0)) return 0;
  return dynamic_cast<VQCSensorImmediateCollector*>(lrPoller.get());
}

void VQCSensorSystem::setDummyCollector(unsigned char acVersion) {
  VQCMutexGuard lGuard(*mCollectorInformationMutex);
  // Before initNap has run there is no Collector information to replace, and the call does
  // nothing.
  if (!(mCollectorInformation != 0)) return;
  // Built whole before it replaces the old one, so that a reader sees either.
  VQCPointer<VQCSensorCollectorInformation> lDummy(sNew(new (std::nothrow) VQCSensorCollectorInformation));
  lDummy->setIpAddress(getAddress());
  VQCPointer<VQCNapCapability> lCapability(sNew(new (std::nothrow) VQCNapCapability(true)));
  VQ_LOG(VQLL_Notice, "-N-", "setDummyCollector", gcFile, "Version set using dummy collector = %d\n", acVersion);
  // Overrides the version for captured data alone. It has to happen before setNapCapability, which
  // is given this capability together with the sensor's own.
  lCapability->updateResponseTypeVersion(VQRST_CapturedData, acVersion);
  lDummy->setNapCapability(lCapability, mNapCapability);
  mCollectorInformation = lDummy;
}

void VQCSensorSystem::setLatencyParams(unsigned char acFlags, unsigned int acPeriod, unsigned char acSearchType,
                                       unsigned int acBase, unsigned int acStep) {
  // All five values change under one lock, so a reader gets a matching set and not, for example, a
  // new base with an old step.
  VQCMutexGuard lGuard(*mLatencyMutex);
  mLatencyProgramming.mFlags = acFlags;
  mLatencyProgramming.mPeriod = acPeriod;
  mLatencyProgramming.mSearchType = acSearchType;
  mLatencyProgramming.mBase = acBase;
  mLatencyProgramming.mStep = acStep;
}

VQSLatencyProgramming VQCSensorSystem::getLatencyProgramming() const {
  VQCMutexGuard lGuard(*mLatencyMutex);
  // The fields are copied while the lock is held, and callers work on that copy. It does not
  // follow later programming, so it has to be fetched again to see a change.
  VQSLatencyProgramming lProgramming = mLatencyProgramming;
  lGuard.unlock();
  return lProgramming;
}
