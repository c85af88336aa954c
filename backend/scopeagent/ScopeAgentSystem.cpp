// The scope agent's system object: defaults and paths, start-up (vendor
// library, initiators, fifos, handlers, threads) and shutdown.
#include "ScopeAgentSystem.h"

#include <cstring>
#include <iostream>
#include <new>

#include "Clib.h"
#include "Conditional.h"
#include "Exceptions.h"
#include "Log.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterServer.h"
#include "ScopeAgentCommandHandler.h"
#include "ScopeAgentHeartbeatHandler.h"
#include "ScopeAgentProtocolHandler.h"
#include "SystemMain.h"

namespace {
char const* const gcFile = "backend/scopeagent/ScopeAgentSystem";

// The run directory of the daemon.
char gRtDir[256];

void sCreateRtdir() {
  VQ_LOG(VQLL_Trace, "-T-", "sCreateRtdir", gcFile, "Trying to create '%s'", gRtDir);
  try {
    ClibMkdir(gRtDir, 0x777);
  } catch (VQCExistsEx const&) {
    VQ_LOG(VQLL_Warning, "-W-", "sCreateRtdir", gcFile, "'%s' already exists... continuing", gRtDir);
  }
}

void sInitGlobals() {
  ClibStrcpy(gRtDir, "/tmp");
  setLogCode(VQCScopeAgentSystem::cDefaultLogCode);
  setHbTimeout(VQCScopeAgentSystem::cDefaultHbTimeout);
  sCreateRtdir();
}
}  // namespace

VQCScopeAgentSystem::VQCScopeAgentSystem(VQCString const& acrName)
    : VQCSystem(acrName), mCommandFifoPath(""), mOutputFifoPath("") {}

VQCScopeAgentSystem::~VQCScopeAgentSystem() {}

void VQCScopeAgentSystem::preInit() {
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Performing ScopeAgent system initialization");
  sInitGlobals();
  char const* pQuvSensorDir = ClibGetenv("VQ_QUV_SENSOR_DIR");
  VQ_ASSERT(pQuvSensorDir != NULL, "pQuvSensorDir!=NULL", "preInit", gcFile);
  setInstallDir(pQuvSensorDir);
  setCommandFifoPath(getInstallDir() + "/quvscacmd.fifo");
  setOutputFifoPath(getInstallDir() + "/quvscaout.fifo");
  setPidFilePathStr(getInstallDir() + "/quv-sca.pid");
  VQCSystem::preInit();
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Creating instance manager");
  VQCPointer<VQCProcessInstanceManager> lManager(new (std::nothrow) VQCProcessInstanceManager(getPidFilePathStr()));
  mProcessInstanceManager = lManager;
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Creating Version...");
  VQCPointer<VQCVersion> lVersion(new (std::nothrow) VQCVersion(2, 3, 0, 5));
  mVersion = lVersion;
}

void VQCScopeAgentSystem::init() {
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Performing ScopeAgent system data initialization");
  VQCSystem::init();
  initLibzel();

  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating HeartbeatHandler Conditional...");
  mConditionals.add(VQCPointer<VQCConditional>(new (std::nothrow) VQCConditional));
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating CommandHandler Conditional...");
  mConditionals.add(VQCPointer<VQCConditional>(new (std::nothrow) VQCConditional));

  VQ_TRACE("init", gcFile, "Creating ScopeAgent Command Reader IPC...");
  VQCPointer<VQCReader> lReader(new (std::nothrow) VQCNamedPipeReaderServer(getCommandFifoPath(), 2));
  VQ_TRACE("init", gcFile, "Opening ScopeAgent Command Reader IPC...");
  mReaders.add(lReader);
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating Output IPC...");
  VQCPointer<VQCWriter> lWriter(new (std::nothrow) VQCNamedPipeWriterServer(getOutputFifoPath(), 1));
  VQ_TRACE("init", gcFile, "Opening Response Pipe Writer Server...");
  mWriters.add(lWriter);

  initScopeAgentHandlers();

  unsigned int const lTimeout = getHbTimeout();
  VQ_LOG(VQLL_Notice, "-N-", "init", gcFile, "Creating the Heartbeat Handler Thread object...Timeout = %u", lTimeout);
  mThreadComponents.add(
      VQCPointer<VQCThreadComponent>(new (std::nothrow) VQCScopeAgentHeartbeatHandler(this, lTimeout)));
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating Command Handler Thread object...");
  mThreadComponents.add(
      VQCPointer<VQCThreadComponent>(new (std::nothrow) VQCScopeAgentCommandHandler(this, cCommandWaitSeconds)));
}

