// The sensor's end of the scope-agent exchange: send, bounded wait, receive,
// failure codes to exceptions, and keeping the exchange in step with an agent
// that stalled or with bytes that answer nothing.
#include "SensorAgentProtocolHandler.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "Deadline.h"

#include "EncodableStream.h"
#include "Exceptions.h"
#include "Log.h"
#include "ProtocolHelper.h"
#include "ScopeAgentProtocol.h"
#include "System.h"

namespace {
// Exchanges commands and responses with the scope agent and turns its error responses into
// exceptions. processCommand() settles what earlier commands left open, sends, then waits in
// slices and reads until its own answer comes. Responses are matched to commands by order: mOwed
// holds an entry for each command still unanswered, oldest first, true where nobody waits for the
// answer. mDueAtMs is the time limit of the last command sent. A timeout or a stop leaves the
// entry in mOwed for a later exchange to deal with.
char const* const cFile = "backend/sensor/scope/SensorAgentProtocolHandler";

// Never returns. A known code travels on inside its exception; an unknown one is replaced by
// VQEC_Invalid, so the received number survives only in the message text.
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

long long sNowMs() { return OsWaitClock().nowMs(); }

// The u8 that a command or response starts with (its code or type); -1 when
// the bytes do not start with one.
int sFirstElement(VQCPointer<VQCBuffer> const& acrMessage) {
  try {
    VQCEncodableInStream lIn(acrMessage);
    unsigned char lFirst = 0;
    lIn >> lFirst;
    // An int holds 0 to 255 as well as -1, so an unreadable message cannot pass for one with a
    // real first byte.
    return lFirst;
  } catch (VQCException const&) {
    return -1;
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
      mOwed(),
      mDueAtMs(0),
      mExpectScopeData(false) {}

// The response is read and discarded, but a refusal by the agent still reaches the caller as an
// exception.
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

// Settling has to come before the send, because it may throw and the command must then stay
// unsent. arResponse is assigned before its type is checked, so after a refusal it holds the error
// response.
void VQCSensorAgentProtocolHandler::processCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                   VQCPointer<VQCBuffer>& arResponse) {
  __settle(true);
  // Set before the receive, since __answersCommand() judges by it which response types belong to
  // this command.
  mExpectScopeData = sFirstElement(acrCommand) == VQSSCAC_GetScopeData;
  sendCommand(acrCommand);
  recvResponse(arResponse);
  VQCEncodableInStream lIn(arResponse);
  unsigned char lType = 0;
  lIn >> lType;
  if (lType == VQSAPR_Error) handleFailedResponse(arResponse);
}

// Settles without waiting: it reads just what has already arrived. sendCommand() adds the entry as
// awaited, and it is then marked true. A refusal is logged when a later exchange reads the answer,
// never thrown to this caller.
void VQCSensorAgentProtocolHandler::sendWithoutWaiting(VQCPointer<VQCBuffer> const& acrCommand) {
  __settle(false);
  sendCommand(acrCommand);
  mOwed.back() = true;
}

void VQCSensorAgentProtocolHandler::sendCommand(VQCPointer<VQCBuffer> const& acrCommand) {
  mpSystem->getProtocolHelper()->write(mpSystem->getWriter(mWriterNumber), acrCommand, 0);
  // Comes after the write, so a write that throws leaves no response owed.
  mOwed.push_back(false);
  unsigned int const lLimit = mShutdownExchange ? cShutdownLimitSeconds : mReplyLimitSeconds;
  // One due time serves all entries, so each send moves it on. The cast comes before the
  // multiplication to compute the milliseconds in 64 bits.
  mDueAtMs = sNowMs() + static_cast<long long>(lLimit) * 1000;
}

// Brings mOwed up to date before a new command goes out. It ends in one of three ways: nothing is
// owed and stray bytes are dropped, responses are still owed and the new command queues behind
// them, or a VQCTimeOutEx holds the new command back.
void VQCSensorAgentProtocolHandler::__settle(bool acWait) {
  VQCProtocolHelper& lrHelper = *mpSystem->getProtocolHelper();
  VQCReader& lrReader = *mpSystem->getReader(mReaderNumber);
  // The responses of earlier commands (sent without waiting, or exchanges
  // given up) come first: the agent answers in order.
  while (!mOwed.empty()) {
    // ShutDown does not wait for them apart: its own short limit covers both.
    long long const lWaitMs = acWait && !mShutdownExchange ? mDueAtMs - sNowMs() : 0;
    if (!__responseWaiting(lWaitMs > 0 ? lWaitMs : 0)) break;
    VQCPointer<VQCBuffer> lLate;
    // A bad message settles no debt: the entry stays and the next one is tried.
    if (!__readOneResponse(lLate)) continue;
    __takeEarlierResponse(lLate);
  }
  if (!mOwed.empty()) {
    long long const lNow = sNowMs();
    // Not due yet (a command sent without waiting): this one queues behind.
    // During the stop ShutDown goes out all the same and reads them first.
    if (lNow < mDueAtMs || mShutdownExchange) return;
    // Overdue, but not yet given up. With a due time of 10000 ms and a cLostAfterSeconds of, say,
    // 60, a call at 69999 throws and one at 70000 forgets the responses. Nothing is sent on a
    // throw, so the due time stands and repeated calls do reach that point.
    if (lNow - mDueAtMs < static_cast<long long>(cLostAfterSeconds) * 1000) {
      VQ_LOG(VQLL_Trace, "-T-", "processCommand", cFile, "The scope agent still owes %u responses", getOwedResponses());
      throw VQCTimeOutEx("Sensor-Agent: no response to an earlier command yet; the command was not sent", ETIMEDOUT);
    }
    VQ_LOG(VQLL_Warning, "-W-", "processCommand", cFile,
           "Sensor-Agent: %u responses never came; taking their commands as lost", getOwedResponses());
    // Cleared after the log line, which still needs the count, and before responsesLost() is told.
    mOwed.clear();
    responsesLost();
  }
  // Nothing owed: whatever waits answers nothing the sensor asked.
  unsigned int const lStray = lrHelper.dropPending(lrReader);
  if (lStray > 0)
    VQ_LOG(VQLL_Warning, "-W-", "processCommand", cFile,
           "Dropped %u bytes on the scope agent's response fifo that answer no command", lStray);
}

// Returns true on activity, false when the time is up or the system stops. A wait of 0 still looks
// once, because the deadline is checked after the first try.
bool VQCSensorAgentProtocolHandler::__responseWaiting(long long acWaitMs) {
  VQCProtocolHelper& lrHelper = *mpSystem->getProtocolHelper();
  VQCReader& lrReader = *mpSystem->getReader(mReaderNumber);
  VQCDeadline const lDeadline(acWaitMs);
  for (;;) {
    long long const lLeftMs = lDeadline.remainingMs();
    // Rounded up, so 1 ms gives 1 second and 2001 ms give 3. Rounding down would turn the last
    // part of a second into a busy loop of zero waits.
    unsigned int const lSeconds = static_cast<unsigned int>((lLeftMs + 999) / 1000);
    try {
      lrHelper.waitForActivity(lrReader, lSeconds < cWaitSliceSeconds ? lSeconds : cWaitSliceSeconds);
      return true;
    } catch (VQCTimeOutEx const&) {
    }
    if (lDeadline.passed() || (mpSystem->isSetForExit() && !mShutdownExchange)) return false;
  }
}

// On false, arResponse and mOwed are unchanged, and the caller decides whether to try again.
bool VQCSensorAgentProtocolHandler::__readOneResponse(VQCPointer<VQCBuffer>& arResponse) {
  VQCPointer<VQCBuffer> lResponse;
  try {
    mpSystem->getProtocolHelper()->read(mpSystem->getReader(mReaderNumber), lResponse, 0);
  } catch (VQCReadFailedEx const& acrException) {
    // A message out of step, or the agent gone: the helper has dropped it.
    VQ_LOG(VQLL_Warning, "-W-", "recvResponse", cFile, "Dropped a bad response: %s", acrException.what());
    return false;
  } catch (VQCTimeOutEx const&) {
    return false;  // the activity was no message after all
  }
  arResponse = lResponse;
  return true;
}

// Needs a non-empty mOwed, which both callers check. The response belongs to the oldest entry.
void VQCSensorAgentProtocolHandler::__takeEarlierResponse(VQCPointer<VQCBuffer> const& acrResponse) {
  bool const lUnawaited = mOwed.front();
  mOwed.pop_front();
  if (!lUnawaited) {
    // The stop cuts every exchange but ShutDown short, and ShutDown then
    // reads what they were answered: expected, not worth a warning.
    if (mShutdownExchange)
      VQ_TRACE("recvResponse", cFile, "Dropped the late response of an exchange the stop cut short");
    else
      VQ_LOG(VQLL_Warning, "-W-", "recvResponse", cFile, "Dropped the late response of an abandoned exchange");
    return;
  }
  if (sFirstElement(acrResponse) != VQSAPR_Error) {
    VQ_TRACE("recvResponse", cFile, "Read the answer of a command sent without waiting for it");
    return;
  }
  // Logged and not passed on, since the command now being processed is not the one refused. The
  // exception serves to get the text for the code.
  try {
    handleFailedResponse(acrResponse);
  } catch (VQCException const& acrException) {
    VQ_LOG(VQLL_Error, "-E-", "recvResponse", cFile, "The scope agent refused a command sent without waiting: %s",
           acrException.what());
  }
}

bool VQCSensorAgentProtocolHandler::__answersCommand(VQCPointer<VQCBuffer> const& acrResponse) const {
  int const lType = sFirstElement(acrResponse);
  if (mExpectScopeData) return lType == VQSSCAR_ScopeData;
  return lType == VQSAPR_Success || lType == VQSAPR_Error;
}

// Returns only with the answer to the last command sent. Messages dropped on the way do not extend
// the limit, because waitForResponse() measures against the fixed mDueAtMs.
void VQCSensorAgentProtocolHandler::recvResponse(VQCPointer<VQCBuffer>& arResponse) {
  for (;;) {
    waitForResponse();
    VQCPointer<VQCBuffer> lResponse;
    if (!__readOneResponse(lResponse)) continue;
    // With one command sent without waiting and one awaited behind it, mOwed is {true, false}: the
    // first response finds size 2 and goes to the older entry, the second finds size 1 and is
    // checked as the answer.
    if (mOwed.size() > 1) {
      // An earlier exchange's, sent behind without waiting or given up.
      __takeEarlierResponse(lResponse);
      continue;
    }
    // Nothing is popped here, so the command stays owed and the wait goes on.
    if (!__answersCommand(lResponse)) {
      // Left from an exchange taken as lost, or bytes of another writer.
      VQ_LOG(VQLL_Warning, "-W-", "recvResponse", cFile, "Dropped a response that does not answer the command sent");
      continue;
    }
    mOwed.pop_front();
    arResponse = lResponse;
    return;
  }
}

void VQCSensorAgentProtocolHandler::waitForResponse() {
  VQCReader& lrReader = *mpSystem->getReader(mReaderNumber);
  unsigned int const lLimit = mShutdownExchange ? cShutdownLimitSeconds : mReplyLimitSeconds;
  for (;;) {
    // Checked on each turn, so a stop is noticed after one slice at the latest. The shutdown
    // exchange is exempt, as it has to run during the stop.
    if (mpSystem->isSetForExit() && !mShutdownExchange) {
      VQ_LOG(VQLL_Error, "-E-", "waitForResponse", cFile, "System shutdown initiated.. aborting");
      throw VQCShutDownEx("Aborting as system shutdown is initiated", VQEC_ExitCondition);
    }
    long long const lLeftMs = mDueAtMs - sNowMs();
    if (lLeftMs <= 0) {
      char lMessage[96];
      std::snprintf(lMessage, sizeof lMessage, "Sensor-Agent: no response within %u seconds", lLimit);
      VQ_LOG(VQLL_Error, "-E-", "waitForResponse", cFile, "%s", lMessage);
      throw VQCTimeOutEx(lMessage, ETIMEDOUT);
    }
    VQ_TRACE("waitForResponse", cFile, "Going to wait for activity on receiver IPC...");
    try {
      // Whole seconds, rounded up, so that the last slice reaches the limit.
      long long const lLeft = (lLeftMs + 999) / 1000;
      // Cut to cWaitSliceSeconds: 2500 ms left count as 3 seconds, waited in one go only if a
      // slice is that long.
      unsigned int const lSlice = lLeft < cWaitSliceSeconds ? static_cast<unsigned int>(lLeft) : cWaitSliceSeconds;
      mpSystem->getProtocolHelper()->waitForActivity(lrReader, lSlice);
    } catch (VQCTimeOutEx const&) {
      VQ_TRACE("waitForResponse", cFile, "Waiting timed out... Continuing");
      continue;
    }
    if (mpSystem->isSetForExit() && !mShutdownExchange) continue;  // raised above
    VQ_TRACE("waitForResponse", cFile, "Sensed activity on receiver IPC...");
    return;
  }
}

// Never returns normally. The message must be an error response: the type in one byte, then the
// failure code as an unsigned short.
void VQCSensorAgentProtocolHandler::handleFailedResponse(VQCPointer<VQCBuffer> const& acrResponse) {
  VQCEncodableInStream lIn(acrResponse);
  unsigned char lType = 0;
  unsigned short lCode = 0;
  lIn >> lType;
  VQ_ASSERT(VQSAPR_Error == lType, "VQSAPR_Error == lType", "handleFailedResponse", cFile);
  lIn >> lCode;
  sRaise(lCode);
}
