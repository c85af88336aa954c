// The sensor's end of the scope-agent exchange: send, bounded wait, receive,
// failure codes to exceptions, and dropping the responses of exchanges that
// were given up.
#include "SensorAgentProtocolHandler.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>

#include "EncodableStream.h"
#include "Exceptions.h"
#include "Log.h"
#include "ScopeAgentProtocol.h"
#include "System.h"

namespace {
char const* const cFile = "backend/sensor/scope/SensorAgentProtocolHandler";

[[noreturn]] void sRaise(std::uint16_t aCode) {
  switch (aCode) {
    case VQEC_VarCreate:
      throw VQCVarCreateEx("Sensor-Agent: Var Create failed", aCode);
    case VQEC_Invalid:
      throw VQCInvalidEx("Sensor-Agent: Invalid value", aCode);
    case VQEC_NotFound:
      throw VQCNotFoundEx("Sensor-Agent: Not Found", aCode);
    case VQEC_NotAllowed:
      throw VQCNotAllowedEx("Sensor-Agent: Not Allowed", aCode);
    case VQEC_Exists:
      throw VQCExistsEx("Sensor-Agent: Element Exists", aCode);
    case VQEC_Repeat:
      throw VQCRepeatEx("Sensor-Agent: Repeat operation", aCode);
    case VQEC_NotSupported:
      throw VQCNotSupportedEx("Sensor-Agent: Not Supported", aCode);
    case VQEC_ConnectFailed:
      throw VQCConnectFailedEx("Sensor-Agent: Connect failed", aCode);
    case VQEC_OpenFailed:
      throw VQCOpenFailedEx("Sensor-Agent: Open failed", aCode);
    case VQEC_LockFailed:
      throw VQCMutexLockFailedEx("Sensor-Agent: Lock failed", aCode);
    case VQEC_UnlockFailed:
      throw VQCMutexUnlockFailedEx("Sensor-Agent: Unlock failed", aCode);
    case VQEC_RefreshFailed:
      throw VQCRefreshFailedEx("Sensor-Agent: Refresh failed", aCode);
    default: {
      // A code the protocol does not know is a failure all the same.
      char lMessage[96];
      std::snprintf(lMessage, sizeof lMessage, "Sensor-Agent: Unknown failure code %u", aCode);
      VQ_LOG(VQLL_Error, "-E-", "handleFailedResponse", cFile, "%s", lMessage);
      throw VQCInvalidEx(lMessage, VQEC_Invalid);
    }
  }
}

VQCPointer<VQCBuffer> sCodeOnly(std::uint8_t aCode) {
  VQCEncodableOutStream lOut(1024);
  unsigned char const lCode = aCode;
  lOut << lCode;
  return lOut.getBuffer();
}
}  // namespace

VQCSensorAgentProtocolHandler::VQCSensorAgentProtocolHandler(VQCSystem* apSystem, std::uint32_t aReaderNumber,
                                                             std::uint32_t aWriterNumber,
                                                             unsigned int acReplyLimitSeconds)
    : mpSystem(apSystem),
      mReaderNumber(aReaderNumber),
      mWriterNumber(aWriterNumber),
      mShutdownExchange(false),
      mReplyLimitSeconds(acReplyLimitSeconds),
      mOwedResponses(0) {}

void VQCSensorAgentProtocolHandler::processNoDataResponseCommand(std::uint8_t aCode) {
  VQ_TRACE("processNoDataResponseCommand", cFile, "Creating Command...");
  VQCPointer<VQCBuffer> lResponse;
  VQ_TRACE("processNoDataResponseCommand", cFile, "Performing Send and Receive...");
  processCommand(sCodeOnly(aCode), lResponse);
}

void VQCSensorAgentProtocolHandler::processNoDataResponseCommand(VQCPointer<VQCBuffer> const& acrCommand) {
  VQCPointer<VQCBuffer> lResponse;
  VQ_TRACE("processNoDataResponseCommand", cFile, "Performing Send and Receive...");
  processCommand(acrCommand, lResponse);
}

void VQCSensorAgentProtocolHandler::processDataResponseCommand(std::uint8_t aCode, VQCPointer<VQCBuffer>& arResponse) {
  VQ_TRACE("processDataResponseCommand", cFile, "Creating Command...");
  VQ_TRACE("processDataResponseCommand", cFile, "Performing Send and Receive...");
  processCommand(sCodeOnly(aCode), arResponse);
}

