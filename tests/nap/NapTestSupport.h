// Helpers of the message-layer tests and the fuzz target: hex text to bytes
// and back, and a message layer registered the way the sensor registers it.
#ifndef QUV_TESTS_NAP_NAPTESTSUPPORT_H
#define QUV_TESTS_NAP_NAPTESTSUPPORT_H

#include <new>
#include <string>

#include "Buffer.h"
#include "CspManager.h"
#include "CspV1RequestHelper.h"
#include "CspV1ResponseHelper.h"
#include "CspV2RequestHelper.h"
#include "ElementCodec.h"
#include "NapStream.h"
#include "NapV1MessageHandler.h"
#include "NapV1ResponseHelper.h"

namespace naptest {

// Turns hex text into byte buffers and back, and wires a message manager with the version 1
// handler and the response and request helpers it needs. A test passes a buffer to the layer,
// which reads the message version from a stream, picks the handler for it and lets that handler
// decode the same stream. The decoded message can then be split into its elements or encoded again
// for comparison. The manager is the one object all steps share, so its registrations must be in
// place before the first message is decoded.
inline VQCPointer<VQCBuffer> fromHex(std::string const& acrHex) {
  VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCBuffer(static_cast<unsigned int>(acrHex.size() / 2), 0));
  // Two digits make one byte, so "0a1f" gives 0x0a and 0x1f. The halved size drops an odd last
  // digit, and stoul throws when a pair does not start with a number.
  for (size_t i = 0; i < acrHex.size() / 2; ++i)
    static_cast<unsigned char*>(*lBuffer)[i] = static_cast<unsigned char>(std::stoul(acrHex.substr(2 * i, 2), 0, 16));
  return lBuffer;
}

inline std::string toHex(VQCBuffer const& acrBuffer) {
  static char const scDigits[] = "0123456789abcdef";
  std::string lText;
  unsigned char const* p = static_cast<unsigned char const*>(acrBuffer);
  for (unsigned int i = 0; i < acrBuffer.getLength(); ++i) {
    // The high half of the byte goes first, the order fromHex reads, so 0x0a becomes "0a". The
    // digits are lower case, which matters when the text is compared with a literal.
    lText += scDigits[p[i] >> 4];
    lText += scDigits[p[i] & 0x0f];
  }
  return lText;
}

template <class M>
std::string encodeHex(VQCPointer<M> const& acrMessage) {
  VQCNapOutStream lStream(1024);
  acrMessage->encode(lStream);
  return toHex(*lStream.getBuffer());
}

inline VQCPointer<VQCIpAddress> address(char const* acpText) {
  return VQCPointer<VQCIpAddress>(new (std::nothrow) VQCIpAddress(acpText));
}

// The elements of a decoded request.
struct RequestElements {
  // The defaults keep the plain values defined until the request's elements are filled in.
  unsigned char mType = 0;
  unsigned int mNumber = 0;
  unsigned int mVersion = 0;
  VQCPointer<VQCIpAddress> mSender;
  VQCPointer<VQCIpAddress> mRecipient;
  VQCPointer<VQCNapRequestType> mElement;
};

// The message layer as the sensor sets it up.
struct SensorLayer {
  SensorLayer() : mManager(new (std::nothrow) VQCCspManager()) {
    VQCPointer<VQCNapMessageHandler> lHandler(new (std::nothrow) VQCNapV1MessageHandler());
    // One response helper object serves versions 1 and 2, and so does one CSP response helper.
    // Only the request helpers differ by version.
    VQCPointer<VQCNapResponseHelper> lResponse(new (std::nothrow) VQCNapV1ResponseHelper());
    VQCPointer<VQCCspRequestHelper> lRequest1(new (std::nothrow) VQCCspV1RequestHelper());
    VQCPointer<VQCCspResponseHelper> lCspResponse(new (std::nothrow) VQCCspV1ResponseHelper());
    VQCPointer<VQCCspRequestHelper> lRequest2(new (std::nothrow) VQCCspV2RequestHelper());
    // The handler is registered for version 1 alone. A message of another version therefore ends
    // in the exception of handlerFor, even though helpers for version 2 exist.
    mManager->addMessageHandler(1, lHandler);
    mManager->addResponseHelper(1, lResponse);
    mManager->addResponseHelper(2, lResponse);
    mManager->addCspRequestHelper(1, lRequest1);
    mManager->addCspResponseHelper(1, lCspResponse);
    mManager->addCspResponseHelper(2, lCspResponse);
    mManager->addCspRequestHelper(2, lRequest2);
  }

