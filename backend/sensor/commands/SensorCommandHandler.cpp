// The sensor's text command listener (thread 6) and the sensor's command
// table. The listener is the only user of the command fifo (reader 1) and the
// status fifo (writer 1); it drives both in their raw format, not through the
// protocol helper: a command is the bytes of one write, of which it takes at
// most cCommandBufferSize; a reply is a u32 length in host byte order (the
// text plus its NUL), then the text and the NUL.
#include "SensorCommandHandler.h"

#include <cstring>
#include <new>
#include <string>

#include "Exceptions.h"
#include "LocalBuffer.h"
#include "Log.h"
#include "SensorCommands.h"
#include "System.h"

namespace {

constexpr char const* cFile = "backend/sensor/commands/SensorCommandHandler";

// The sensor's own commands, filled when the listener is built during
// start-up and only read afterwards.
VQCSensorCommandTable gCommandMap;

void sInitCommandMap() {
  VQ_LOG(VQLL_Trace, "-T-", "sInitCommandMap", cFile, "Initializing the command map");
  gCommandMap.insert("GDT", "GetData", sHandleGetData);
  gCommandMap.insert("PRT", "PauseReporting", sHandlePauseReporting);
  gCommandMap.insert("RRT", "ResumeReporting", sHandleResumeReporting);
  gCommandMap.insert("SLL", "SetLogLevel", sHandleSetLogLevel);
  gCommandMap.insert("GC", "GetCollector", sHandleGetCollector);
  gCommandMap.insert("BS", "BecomeSniffer", sHandleBecomeSniffer);
  gCommandMap.insert("ST", "StartModule", sHandleStartModule);
  gCommandMap.insert("SCP", "SetCollectionPeriod", sHandleSetCollectionPeriod);
  gCommandMap.insert("VQC", "SetDummyCollector", sHandleSetDummyCollector);
  gCommandMap.insert("H", "help", sHandleHelp);
}

// A command of exactly cCommandBufferSize bytes is whole when nothing follows
// it; when more bytes of the same write wait in the fifo, the line was longer
// than the sensor takes. The rest is read and dropped, so that the next read
// starts with the next command, and the line is refused.
void sRefuseOverlongCommand(VQCSystem* apSystem, VQCPointer<VQCBuffer>& arCommand) {
  VQCPointer<VQCReader>& lrReader = apSystem->getReader(VQCSensorCommandHandler::cCommandReader);
  bool lLonger = false;
  for (;;) {
    try {
      lrReader->waitForActivity(0);
    } catch (VQCTimeOutEx const&) {
      break;
    }
    unsigned int lCount = 0;
    lrReader->read(arCommand, lCount);
    lLonger = true;
  }
  if (!lLonger) return;
  char lReply[128];
  snprintf(lReply, sizeof lReply, "The command line is longer than %u bytes and was refused\n",
           VQCSensorCommandHandler::cCommandBufferSize);
  VQ_LOG(VQLL_Error, "-E-", "CommandListenerThreadProcedure", cFile, "The command line is longer than %u bytes",
         VQCSensorCommandHandler::cCommandBufferSize);
  throw VQCInvalidEx(lReply, VQEC_Invalid);
}

// Writes one reply: the length field, then the text and its NUL.
void sSendReply(VQCSystem* apSystem, VQCPointer<VQCBuffer>& arLength, std::string const& acrReply) {
  VQ_LOG(VQLL_Trace, "-T-", "CommandListenerThreadProcedure", cFile, "Writing to o/p pipe: `%s`", acrReply.c_str());
  unsigned int lLength = (unsigned int)acrReply.size() + 1;
  memcpy(static_cast<unsigned char*>(*arLength), &lLength, sizeof lLength);
  VQCPointer<VQCBuffer> lText(
      new (std::nothrow) VQCLocalBuffer(reinterpret_cast<unsigned char const*>(acrReply.c_str()), lLength),
      VQPST_Individual, VQPAT_New);
  VQCPointer<VQCWriter>& lrWriter = apSystem->getWriter(VQCSensorCommandHandler::cStatusWriter);
  unsigned int lCount = 0;
  lrWriter->write(arLength, lCount);
  lrWriter->write(lText, lCount);
  VQ_LOG(VQLL_Info, "-I-", "CommandListenerThreadProcedure", cFile, "Done");
}

// Ends the listener and, through makeThreadsToExit, the sensor.
void* sExit(VQCSystem* apSystem, bool acHalt, char const* acpMessage) {
  if (acHalt)
    VQ_LOG(VQLL_Assert, "-H-", "CommandListenerThreadProcedure", cFile,
           "Exiting Sensor Command Handler with error : %s", acpMessage);
  else
    VQ_LOG(VQLL_Assert, "-H-", "CommandListenerThreadProcedure", cFile,
           "Exiting SensorCommandHandler thread with error : %s", acpMessage);
  apSystem->makeThreadsToExit();
  return 0;
}

}  // namespace

