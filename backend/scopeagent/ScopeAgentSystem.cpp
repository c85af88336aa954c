// The scope agent's system object: defaults and paths, start-up (vendor
// library, initiators, fifos, handlers, threads) and shutdown.
#include "ScopeAgentSystem.h"

#include <cstring>
#include <new>

#include "Clib.h"
#include "Conditional.h"
#include "Exceptions.h"
#include "Log.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterServer.h"
#include "ScopeAgentCommandHandler.h"
#include "ScopeAgentProtocolHandler.h"
#include "ScopeAgentTrace.h"
#include "SystemMain.h"

namespace {
// Runs the scope agent through its life in stages. preInit derives the fifo and pid file paths
// from the install directory, and init needs those paths for its pipes. init loads the vendor
// library first, so a host without a usable library or adapter ends in VQCExitConditionEx before a
// pipe or thread object is made. Initiators and record lists are built together, one per board
// number, under the consolidator's mutex. destroy goes the other way: event registrations first,
// then the two pipes, then the base class.
char const* const gcFile = "backend/scopeagent/ScopeAgentSystem";
}  // namespace

// The initialiser is positional, so the entries must stay in the field order of
// VQSAgentHeartbeatTexts. init hands the whole table to the heartbeat handler.
VQSAgentHeartbeatTexts const gcScopeAgentHeartbeatTexts = {
    "ScopeAgentHeartbeatThread",
    "backend/scopeagent/ScopeAgentHeartbeatHandler",
    "Failed in updating the status",
    "Checking the status of Sensor",
    "Checking the status of the actual sensor process/service",
    VQLL_Notice,
    "Sensor process still running, but not updating the heartbeat",
    "Failed in getting the status of Sensor"};

// The fifo paths get their working values only in preInit, so init must not run before it.
VQCScopeAgentSystem::VQCScopeAgentSystem(VQCString const& acrName)
    : VQCAgentSystem(acrName), mCommandFifoPath(""), mOutputFifoPath("") {}

VQCScopeAgentSystem::~VQCScopeAgentSystem() {}

void VQCScopeAgentSystem::preInit() {
  VQCScopeAgentTrace lTrace("preInit", gcFile);
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Performing ScopeAgent system initialization");
  initAgentGlobals(gcFile, "'%s' already exists... continuing");
  char const* pQuvSensorDir = ClibGetenv("VQ_QUV_SENSOR_DIR");
  // Everything below is built on this directory, so the variable must be set in the environment
  // before the agent starts.
  VQ_ASSERT(pQuvSensorDir != NULL, "pQuvSensorDir!=NULL", "preInit", gcFile);
  setInstallDir(pQuvSensorDir);
  // The separator is added here. With VQ_QUV_SENSOR_DIR set to /opt/sensor the command fifo
  // becomes /opt/sensor/quvscacmd.fifo, and the output fifo and pid file land beside it.
  setCommandFifoPath(getInstallDir() + "/quvscacmd.fifo");
  setOutputFifoPath(getInstallDir() + "/quvscaout.fifo");
  setPidFilePathStr(getInstallDir() + "/quv-sca.pid");
  VQCSystem::preInit();
  createInstanceManager(gcFile);
  VQ_LOG(VQLL_Info, "-I-", "preInit", gcFile, "Creating Version...");
  VQCPointer<VQCVersion> lVersion(new (std::nothrow) VQCVersion(2, 3, 0, 5));
  mVersion = lVersion;
}