  VQCPointer<VQCNapMessageHandler> const& handler() const { return mManager->getMessageHandler(1); }
  VQCPointer<VQCNapResponseHelper> const& responses() const { return mManager->getResponseHelper(1); }
  VQCPointer<VQCCspRequestHelper> const& requests(unsigned int acVersion) const {
    return mManager->getRequestHelper(acVersion);
  }
  VQCNapUtil& nap() const { return *mManager->getNapUtil(); }
  VQCCspUtil& csp() const { return *mManager->getCspUtil(); }

  // Decodes a request the way a receiver does: the version first (a
  // version without handler is refused, as the sub-agent refuses it), then
  // the handler of that version.
  VQCPointer<VQCNapRequestMessage> decodeRequest(VQCPointer<VQCBuffer> const& acrBytes) const {
    VQCNapInStream lStream(acrBytes);
    // The handler is chosen before decoding starts, and both steps work on the same stream object.
    return handlerFor(lStream)->decodeRequest(lStream);
  }
  VQCPointer<VQCNapResponseMessage> decodeResponse(VQCPointer<VQCBuffer> const& acrBytes) const {
    VQCNapInStream lStream(acrBytes);
    return handlerFor(lStream)->decodeResponse(lStream);
  }
  RequestElements elements(VQCPointer<VQCNapRequestMessage> const& acrRequest) const {
    RequestElements e;
    // The call fills the fields of e through its reference parameters. It is given the version 1
    // handler, which is also the only one decodeRequest can have used.
    csp()._GetRequestElements_(e.mType, e.mNumber, e.mVersion, e.mSender, e.mRecipient, e.mElement, acrRequest,
                               handler(), *mManager);
    return e;
  }

  // Everything a receiver does with a request (version, handler, elements)
  // or a response (type, and the failure or Handshake elements); each gives
  // the message encoded again.
  VQCPointer<VQCBuffer> decodeRequestFully(VQCPointer<VQCBuffer> const& acrBytes) const {
    VQCPointer<VQCNapRequestMessage> lRequest = decodeRequest(acrBytes);
    // The returned elements are dropped. The call is there to run the extraction, and an exception
    // from it reaches the caller before anything is encoded.
    elements(lRequest);
    VQCNapOutStream lOut(1024);
    lRequest->encode(lOut);
    return lOut.getBuffer();
  }
  VQCPointer<VQCBuffer> parseResponseFully(VQCPointer<VQCBuffer> const& acrBytes) const {
    VQCPointer<VQCNapResponseMessage> lResponse = decodeResponse(acrBytes);
    unsigned char lType = nap()._GetResponseType_(lResponse, handler());
    // The type decides which elements are read. A response of a third kind skips both branches and
    // is just encoded again.
    if (lType == VQRST_Failure) {
      unsigned int lCode = 0;
      VQCString lText;
      nap()._GetFailureElements_(lCode, lText, lResponse, handler(), *mManager);
    } else if (lType == VQRST_Handshake) {
      VQCPointer<VQCVersion> lVersion;
      VQCString lHost, lVariant;
      VQCPointer<VQCIpAddress> lIp;
      VQEOperatingSystem lOs = VQOS_Unknown;
      VQCPointer<VQCNapCapability> lCapability;
      csp()._GetHandshakeResponseElements_(lVersion, lHost, lIp, lOs, lVariant, lCapability, lResponse, *mManager);
    }
    VQCNapOutStream lOut(1024);
    lResponse->encode(lOut);
    return lOut.getBuffer();
  }

  VQCPointer<VQCNapMessageHandler> const& handlerFor(VQCNapInStream& arStream) const {
    unsigned int lVersion = mManager->getVersion(arStream);
    // The check comes before the lookup, so an unregistered version ends in this exception and
    // getMessageHandler is asked only for versions the manager has.
    if (!mManager->hasMessageHandler(lVersion)) throw VQCNapException("Incompatible message version", 6);
    return mManager->getMessageHandler(lVersion);
  }

  VQCPointer<VQCCspManager> mManager;
};

}  // namespace naptest

#endif
