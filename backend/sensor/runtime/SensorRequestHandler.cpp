// Thread 1: the request segment to the task queue.
#include "SensorRequestHandler.h"

#include "Exceptions.h"
#include "Log.h"
#include "SensorSystem.h"

namespace {
char const* const cFile = "backend/sensor/runtime/SensorRequestHandler";

// Reads one message; queues it for the worker once the worker runs, drops it
// otherwise (a request during start-up goes unanswered).
void sReadAndProcessRequest(VQCSensorSystem* apSystem, VQCPointer<VQCReader>& arReader) {
  VQCPointer<VQCBuffer> lBuffer;
  apSystem->getProtocolHelper()->read(arReader, lBuffer, 0);
  if (!apSystem->isInited(VQSTN_Worker)) return;
  VQCPointer<VQCQueueable> lItem(lBuffer);
  apSystem->enqueue(VQSQ_Task, lItem);
  apSystem->signal(VQSC_TaskAvailability);
}
}  // namespace

VQCSensorRequestHandler::VQCSensorRequestHandler(VQCSystemInterface* apSystem, unsigned int acWaitTime)
    : VQCThreadComponent(RequestListenerThreadProcedure, cName, apSystem),
      VQCTimedWaitThreadComponent(RequestListenerThreadProcedure, cName, apSystem, acWaitTime) {}

VQCSensorRequestHandler::~VQCSensorRequestHandler() {}

void* RequestListenerThreadProcedure(void* apArgs) {
  VQ_TRACE("RequestListenerThreadProcedure", cFile, "Entered");
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "RequestListenerThreadProcedure", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSensorSystem* lpSystem = dynamic_cast<VQCSensorSystem*>(lpArgs->mpSystem);
  VQ_ASSERT(0 != lpSystem, "0 != lpSensorSystem", "RequestListenerThreadProcedure", cFile);
  VQCSensorRequestHandler* lpHandler = dynamic_cast<VQCSensorRequestHandler*>(lpArgs->mpComponent);
  VQ_ASSERT(0 != lpHandler, "0 != lRequestHandler", "RequestListenerThreadProcedure", cFile);
  // The request segment's reader, taken once: it exists before this thread
  // starts, and start-up goes on adding channels (those of the scope agent)
  // to the system's table while this thread runs.
  VQCPointer<VQCReader> lRequests = lpSystem->getReader(0);
  try {
    while (!lpHandler->isSetForExit()) {
      VQ_TRACE("RequestListenerThreadProcedure", cFile, "Waiting for request availability...");
      if (!lpSystem->awaitActivity(lRequests, lpHandler->getWaitTime())) continue;
      if (lpHandler->isSetForExit()) {
        VQ_LOG(VQLL_Info, "-I-", "RequestListenerThreadProcedure", cFile, "Request handler thread is set for exit ...");
        break;
      }
      sReadAndProcessRequest(lpSystem, lRequests);
    }
  } catch (VQCException const& acrException) {
    VQ_LOG(VQLL_Assert, "-H-", "RequestListenerThreadProcedure", cFile,
           "Exiting SensorRequestListener thread with error : %s", acrException.what());
    lpSystem->makeThreadsToExit();
  }
  VQ_TRACE("RequestListenerThreadProcedure", cFile, "Left");
  return 0;
}