void VQCScopeAgentSystem::init() {
  VQCScopeAgentTrace lTrace("init", gcFile);
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Performing ScopeAgent system data initialization");
  VQCSystem::init();
  // May throw VQCExitConditionEx, which leaves init with no conditionals, pipes, handlers or
  // threads created.
  initLibzel();

  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating HeartbeatHandler Conditional...");
  // The heartbeat's conditional is added before the command handler's, the same order in which the
  // thread components are added below. Keep the two sequences in step.
  mConditionals.add(VQCPointer<VQCConditional>(new (std::nothrow) VQCConditional));
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating CommandHandler Conditional...");
  mConditionals.add(VQCPointer<VQCConditional>(new (std::nothrow) VQCConditional));

  VQ_TRACE("init", gcFile, "Creating ScopeAgent Command Reader IPC...");
  VQCPointer<VQCReader> lReader(new (std::nothrow) VQCNamedPipeReaderServer(getCommandFifoPath(), 2));
  VQ_TRACE("init", gcFile, "Opening ScopeAgent Command Reader IPC...");
  // destroy finds this reader again as element 0 and casts it back to the named pipe class, so it
  // has to stay the first one added. The same holds for the writer below.
  mReaders.add(lReader);
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating Output IPC...");
  VQCPointer<VQCWriter> lWriter(new (std::nothrow) VQCNamedPipeWriterServer(getOutputFifoPath(), 1));
  VQ_TRACE("init", gcFile, "Opening Response Pipe Writer Server...");
  mWriters.add(lWriter);

  // The protocol handler and the catalogue are in place before the command handler thread object
  // that depends on them is created.
  initScopeAgentHandlers();

  VQCSystem* const lpSystem = getSystemObject();
  VQ_ASSERT(lpSystem != 0, "lpSystem != __null", "initThreadComponents", gcFile);
  unsigned int const lTimeout = getHbTimeout();
  VQ_LOG(VQLL_Notice, "-N-", "init", gcFile, "Creating the Heartbeat Handler Thread object...Timeout = %u", lTimeout);
  mThreadComponents.add(VQCPointer<VQCThreadComponent>(
      new (std::nothrow) VQCAgentHeartbeatHandler(this, lTimeout, gcScopeAgentHeartbeatTexts)));
  VQ_LOG(VQLL_Info, "-I-", "init", gcFile, "Creating Command Handler Thread object...");
  mThreadComponents.add(
      VQCPointer<VQCThreadComponent>(new (std::nothrow) VQCScopeAgentCommandHandler(this, cCommandWaitSeconds)));
}

void VQCScopeAgentSystem::initScopeAgentHandlers() {
  VQCScopeAgentTrace lTrace("initScopeAgentHandlers", gcFile);
  VQ_TRACE("initScopeAgentHandlers", gcFile, "Creating ScopeAgent Protocol Handler...");
  // The handler's constructor publishes the system pointer through which the library callbacks
  // reach this object, so it must exist before an event is registered.
  mProtocolHandler =
      VQCPointer<VQCScopeAgentProtocolHandler>(new (std::nothrow) VQCScopeAgentProtocolHandler(this));
  VQ_TRACE("initScopeAgentHandlers", gcFile, "Creating Scope Event Catalogue...");
  mEventCatalogue = VQCPointer<VQCScopeAgentEventCatalogue>(new (std::nothrow) VQCScopeAgentEventCatalogue);
}

// Never returns: it closes and unloads the library, then throws. initLibzel relies on this, as it
// goes on after each call without an else. Call it only once the library is loaded. The text
// serves as both log line and exception message.
void VQCScopeAgentSystem::__exitLibzel(char const* acpText) {
  mLibzel->LIBZEL_Close();
  mLibzel->LIBZEL_FreeLibrary();
  VQ_LOG(VQLL_Notice, "-N-", "initLibzel", gcFile, "%s", acpText);
  throw VQCExitConditionEx(acpText, VQEC_ExitCondition);
}

void VQCScopeAgentSystem::initLibzel() {
  VQCScopeAgentTrace lTrace("initLibzel", gcFile);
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
  // Held across both the initiator inserts and the record list creation, so that another thread
  // taking this mutex does not find boards with an initiator but no list.
  VQCMutexGuard lGuard(mConsolidator.getMutex());
  // Board numbers run from 0 to lAdapters - 1. Two adapters give initiators 0 and 1, and
  // createRecordLists(2) makes the lists to match.
  for (std::uint32_t lBoard = 0; lBoard < lAdapters; ++lBoard) {
    // Declared inside the loop so each board starts with fresh pointers; the initiator keeps both
    // names.
    VQCPointer<VQCWorldWideName> lNode;
    VQCPointer<VQCWorldWideName> lPort;
    mLibzel->LIBZEL_GetAdapterInfo(lBoard, lNode, lPort);
    VQ_LOG(VQLL_Notice, "-N-", "initLibzel", gcFile, "Discovered QUV initiator <%s, %s>", lNode->getStringForm().get(),
           lPort->getStringForm().get());
    mInitiators.insert(lBoard, VQCPointer<VQCScopeAgentInitiator>(
                                   new (std::nothrow) VQCScopeAgentInitiator(lBoard, lNode, lPort)));
  }
  // Needs the mutex held by the caller, and raises VQCExistsEx if a board already has a list, so
  // this method cannot simply be run a second time.
  mConsolidator.createRecordLists(lAdapters);
  lGuard.unlock();
}