void VQCSensorAgentProtocolHandler::processDataResponseCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                               VQCPointer<VQCBuffer>& arResponse) {
  VQ_TRACE("processDataResponseCommand", cFile, "Performing Send and Receive...");
  processCommand(acrCommand, arResponse);
}

void VQCSensorAgentProtocolHandler::processCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                   VQCPointer<VQCBuffer>& arResponse) {
  sendCommand(acrCommand);
  recvResponse(arResponse);
  VQCEncodableInStream lIn(arResponse);
  unsigned char lType = 0;
  lIn >> lType;
  if (lType == VQSAPR_Error) handleFailedResponse(arResponse);
}

void VQCSensorAgentProtocolHandler::sendCommand(VQCPointer<VQCBuffer> const& acrCommand) {
  mpSystem->getProtocolHelper()->write(mpSystem->getWriter(mWriterNumber), acrCommand, 0);
  ++mOwedResponses;
}

void VQCSensorAgentProtocolHandler::__readOneResponse(VQCPointer<VQCBuffer>& arResponse) {
  waitForResponse();
  VQCPointer<VQCBuffer> lResponse;
  mpSystem->getProtocolHelper()->read(mpSystem->getReader(mReaderNumber), lResponse, 0);
  --mOwedResponses;
  arResponse = lResponse;
}

void VQCSensorAgentProtocolHandler::recvResponse(VQCPointer<VQCBuffer>& arResponse) {
  // Responses of exchanges given up come first: the agent answers in order.
  while (mOwedResponses > 1) {
    VQCPointer<VQCBuffer> lLate;
    __readOneResponse(lLate);
    VQ_LOG(VQLL_Warning, "-W-", "recvResponse", cFile, "Dropped the late response of an abandoned exchange");
  }
  __readOneResponse(arResponse);
}

void VQCSensorAgentProtocolHandler::waitForResponse() {
  std::chrono::steady_clock::time_point const lDeadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(mReplyLimitSeconds);
  VQCReader& lrReader = *mpSystem->getReader(mReaderNumber);
  bool lSensed = false;
  while (!lSensed && (mShutdownExchange || !mpSystem->isSetForExit())) {
    long long const lLeftMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(lDeadline - std::chrono::steady_clock::now()).count();
    if (lLeftMs <= 0) {
      char lMessage[96];
      std::snprintf(lMessage, sizeof lMessage, "Sensor-Agent: no response within %u seconds", mReplyLimitSeconds);
      VQ_LOG(VQLL_Error, "-E-", "waitForResponse", cFile, "%s", lMessage);
      throw VQCTimeOutEx(lMessage, ETIMEDOUT);
    }
    VQ_TRACE("waitForResponse", cFile, "Going to wait for activity on receiver IPC...");
    try {
      // Whole seconds, rounded up, so that the last slice reaches the limit.
      long long const lLeft = (lLeftMs + 999) / 1000;
      unsigned int const lSlice = lLeft < cWaitSliceSeconds ? static_cast<unsigned int>(lLeft) : cWaitSliceSeconds;
      mpSystem->getProtocolHelper()->waitForActivity(lrReader, lSlice);
      lSensed = true;
    } catch (VQCTimeOutEx const&) {
      VQ_TRACE("waitForResponse", cFile, "Waiting timed out... Continuing");
    }
  }
  if (mpSystem->isSetForExit() && !mShutdownExchange) {
    VQ_LOG(VQLL_Error, "-E-", "waitForResponse", cFile, "System shutdown initiated.. aborting");
    throw VQCShutDownEx("Aborting as system shutdown is initiated", VQEC_ExitCondition);
  }
  VQ_TRACE("waitForResponse", cFile, "Sensed activity on receiver IPC...");
}

void VQCSensorAgentProtocolHandler::handleFailedResponse(VQCPointer<VQCBuffer> const& acrResponse) {
  VQCEncodableInStream lIn(acrResponse);
  unsigned char lType = 0;
  unsigned short lCode = 0;
  lIn >> lType;
  VQ_ASSERT(VQSAPR_Error == lType, "VQSAPR_Error == lType", "handleFailedResponse", cFile);
  lIn >> lCode;
  sRaise(lCode);
}