void VQCScopeAgentSystem::initScopeAgentHandlers() {
  VQ_TRACE("initScopeAgentHandlers", gcFile, "Creating ScopeAgent Protocol Handler...");
  mProtocolHandler =
      VQCPointer<VQCScopeAgentProtocolHandler>(new (std::nothrow) VQCScopeAgentProtocolHandler(this));
  VQ_TRACE("initScopeAgentHandlers", gcFile, "Creating Scope Event Catalogue...");
  mEventCatalogue = VQCPointer<VQCScopeAgentEventCatalogue>(new (std::nothrow) VQCScopeAgentEventCatalogue);
}

void VQCScopeAgentSystem::__exitLibzel(char const* acpText) {
  mLibzel->LIBZEL_Close();
  mLibzel->LIBZEL_FreeLibrary();
  VQ_LOG(VQLL_Notice, "-N-", "initLibzel", gcFile, "%s", acpText);
  throw VQCExitConditionEx(acpText, VQEC_ExitCondition);
}

void VQCScopeAgentSystem::initLibzel() {
  mLibzel = VQCPointer<VQCLibzelAbs>(new (std::nothrow) VQCLibzelAbs);
  try {
    mLibzel->LIBZEL_LoadLibrary();
  } catch (VQCNotFoundEx const&) {
    VQ_LOG(VQLL_Notice, "-N-", "initLibzel", gcFile, "No Libzel Found or Disabled.. ScopeAgent would exit");
    throw VQCExitConditionEx("No Libzel found", VQEC_ExitCondition);
  }
  mLibzel->LIBZEL_Init();
  std::uint32_t const lAdapters = mLibzel->LIBZEL_GetNumberOfAdapters();
  if (lAdapters == 0) __exitLibzel("No QUV Adapters found.. ScopeAgent would exit");
  if (!mLibzel->LIBZEL_IsVqapiSupported()) __exitLibzel("Old incompatible driver found.. ScopeAgent would exit");
  VQCMutexGuard lGuard(mConsolidator.getMutex());
  for (std::uint32_t lBoard = 0; lBoard < lAdapters; ++lBoard) {
    VQCPointer<VQCWorldWideName> lNode;
    VQCPointer<VQCWorldWideName> lPort;
    mLibzel->LIBZEL_GetAdapterInfo(lBoard, lNode, lPort);
    VQ_LOG(VQLL_Notice, "-N-", "initLibzel", gcFile, "Discovered QUV initiator <%s, %s>", lNode->getStringForm().get(),
           lPort->getStringForm().get());
    mInitiators.insert(lBoard, VQCPointer<VQCScopeAgentInitiator>(
                                   new (std::nothrow) VQCScopeAgentInitiator(lBoard, lNode, lPort)));
  }
  mConsolidator.createRecordLists(lAdapters);
  lGuard.unlock();
}

