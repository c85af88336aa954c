/*
 * Gives callers one set of functions to take messages apart and to create responses. Each creator
 * follows the same path: the response helper encodes the body in its version, the message handler
 * wraps it with its own message version, and the result lands in arResponse. Reading elements goes
 * the other way: the body's version picks a response helper from the manager, and that helper
 * decodes them.
 */
#include "NapUtil.h"

#include <new>

#include "Log.h"
#include "NapManager.h"
#include "NapWire.h"

namespace {

constexpr char const* cFile = "framework/nap/include/NapUtil";

// The response helper of a received body's version; an unknown version is a
// fault of the bytes received, not of the program.
VQCPointer<VQCNapResponseHelper> sHelperFor(VQCNapResponseMessage const& acrResponse, VQCNapManager const& acrManager) {
  // The body has a version of its own, apart from the message version in the envelope, and it is
  // this one that selects the helper. The manager is asked first, so an unknown version ends in
  // NapFail and not in the lookup.
  if (!acrManager.hasResponseHelper(acrResponse.getBodyVersion())) NapFail("Response body of an unknown version");
  return acrManager.getResponseHelper(acrResponse.getBodyVersion());
}

void sBuild(unsigned char acRequestType, unsigned char acResponseType, unsigned int acRequestNumber,
            VQCPointer<VQCIpAddress> const& acrSender, VQCPointer<VQCBuffer> const& acrBody,
            VQCPointer<VQCNapResponseMessage>& arResponse, VQCPointer<VQCNapMessageHandler> const& acrHandler) {
  // The common last step of the creators. arResponse is assigned after createResponse has
  // returned, so an exception on the way leaves the caller's pointer unchanged. The sender is
  // stored in the message as a number.
  arResponse = acrHandler->createResponse(acRequestType, acResponseType, acRequestNumber, acrSender, acrBody);
}

}  // namespace

unsigned char VQCNapUtil::_GetRequestType_(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                           VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  return acrRequest->getRequestType();
}

// The message keeps the sender as a number from its envelope; the address object is made from it
// on request.
void VQCNapUtil::_GetRequestSender_(VQCPointer<VQCIpAddress>& arAddress,
                                    VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                    VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  arAddress = acrRequest->getSender();
}

// Unlike the sender, the recipient travels in the request body, next to the request version.
void VQCNapUtil::_GetRequestRecipient_(VQCPointer<VQCIpAddress>& arAddress,
                                       VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                       VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  arAddress = acrRequest->getRecipient();
}

unsigned char VQCNapUtil::_GetResponseType_(VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                            VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  return acrResponse->getResponseType();
}

void VQCNapUtil::_GetFailureElements_(unsigned int& arCode, VQCString& arText,
                                      VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                      VQCPointer<VQCNapMessageHandler> const& acrHandler,
                                      VQCNapManager const& acrManager) const {
  // The helper checks that this really is a failure response before it decodes. Arguments may
  // already be changed if the check for surplus elements then fails.
  sHelperFor(*acrResponse, acrManager)->getFailureElements(*acrResponse, arCode, arText);
}

void VQCNapUtil::_GetHandshakeResponseElements_(VQCPointer<VQCVersion>& arVersion, VQCString& arHostName,
                                                VQCPointer<VQCIpAddress>& arIpAddress, VQEOperatingSystem& arOs,
                                                VQCString& arVariant, VQCPointer<VQCNapCapability>& arCapability,
                                                VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                                VQCPointer<VQCNapMessageHandler> const& acrHandler,
                                                VQCNapManager const& acrManager) const {
  // The decoded identity is a temporary that lives to the end of this statement, and getIdentity
  // hands its parts over before that. A version or address that is null after decoding leaves the
  // caller's pointer as it was; the capability is set in any case, because decoding makes one.
  sHelperFor(*acrResponse, acrManager)->getHandshakeElements(*acrResponse)->getIdentity(
      arVersion, arHostName, arIpAddress, arOs, arVariant, arCapability);
}

