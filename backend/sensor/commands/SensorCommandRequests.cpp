// Requests built by the sensor's control commands and the replies read from
// the feature modules' responses.
#include "SensorCommandRequests.h"

#include "Exceptions.h"
#include "Log.h"
#include "NapStream.h"
#include "NapTypes.h"
#include "NapUtil.h"
#include "Queueable.h"
#include "System.h"

namespace {
// Wraps an encoded request element in a version 1 request message addressed from the sensor to
// itself, and turns an encoded response back into one line of text. The collection period takes
// another path: its request is encoded whole and put on the task queue, so its reply tells of the
// queueing and not of the worker's result.
constexpr char const* cFile = "backend/sensor/commands/SensorCommandRequests";
constexpr unsigned int cStreamSize = 1024;
}  // namespace

VQCPointer<VQCNapRequestMessage> sBuildCommandRequest(VQCCspManager const& acrManager,
                                                      VQCPointer<VQCNapRequestType> const& acrElement,
                                                      unsigned char acRequestType,
                                                      VQCPointer<VQCIpAddress> const& acrOwnAddress) {
  // The element is encoded on its own first, because createRequest takes it as a finished stream
  // and gets the request type separately.
  VQCNapOutStream lTyped(cStreamSize);
  acrElement->encode(lTyped);
  return acrManager.getMessageHandler(1)->createRequest(lTyped, 0, acrOwnAddress, acrOwnAddress, acRequestType);
}

std::string sReplyOfResponse(VQCNapManager const& acrManager, VQCPointer<VQCBuffer> const& acrResponse) {
  VQCNapInStream lStream(acrResponse);
  // The version comes first because it picks the handler that must decode this same stream.
  unsigned int lVersion = acrManager.getVersion(lStream);
  VQ_LOG(VQLL_Notice, "-N-", "sHandleControlRequest", cFile, "Version = %u\n", lVersion);
  VQCPointer<VQCNapMessageHandler> const& lrHandler = acrManager.getMessageHandler(lVersion);
  VQ_LOG(VQLL_Notice, "-N-", "sHandleControlRequest", cFile, "Beofre parse");
  VQCPointer<VQCNapResponseMessage> lResponse = lrHandler->decodeResponse(lStream);
  VQ_LOG(VQLL_Notice, "-N-", "sHandleControlRequest", cFile, "After Parse");
  unsigned char lType = acrManager.getNapUtil()->_GetResponseType_(lResponse, lrHandler);
  VQ_LOG(VQLL_Notice, "-N-", "sHandleControlRequest", cFile, "After Response Type");
  switch (lType) {
    case VQRST_Success:
      VQ_LOG(VQLL_Info, "-I-", "sHandleControlRequest", cFile, "Command Successful");
      return "Command successful\n";
    // The module's own failure text becomes the reply; the code is fetched with it but left out.
    case VQRST_Failure: {
      unsigned int lCode = 0;
      VQCString lText;
      acrManager.getNapUtil()->_GetFailureElements_(lCode, lText, lResponse, lrHandler, acrManager);
      VQ_LOG(VQLL_Info, "-I-", "sHandleControlRequest", cFile, "The failed response string is '%s'", lText.get());
      return lText.get();
    }
    case VQRST_CapturedData:
      return "Got Captured Data\n";
    default:
      return "Error processing message!";
  }
}

void sQueueCollectionPeriodRequest(VQCSystem* apSystem, VQCCspManager const& acrManager, unsigned int acPeriod,
                                   std::string& arReply) {
  // Building and encoding happen outside the try, so an exception here passes to the caller,
  // unlike one from the queue.
  VQCPointer<VQCNapRequestType> lElement(acrManager.getRequestHelper(1)->createSetCollectionPeriodReq(acPeriod));
  VQCPointer<VQCNapRequestMessage> lRequest =
      sBuildCommandRequest(acrManager, lElement, VQRT_SetCollectionPeriod, apSystem->getAddress());
  VQCNapOutStream lMessage(cStreamSize);
  lRequest->encode(lMessage);
  VQCPointer<VQCQueueable> lItem(lMessage.getBuffer());
  try {
    VQ_LOG(VQLL_Trace, "-T-", "sHandleSetCollectionPeriod", cFile, "Going to enqueue request to sensor's task queue");
    // Enqueue before signal, so that a worker woken by the signal finds the request waiting.
    apSystem->enqueue(gcTaskQueue, lItem);
    VQ_LOG(VQLL_Trace, "-T-", "sHandleSetCollectionPeriod", cFile, "Going to signal task worker thread");
    apSystem->signal(gcTaskAvailability);
  } catch (VQCException const& lcrEx) {
    VQ_LOG(VQLL_Error, "-E-", "sHandleSetCollectionPeriod", cFile,
           "'set collection period' request failed with exception: %s", lcrEx.what());
    // Swallowing the exception keeps the command listener running, which ends on a VQCException
    // other than VQCInvalidEx.
    arReply = "Command failed";
    return;
  }
  arReply = "Collection period was set to: " + std::to_string(acPeriod) + " seconds\n";
}