void VQCScopeAgentSystem::destroy() {
  // Registrations still held go before the library can call into an agent
  // that is going away.
  if (mProtocolHandler != 0 && mLibzel != 0 && mLibzel->isLoaded()) {
    try {
      mProtocolHandler->unregisterEvents();
    } catch (VQCException const& e) {
      VQ_LOG(VQLL_Error, "-E-", "destroy", gcFile, "Removing the event registrations failed: %s", e.what());
    }
  }
  VQ_LOG(VQLL_Info, "-I-", "destroy", gcFile, "Closing and Destroying Command Pipe...");
  if (mReaders.numberOfElements() > 0) {
    VQCNamedPipeReaderServer* lpReader = dynamic_cast<VQCNamedPipeReaderServer*>(mReaders.get(0).get());
    if (lpReader != 0) {
      lpReader->close();
      lpReader->destroy();
    }
  }
  VQ_LOG(VQLL_Info, "-I-", "destroy", gcFile, "Closing and Destroying Output Pipe...");
  if (mWriters.numberOfElements() > 0) {
    VQCNamedPipeWriterServer* lpWriter = dynamic_cast<VQCNamedPipeWriterServer*>(mWriters.get(0).get());
    if (lpWriter != 0) {
      lpWriter->close();
      lpWriter->destroy();
    }
  }
  VQ_TRACE("destroy", gcFile, "Performing common system data destruction");
  VQCSystem::destroy();
}

void VQCScopeAgentSystem::postDestroy() {
  VQ_TRACE("postDestroy", gcFile, "Performing common system destruction");
  VQCSystem::postDestroy();
}

void VQCScopeAgentSystem::processConfigFile(VQCString const& acrPath) {
  throw VQCNotImplementedEx("Not Implemented", VQEC_NotImplemented);
}

void VQCScopeAgentSystem::setCmdLineArgDescs() {
  VQ_LOG(VQLL_Info, "-I-", "setCmdLineArgDescs", gcFile, "Setting Command line argument descs");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 1, "-h");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 1, "-v");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 1, "-s");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 2, "-D");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 2, "-l");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 2, "-d");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 2, "-c");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 1, "-S");
  VQAddCommandLineArgumentDesc(mCmdLineArgDescs, 2, "-b");
}

void VQCScopeAgentSystem::displayHelp() {
  std::cout << getName().get() << " -[hvsDldc] VALUE" << std::endl;
  std::cout << "  -h             : Shows this help" << std::endl;
  std::cout << "  -v             : Prints version" << std::endl;
  std::cout << "  -s             : Shut down running ScopeAgent" << std::endl;
  std::cout << "  -D true|false  : Run as daemon (default: true)" << std::endl;
  std::cout << "  -d {number}    : Debug level - OR of numbers from 0-7 (default: " << getLogCode() << ")" << std::endl;
  std::cout << "  -c {filename}  : Specify config file (default: " << getConfFilePathStr().get() << ")" << std::endl;
  std::cout << "  -S             : Run ScopeAgent in Sniffer Mode" << std::endl;
  std::cout << "  -b {number}    : Heartbeat Timeout (default: " << getHbTimeout() << ")" << std::endl;
}

void VQCScopeAgentSystem::addFcTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget) {
  if (mConsolidator.addFcTarget(acrTarget)) {
    VQ_LOG(VQLL_Notice, "-N-", "addFcTarget", gcFile, "Registered Target <%s, %s, %u>",
           acrTarget->getNodeName()->getStringForm().get(), acrTarget->getPortName()->getStringForm().get(),
           acrTarget->getFcAddress());
  }
}

void VQCScopeAgentSystem::addWwpnTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget) {
  if (mConsolidator.addWwpnTarget(acrTarget)) {
    VQ_LOG(VQLL_Notice, "-N-", "addWwpnTarget", gcFile, "Added Target <%s, %s, %u> to Wwpn Target Map",
           acrTarget->getNodeName()->getStringForm().get(), acrTarget->getPortName()->getStringForm().get(),
           acrTarget->getFcAddress());
  }
}

void VQCScopeAgentSystem::closeLibzel() {
  mLibzel->LIBZEL_Close();
  mLibzel->LIBZEL_FreeLibrary();
}