void VQCNapUtil::_CreateHandshakeResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                           VQCPointer<VQCIpAddress> const& acrSender,
                                           VQCPointer<VQCVersion> const& acrVersion, VQCString const& acrHostName,
                                           VQCPointer<VQCIpAddress> const& acrIpAddress, VQEOperatingSystem acOs,
                                           VQCString const& acrVariant,
                                           VQCPointer<VQCNapCapability> const& acrCapability,
                                           VQCPointer<VQCNapResponseMessage>& arResponse,
                                           VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                           VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  VQ_TRACE("_CreateHandshakeResponse_", cFile, "Entered");
  // Built with the helper's version, the one createHandshakeBody also writes into the body. Null
  // pointers are allowed for version, address and capability; a null capability goes out as the
  // default table.
  VQCNapHandshakeReq lIdentity(acrResponseHelper->getVersion(), acrVersion, acrHostName, acrIpAddress, acOs,
                               acrVariant, acrCapability);
  // The body is a finished buffer by the time the message is made, so the response does not depend
  // on the local identity.
  sBuild(acRequestType, VQRST_Handshake, acRequestNumber, acrSender, acrResponseHelper->createHandshakeBody(lIdentity),
         arResponse, acrHandler);
  VQ_TRACE("_CreateHandshakeResponse_", cFile, "Left");
}

void VQCNapUtil::_CreateSuccessResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                         VQCPointer<VQCIpAddress> const& acrSender,
                                         VQCPointer<VQCNapResponseMessage>& arResponse,
                                         VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                         VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  // The shortest kind of response: a 7-byte body behind 26 bytes of envelope gives 33 bytes,
  // exactly the size of the unit header. The caller passes in the type and number of the request
  // being answered, which is how the two can be matched.
  sBuild(acRequestType, VQRST_Success, acRequestNumber, acrSender, acrResponseHelper->createEmptyBody(VQRST_Success),
         arResponse, acrHandler);
}

void VQCNapUtil::_CreateFailedResponse_(unsigned int acCode, VQCString const& acrText, unsigned char acRequestType,
                                        unsigned int acRequestNumber, VQCPointer<VQCIpAddress> const& acrSender,
                                        VQCPointer<VQCNapResponseMessage>& arResponse,
                                        VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                        VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  // The body has three elements: version, code and text. The helper shortens a text that is too
  // long, so the one received can be shorter than acrText.
  sBuild(acRequestType, VQRST_Failure, acRequestNumber, acrSender, acrResponseHelper->createFailureBody(acCode, acrText),
         arResponse, acrHandler);
}

void VQCNapUtil::_CreateOutOfSequenceResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                               VQCPointer<VQCIpAddress> const& acrSender,
                                               VQCPointer<VQCNapResponseMessage>& arResponse,
                                               VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                               VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  // The type is given twice, once for the body and once for the envelope, and the two must agree.
  // For this type the body looks just like that of a success, so the envelope alone tells them
  // apart.
  sBuild(acRequestType, VQRST_OutOfSequence, acRequestNumber, acrSender,
         acrResponseHelper->createEmptyBody(VQRST_OutOfSequence), arResponse, acrHandler);
}

void VQCNapUtil::_CreateEndOfDataResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                           VQCPointer<VQCIpAddress> const& acrSender,
                                           VQCPointer<VQCNapResponseMessage>& arResponse,
                                           VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                           VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  // Here the body differs from the other empty ones by its tag, which is the captured data tag.
  sBuild(acRequestType, VQRST_EndOfData, acRequestNumber, acrSender, acrResponseHelper->createEmptyBody(VQRST_EndOfData),
         arResponse, acrHandler);
}

void VQCNapUtil::_CreateNotAvailableResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                              VQCPointer<VQCIpAddress> const& acrSender,
                                              VQCPointer<VQCNapResponseMessage>& arResponse,
                                              VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                              VQCPointer<VQCNapMessageHandler> const& acrHandler) const {
  // Like success and out of sequence, this carries nothing but the version under the plain
  // structure tag.
  sBuild(acRequestType, VQRST_NotAvailable, acRequestNumber, acrSender,
         acrResponseHelper->createEmptyBody(VQRST_NotAvailable), arResponse, acrHandler);
}
