// VQCSubAgentNapV1Hacker: reads the two bytes of a raw version-1 message that
// the sub-agent acts on (byte 8, the request type; byte 10, the response type)
// and keeps the one response the sub-agent builds itself, the Not-Available
// answer to GetData.
#ifndef VQ_SUBAGENT_SUBAGENTNAPV1HACKER_H
#define VQ_SUBAGENT_SUBAGENTNAPV1HACKER_H

#include "Buffer.h"
#include "Log.h"
#include "Pointer.h"

class VQCNapResponseHelper;
class VQCNapMessageHandler;
class VQCNapUtil;
class VQCIpAddress;

class VQCSubAgentNapV1Hacker {
  static constexpr char const* cFile = "backend/subagent/SubAgentNapV1Hacker";

 public:
  static constexpr unsigned int cRequestTypeOffset = 8;
  static constexpr unsigned int cResponseTypeOffset = 10;
  static constexpr unsigned int cRequestNumberOffset = 12;
  static constexpr unsigned char cEndOfData = 24;

  VQCSubAgentNapV1Hacker() {}
  virtual ~VQCSubAgentNapV1Hacker() {}

  // Byte 8, or 0 (no request type) when the message is too short to hold it.
  static unsigned char getRequestType(VQCPointer<VQCBuffer> const& acrMessage) {
    VQ_TRACE("getRequestType", cFile, "Entered");
    unsigned char const lType = __byteAt(acrMessage, cRequestTypeOffset);
    VQ_TRACE("getRequestType", cFile, "Left");
    return lType;
  }
  // Byte 10, or 0 (no response type) when the message is too short to hold it.
  static unsigned char getResponseType(VQCPointer<VQCBuffer> const& acrMessage) {
    VQ_TRACE("getResponseType", cFile, "Entered");
    unsigned char const lType = __byteAt(acrMessage, cResponseTypeOffset);
    VQ_TRACE("getResponseType", cFile, "Left");
    return lType;
  }

  // Bytes 12 to 15, the request number (big-endian) that a request carries
  // and its responses echo. False, with arNumber untouched, when the message
  // is too short to hold it.
  static bool getRequestNumber(VQCPointer<VQCBuffer> const& acrMessage, unsigned int& arNumber) {
    if (!(acrMessage != 0) || acrMessage->getLength() < cRequestNumberOffset + 4) return false;
    VQCBuffer const& lrBuffer = *acrMessage;
    unsigned int lNumber = 0;
    for (unsigned int i = 0; i < 4; ++i) lNumber = (lNumber << 8) | lrBuffer.byte(cRequestNumberOffset + i);
    arNumber = lNumber;
    return true;
  }

  // Builds the Not-Available response to GetData once, with the message
  // layer's version-1 helpers and the sub-agent's own address.
  void createNotAvailableMessage(VQCPointer<VQCNapResponseHelper> const& acrHelper,
                                 VQCPointer<VQCNapMessageHandler> const& acrHandler,
                                 VQCPointer<VQCNapUtil> const& acrUtil, VQCPointer<VQCIpAddress> const& acrAddress);
  // The stored response; empty until createNotAvailableMessage has run.
  VQCPointer<VQCBuffer> const& getNotAvailableMessage() const { return mNotAvailableMessage; }

 private:
  static unsigned char __byteAt(VQCPointer<VQCBuffer> const& acrMessage, unsigned int acOffset) {
    if (!(acrMessage != 0)) return 0;
    VQCBuffer const& lrBuffer = *acrMessage;
    if (lrBuffer.getLength() <= acOffset) return 0;
    return lrBuffer.byte(acOffset);
  }

  VQCPointer<VQCBuffer> mNotAvailableMessage;
};

#endif
