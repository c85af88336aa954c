// The command thread: one command at a time from the command fifo to the
// protocol handler, its response to the output fifo.
#include "ScopeAgentCommandHandler.h"

#include "Exceptions.h"
#include "Log.h"
#include "ScopeAgentProtocolHandler.h"
#include "ScopeAgentSystem.h"
#include "ScopeAgentTrace.h"

namespace {
char const* const cFile = "backend/scopeagent/ScopeAgentCommandHandler";

void sReadCommand(VQCScopeAgentSystem* apSystem, VQCPointer<VQCBuffer>& arCommand) {
  VQ_TRACE("sReadCommand", cFile, "Entered");
  apSystem->getProtocolHelper()->read(apSystem->getReader(0), arCommand, 0);
  VQ_TRACE("sReadCommand", cFile, "Left");
}

void sProcessCommand(VQCScopeAgentSystem* apSystem, VQCPointer<VQCBuffer> const& acrCommand,
                     VQCPointer<VQCBuffer>& arResponse) {
  VQ_TRACE("sProcessCommand", cFile, "Entered");
  apSystem->getProtocolHandler()->process(acrCommand, arResponse);
  VQ_TRACE("sProcessCommand", cFile, "Left");
}

void sOutputResponse(VQCScopeAgentSystem* apSystem, VQCPointer<VQCBuffer> const& acrResponse) {
  VQ_TRACE("sOutputResponse", cFile, "Entered");
  try {
    apSystem->getProtocolHelper()->write(apSystem->getWriter(0), acrResponse, 0);
  } catch (VQCTimeOutEx const& acrException) {
    // The sensor gave the exchange up and does not read (a large scope-data
    // response fills the fifo): the response is lost, the agent goes on.
    // What of it is in the fifo the sensor drops before its next command.
    VQ_LOG(VQLL_Warning, "-W-", "sOutputResponse", cFile, "Dropped a response nobody read: %s",
           acrException.what());
  }
  VQ_TRACE("sOutputResponse", cFile, "Left");
}

void sReadAndProcessCommand(VQCScopeAgentSystem* apSystem) {
  VQCScopeAgentTrace lTrace("sReadAndProcessCommand", cFile);
  VQCPointer<VQCBuffer> lCommand;
  VQCPointer<VQCBuffer> lResponse;
  try {
    sReadCommand(apSystem, lCommand);
  } catch (VQCReadFailedEx const& acrException) {
    // A bad message (a length prefix out of bounds, a message not whole
    // within its time limit) is dropped: the protocol helper has brought the
    // stream back in step, and the sender, answered nothing, gives the
    // exchange up. The agent reads on.
    VQ_LOG(VQLL_Warning, "-W-", "sReadAndProcessCommand", cFile, "Dropped a bad command: %s", acrException.what());
    return;
  } catch (VQCTimeOutEx const&) {
    return;  // the activity brought no byte after all
  }
  try {
    sProcessCommand(apSystem, lCommand, lResponse);
  } catch (VQCShutDownEx const&) {
    // ShutDown is answered before the agent stops.
    sOutputResponse(apSystem, lResponse);
    throw;
  }
  sOutputResponse(apSystem, lResponse);
}
}  // namespace

void* CommandHandlerThreadProcedure(void* apArgs) {
  VQCScopeAgentTrace lTrace("CommandHandlerThreadProcedure", cFile);
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "CommandHandlerThreadProcedure", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCScopeAgentSystem* lpScopeAgentSystem = dynamic_cast<VQCScopeAgentSystem*>(lpArgs->mpSystem);
  VQ_ASSERT(0 != lpScopeAgentSystem, "0 != lpScopeAgentSystem", "CommandHandlerThreadProcedure", cFile);
  VQCScopeAgentCommandHandler* lCommandHandler = dynamic_cast<VQCScopeAgentCommandHandler*>(lpArgs->mpComponent);
  VQ_ASSERT(0 != lCommandHandler, "0 != lCommandHandler", "CommandHandlerThreadProcedure", cFile);
  try {
    while (!lCommandHandler->isSetForExit()) {
      VQ_LOG(VQLL_Info, "-I-", "CommandHandlerThreadProcedure", cFile, "Waiting for control availability...");
      if (!lpScopeAgentSystem->awaitActivity(0, lCommandHandler->getWaitTime())) continue;
      if (lCommandHandler->isSetForExit()) {
        VQ_LOG(VQLL_Info, "-I-", "CommandHandlerThreadProcedure", cFile, "Command handler thread is set for exit ...");
        return 0;
      }
      sReadAndProcessCommand(lpScopeAgentSystem);
    }
  } catch (VQCQuitThreadEx const& e) {
    // Ends this thread alone; the agent's other threads go on.
    VQ_LOG(VQLL_Assert, "-H-", "CommandHandlerThreadProcedure", cFile,
           "Exiting ScopeAgentCommandHnadler thread (thread-only): %s", e.what());
  } catch (VQCException const& e) {
    VQ_LOG(VQLL_Assert, "-H-", "CommandHandlerThreadProcedure", cFile,
           "Exiting ScopeAgentCommandHandler thread with error : %s", e.what());
    lpScopeAgentSystem->makeThreadsToExit();
  }
  return 0;
}