// Copes with a start-up that stopped early: each step first checks that its object exists.
void VQCScopeAgentSystem::destroy() {
  VQCScopeAgentTrace lTrace("destroy", gcFile);
  // Registrations still held go before the library can call into an agent
  // that is going away.
  if (mProtocolHandler != 0 && mLibzel != 0 && mLibzel->isLoaded()) {
    // A failure here is logged and swallowed so that the pipes are still closed and the base class
    // still cleans up.
    try {
      mProtocolHandler->unregisterEvents();
    } catch (VQCException const& e) {
      VQ_LOG(VQLL_Error, "-E-", "destroy", gcFile, "Removing the event registrations failed: %s", e.what());
    }
  }
  VQ_LOG(VQLL_Info, "-I-", "destroy", gcFile, "Closing and Destroying Command Pipe...");
  if (mReaders.numberOfElements() > 0) {
    VQCNamedPipeReaderServer* lpReader = dynamic_cast<VQCNamedPipeReaderServer*>(mReaders.get(0).get());
    // The cast gives null for a reader of another class, which is then left to the base class.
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
  VQCScopeAgentTrace lTrace("postDestroy", gcFile);
  VQ_TRACE("postDestroy", gcFile, "Performing common system destruction");
  VQCSystem::postDestroy();
}

void VQCScopeAgentSystem::setCmdLineArgDescs() {
  VQCScopeAgentTrace lTrace("setCmdLineArgDescs", gcFile);
  VQ_LOG(VQLL_Info, "-I-", "setCmdLineArgDescs", gcFile, "Setting Command line argument descs");
  // The option is spelled again in the displayHelp text; change both together.
  addAgentArgDescs("-S");
}

void VQCScopeAgentSystem::displayHelp() {
  VQCScopeAgentTrace lTrace("displayHelp", gcFile);
  displayAgentHelp("ScopeAgent", "  -S             : Run ScopeAgent in Sniffer Mode");
}

void VQCScopeAgentSystem::addFcTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget) {
  VQCScopeAgentTrace lTrace("addFcTarget", gcFile);
  // The consolidator takes its mutex itself. The first target under an FC address stays, so a
  // second one with the same address returns false and leaves no log line.
  if (mConsolidator.addFcTarget(acrTarget)) {
    VQ_LOG(VQLL_Notice, "-N-", "addFcTarget", gcFile, "Registered Target <%s, %s, %u>",
           acrTarget->getNodeName()->getStringForm().get(), acrTarget->getPortName()->getStringForm().get(),
           acrTarget->getFcAddress());
  }
}

void VQCScopeAgentSystem::addWwpnTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget) {
  VQCScopeAgentTrace lTrace("addWwpnTarget", gcFile);
  // Files the target by port WWN instead of FC address. The two maps are filled independently, so
  // being refused by one says nothing about the other.
  if (mConsolidator.addWwpnTarget(acrTarget)) {
    VQ_LOG(VQLL_Notice, "-N-", "addWwpnTarget", gcFile, "Added Target <%s, %s, %u> to Wwpn Target Map",
           acrTarget->getNodeName()->getStringForm().get(), acrTarget->getPortName()->getStringForm().get(),
           acrTarget->getFcAddress());
  }
}

void VQCScopeAgentSystem::closeLibzel() {
  VQCScopeAgentTrace lTrace("closeLibzel", gcFile);
  // Close has to come before the unload, since it is a call into the library. mLibzel must have
  // been set by initLibzel, and the wrapper object itself is kept.
  mLibzel->LIBZEL_Close();
  mLibzel->LIBZEL_FreeLibrary();
}
