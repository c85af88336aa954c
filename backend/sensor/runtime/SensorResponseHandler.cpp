// Thread 2: the response queue to the response segment.
#include "SensorResponseHandler.h"

#include "Exceptions.h"
#include "Log.h"
#include "SensorSystem.h"

namespace {
char const* const cFile = "backend/sensor/runtime/SensorResponseHandler";
// The constructor passes this array with a count of 1, so an entry added here goes unused until
// that count is raised with it.
unsigned int const gcResponseConditionals[1] = {VQSC_ResponseAvailability};

// Writes every queued response; a failed write loses only that message.
void sHandleEnqueuedResponses(VQCSensorSystem* apSystem) {
  while (!apSystem->isQueueEmpty(VQSQ_Response)) {
    VQCPointer<VQCBuffer> lBuffer(apSystem->dequeue(VQSQ_Response));
    // Just these two failures are absorbed per message. Another exception leaves the loop and
    // reaches the catch in ResponseHandlerThreadProcedure, which ends the thread.
    try {
      apSystem->getProtocolHelper()->write(apSystem->getWriter(0), lBuffer, 0);
    } catch (VQCWriteFailedEx const&) {
      VQ_LOG(VQLL_Error, "-E-", "sHandleEnqueuedResponses", cFile, "Failed to Write Response Message");
    } catch (VQCTimeOutEx const&) {
      VQ_LOG(VQLL_Error, "-E-", "sHandleEnqueuedResponses", cFile, "Failed to Write Response Message - Time Out");
    }
  }
}
}  // namespace

VQCSensorResponseHandler::VQCSensorResponseHandler(VQCSystemInterface* apSystem)
    : VQCThreadComponent(ResponseHandlerThreadProcedure, cName, apSystem),
      VQCConditionWaitThreadComponent(ResponseHandlerThreadProcedure, cName, apSystem, gcResponseConditionals, 1) {}

VQCSensorResponseHandler::~VQCSensorResponseHandler() {}

// Thread body: drain, wait, test for exit, repeat. apArgs must point to a VQSThreadArgs whose
// system and component have the sensor's concrete types, since both are recovered by dynamic_cast.
void* ResponseHandlerThreadProcedure(void* apArgs) {
  VQ_TRACE("ResponseHandlerThreadProcedure", cFile, "Entered");
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "ResponseHandlerThreadProcedure", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSensorSystem* lpSystem = dynamic_cast<VQCSensorSystem*>(lpArgs->mpSystem);
  VQ_ASSERT(0 != lpSystem, "0 != lpSensorSystem", "ResponseHandlerThreadProcedure", cFile);
  VQCSensorResponseHandler* lpHandler = dynamic_cast<VQCSensorResponseHandler*>(lpArgs->mpComponent);
  VQ_ASSERT(0 != lpHandler, "0 != lResponseHandler", "ResponseHandlerThreadProcedure", cFile);
  try {
    while (!lpHandler->isSetForExit()) {
      // Draining before the first wait sends responses that were queued before this thread got
      // here.
      sHandleEnqueuedResponses(lpSystem);
      VQ_LOG(VQLL_Info, "-I-", "ResponseHandlerThreadProcedure", cFile, "Waiting for Response Availability...");
      lpSystem->wait(VQSC_ResponseAvailability);
      // Tested straight after the wait, so a wake-up meant for shutdown leaves without another
      // drain.
      if (lpHandler->isSetForExit()) {
        VQ_LOG(VQLL_Notice, "-N-", "ResponseHandlerThreadProcedure", cFile,
               "Response handler thread is set for exit ...");
        break;
      }
    }
  } catch (VQCException const& acrException) {
    VQ_LOG(VQLL_Assert, "-H-", "ResponseHandlerThreadProcedure", cFile,
           "Exiting SensorResponseHandler thread with error : %s", acrException.what());
    // Without this thread no response would leave the queue, so its failure asks the other threads
    // to exit too.
    lpSystem->makeThreadsToExit();
  }
  VQ_TRACE("ResponseHandlerThreadProcedure", cFile, "Left");
  return 0;
}
