// libFuzzer target over the Collector message layer: every byte string is
// decoded as a request (as the sensor's worker does) and parsed as a
// response (as the text commands and a Collector do). It must decode or
// raise VQCNapException; any other exception, a crash, a sanitizer report or
// a decoded message that does not encode back to something that decodes the
// same way is a finding. Built by scripts/fuzz.sh only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "CspManager.h"
#include "CspV1RequestHelper.h"
#include "CspV1ResponseHelper.h"
#include "CspV2RequestHelper.h"
#include "Log.h"
#include "NapStream.h"
#include "NapUnitHeader.h"
#include "NapV1MessageHandler.h"
#include "NapV1ResponseHelper.h"

namespace {

// The message layer as the sensor registers it.
VQCCspManager& sManager() {
  static VQCCspManager* spManager = [] {
    LogSetCode(VQLL_Assert);
    VQCCspManager* lpManager = new VQCCspManager();
    VQCPointer<VQCNapResponseHelper> lResponse(new (std::nothrow) VQCNapV1ResponseHelper());
    VQCPointer<VQCCspResponseHelper> lCspResponse(new (std::nothrow) VQCCspV1ResponseHelper());
    lpManager->addMessageHandler(1, VQCPointer<VQCNapMessageHandler>(new (std::nothrow) VQCNapV1MessageHandler()));
    lpManager->addResponseHelper(1, lResponse);
    lpManager->addResponseHelper(2, lResponse);
    lpManager->addCspRequestHelper(1, VQCPointer<VQCCspRequestHelper>(new (std::nothrow) VQCCspV1RequestHelper()));
    lpManager->addCspResponseHelper(1, lCspResponse);
    lpManager->addCspResponseHelper(2, lCspResponse);
    lpManager->addCspRequestHelper(2, VQCPointer<VQCCspRequestHelper>(new (std::nothrow) VQCCspV2RequestHelper()));
    return lpManager;
  }();
  return *spManager;
}

std::string sBytes(VQCBuffer const& acrBuffer) {
  return std::string(reinterpret_cast<char const*>(static_cast<unsigned char const*>(acrBuffer)), acrBuffer.getLength());
}

VQCPointer<VQCNapMessageHandler> const& sHandlerFor(VQCNapInStream& arStream) {
  unsigned int lVersion = sManager().getVersion(arStream);
  if (!sManager().hasMessageHandler(lVersion)) throw VQCNapException("Incompatible message version", 6);
  return sManager().getMessageHandler(lVersion);
}

// Decodes a request fully; returns its encoding.
std::string sRequest(VQCPointer<VQCBuffer> const& acrBytes) {
  VQCNapInStream lStream(acrBytes);
  VQCPointer<VQCNapMessageHandler> const& lrHandler = sHandlerFor(lStream);
  VQCPointer<VQCNapRequestMessage> lRequest = lrHandler->decodeRequest(lStream);
  unsigned char lType = 0;
  unsigned int lNumber = 0, lVersion = 0;
  VQCPointer<VQCIpAddress> lSender, lRecipient;
  VQCPointer<VQCNapRequestType> lElement;
  sManager().getCspUtil()->_GetRequestElements_(lType, lNumber, lVersion, lSender, lRecipient, lElement, lRequest,
                                                lrHandler, sManager());
  VQCNapOutStream lOut(1024);
  lRequest->encode(lOut);
  return sBytes(*lOut.getBuffer());
}

std::string sResponse(VQCPointer<VQCBuffer> const& acrBytes) {
  VQCNapInStream lStream(acrBytes);
  VQCPointer<VQCNapMessageHandler> const& lrHandler = sHandlerFor(lStream);
  VQCPointer<VQCNapResponseMessage> lResponse = lrHandler->decodeResponse(lStream);
  unsigned char lType = sManager().getNapUtil()->_GetResponseType_(lResponse, lrHandler);
  if (lType == VQRST_Failure) {
    unsigned int lCode = 0;
    VQCString lText;
    sManager().getNapUtil()->_GetFailureElements_(lCode, lText, lResponse, lrHandler, sManager());
  } else if (lType == VQRST_Handshake) {
    VQCPointer<VQCVersion> lVersion;
    VQCString lHost, lVariant;
    VQCPointer<VQCIpAddress> lIp;
    VQEOperatingSystem lOs = VQOS_Unknown;
    VQCPointer<VQCNapCapability> lCapability;
    sManager().getCspUtil()->_GetHandshakeResponseElements_(lVersion, lHost, lIp, lOs, lVariant, lCapability,
                                                            lResponse, sManager());
  }
  VQCNapOutStream lOut(1024);
  lResponse->encode(lOut);
  return sBytes(*lOut.getBuffer());
}

VQCPointer<VQCBuffer> sBuffer(std::string const& acrBytes) {
  VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCBuffer(static_cast<unsigned int>(acrBytes.size()), 0));
  if (!acrBytes.empty()) lBuffer->copy(acrBytes.data(), static_cast<unsigned int>(acrBytes.size()));
  return lBuffer;
}

// A decoded message encodes to bytes that decode again and encode the same.
template <class F>
void sCheck(F const& acrDecode, VQCPointer<VQCBuffer> const& acrInput) {
  std::string lFirst;
  try {
    lFirst = acrDecode(acrInput);
  } catch (VQCNapException const&) {
    return;
  }
  std::string lSecond;
  try {
    lSecond = acrDecode(sBuffer(lFirst));
  } catch (VQCNapException const&) {
    abort();  // what was encoded does not decode
  }
  if (lFirst != lSecond) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* acpData, size_t acSize) {
  if (acSize > 4096) return 0;
  // An owning copy of exactly the input's length: reads past it are seen.
  VQCPointer<VQCBuffer> lInput = sBuffer(std::string(reinterpret_cast<char const*>(acpData), acSize));
  try {
    sCheck(sRequest, lInput);
    sCheck(sResponse, lInput);
    VQSNapUnitHeader lHeader;
    try {
      VQNapReadUnitHeader(static_cast<unsigned char const*>(*lInput), lInput->getLength(), lHeader);
    } catch (VQCNapException const&) {
    }
    VQCNapHacker lHacker;
    try {
      lHacker.getRequestType(lInput);
      lHacker.getResponseType(lInput);
    } catch (VQCNapException const&) {
    }
  } catch (VQCException const& e) {
    // Any other exception of the family is a finding.
    fprintf(stderr, "Unexpected exception: %s (%u)\n", e.what(), e.getCode());
    abort();
  }
  return 0;
}
