/*
 * Moves responses from the sensor's shared memory channel into the system's response lists, on a
 * thread of its own. Each turn waits for activity, looks at the exit flag, and lets sReadResponse
 * read one message and file it by its request type. Timeouts and protocol errors cost just that
 * turn, while other caught errors make the whole system stop.
 */
#include "SubAgentResponseHandler.h"

#include "Exceptions.h"
#include "Log.h"
#include "SubAgentNapV1Hacker.h"
#include "SubAgentSystem.h"

namespace {
char const* const cFile = "backend/subagent/SubAgentResponseHandler";

// Reads one response from the response segment and files it.
void sReadResponse(VQCSubAgentSystem* apSystem) {
  VQCPointer<VQCBuffer> lBuffer;
  // Reader 0 is the response channel that the system opens in init; the message comes back through
  // lBuffer.
  apSystem->getProtocolHelper()->read(apSystem->getReader(0), lBuffer, 0);
  // A read that brought no message leaves nothing to file or to look at.
  if (!(lBuffer != 0) || lBuffer->getLength() == 0) {
    VQ_LOG(VQLL_Notice, "-N-", "sReadResponse", cFile, "Empty response, ignoring");
    return;
  }
  VQ_LOG(VQLL_Trace, "-T-", "sReadResponse", cFile, "Received response bytes: %u", lBuffer->getLength());
  // The type is taken from the message itself, which is why the empty case has to be ruled out
  // first.
  unsigned char const lType = VQCSubAgentNapV1Hacker::getRequestType(lBuffer);
  VQ_TRACE("sReadResponse", cFile, "Going to add received response to queue");
  // The result is not needed here: a message of unknown type is logged and dropped inside file().
  apSystem->getResponseLists().file(lBuffer, lType);
}
}  // namespace

void* SubAgentResponseHandlerThread(void* apArgs) {
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "SubAgentResponseHandlerThread", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCResponseHandlerThread* lpComponent = dynamic_cast<VQCResponseHandlerThread*>(lpArgs->mpComponent);
  VQ_ASSERT(0 != lpComponent, "0 != lpResponseThreadComponent", "SubAgentResponseHandlerThread", cFile);
  VQCSubAgentSystem* lpSystem = dynamic_cast<VQCSubAgentSystem*>(lpArgs->mpSystem);
  VQ_ASSERT(0 != lpSystem, "0 != lpSubAgentSystem", "SubAgentResponseHandlerThread", cFile);

  while (!lpComponent->isSetForExit()) {
    // The try block sits inside the loop so that a handler can let the loop continue. Handlers are
    // tried in order, so the general VQCException clause has to stay last, or it could catch
    // timeouts and protocol errors and end the thread.
    try {
      VQ_LOG(VQLL_Info, "-I-", "SubAgentResponseHandlerThread", cFile, "Waiting for response availability...");
      // The wait is bounded, so a silent sensor cannot keep the loop from testing the exit flag
      // again.
      if (!lpSystem->awaitActivity(0, lpComponent->getWaitTime())) {
        VQ_TRACE("SubAgentResponseHandlerThread", cFile, "Timed out waiting on response IPC...");
        continue;
      }
      // The activity may be the stop request and not a message, so the flag is tested before
      // anything is read.
      if (lpComponent->isSetForExit()) {
        VQ_LOG(VQLL_Assert, "-H-", "SubAgentResponseHandlerThread", cFile,
               "Response Handler Thread marked for exiting... exiting");
        return 0;
      }
      VQ_TRACE("SubAgentResponseHandlerThread", cFile, "Going to read response from sensor");
      sReadResponse(lpSystem);
    } catch (VQCHaltEx const& e) {
      VQ_LOG(VQLL_Assert, "-H-", "SubAgentResponseHandlerThread", cFile,
             "Exiting SubAgent Response Handler with error: %s", e.what());
      // Without responses the other threads have nothing useful to wait for, so they are told to
      // stop before this one leaves.
      lpSystem->makeThreadsToExit();
      return 0;
    } catch (VQCTimeOutEx const&) {
      VQ_TRACE("SubAgentResponseHandlerThread", cFile, "Timed out waiting on response IPC...");
    } catch (VQCNapException const& e) {
      // One malformed message is given up and the next turn reads on.
      VQ_LOG(VQLL_Error, "-E-", "SubAgentResponseHandlerThread", cFile, "Ignoring Exception - %s", e.what());
    } catch (VQCException const& e) {
      VQ_LOG(VQLL_Assert, "-H-", "SubAgentResponseHandlerThread", cFile,
             "Exiting SubAgent Response Handler with error: %s", e.what());
      lpSystem->makeThreadsToExit();
      return 0;
    }
  }
  VQ_LOG(VQLL_Assert, "-H-", "SubAgentResponseHandlerThread", cFile,
         "Response Handler Thread marked for exiting... exiting");
  return 0;
}