VQCSensorCommandHandler::VQCSensorCommandHandler(VQCSystemInterface* apSystem, unsigned int aWaitTime)
    : VQCThreadComponent(CommandListenerThreadProcedure, "SensorCommandHandler", apSystem),
      VQCTimedWaitThreadComponent(CommandListenerThreadProcedure, "SensorCommandHandler", apSystem, aWaitTime),
      mrTable(gCommandMap) {
  sInitCommandMap();
}

VQCSensorCommandHandler::VQCSensorCommandHandler(VQCSystemInterface* apSystem, unsigned int aWaitTime,
                                                 VQCSensorCommandTable const& acrTable)
    : VQCThreadComponent(CommandListenerThreadProcedure, "SensorCommandHandler", apSystem),
      VQCTimedWaitThreadComponent(CommandListenerThreadProcedure, "SensorCommandHandler", apSystem, aWaitTime),
      mrTable(acrTable) {}

void* CommandListenerThreadProcedure(void* apArgs) {
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQ_ASSERT(0 != lpArgs, "0 != lpArgs", "CommandListenerThreadProcedure", cFile);
  VQCSensorCommandHandler* lpHandler = dynamic_cast<VQCSensorCommandHandler*>(lpArgs->mpComponent);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  VQ_ASSERT(0 != lpHandler && 0 != lpSystem, "0 != lpHandler && 0 != lpSystem", "CommandListenerThreadProcedure",
            cFile);

  VQCPointer<VQCBuffer> lLength;
  VQCPointer<VQCBuffer> lCommand;
  lpSystem->getBuffer(4, lLength);
  lpSystem->getBuffer(VQCSensorCommandHandler::cCommandBufferSize, lCommand);

  while (!lpHandler->isSetForExit()) {
    std::string lReply;
    try {
      memset(static_cast<unsigned char*>(*lCommand), 0, VQCSensorCommandHandler::cCommandBufferSize);
      VQ_LOG(VQLL_Info, "-I-", "CommandListenerThreadProcedure", cFile, "Waiting for control availability...");
      if (!lpSystem->awaitActivity(VQCSensorCommandHandler::cCommandReader, lpHandler->getWaitTime())) continue;
      if (lpHandler->isSetForExit()) {
        VQ_LOG(VQLL_Info, "-I-", "CommandListenerThreadProcedure", cFile, "Command handler thread is set for exit ...");
        break;
      }
      unsigned int lCount = 0;
      lpSystem->getReader(VQCSensorCommandHandler::cCommandReader)->read(lCommand, lCount);
      if (lCount == VQCSensorCommandHandler::cCommandBufferSize) {
        VQCPointer<VQCBuffer> lScratch;
        lpSystem->getBuffer(VQCSensorCommandHandler::cCommandBufferSize, lScratch);
        sRefuseOverlongCommand(lpSystem, lScratch);
      }
      unsigned char const* lpBytes = *lCommand;
      char const* lpText = reinterpret_cast<char const*>(lpBytes);
      std::string lText(lpText, strnlen(lpText, lCount));
      VQ_LOG(VQLL_Info, "-I-", "CommandListenerThreadProcedure", cFile, "Received a command : %s", lText.c_str());
      lpHandler->getCommandTable().process(lpSystem, lpBytes, lCount, lReply);
    } catch (VQCInvalidEx const& lcrEx) {
      VQ_LOG(VQLL_Warning, "-W-", "CommandListenerThreadProcedure", cFile,
             "Invalid command exception.  Continuing the Command Helper Thread.");
      lReply = lcrEx.what();
    } catch (VQCHaltEx const& lcrEx) {
      return sExit(lpSystem, true, lcrEx.what());
    } catch (VQCException const& lcrEx) {
      return sExit(lpSystem, false, lcrEx.what());
    }
    try {
      sSendReply(lpSystem, lLength, lReply);
    } catch (VQCException const& lcrEx) {
      return sExit(lpSystem, false, lcrEx.what());
    }
  }
  return 0;
}
