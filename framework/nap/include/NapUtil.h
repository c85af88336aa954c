// VQCNapUtil: the operations the programs call on requests and responses:
// reading the envelope of a decoded request, building every response the
// sensor and the sub-agent send, and reading a response's type and failure
// elements. Builders take the response helper of the body's format version
// and the message handler of the message-layer version; what they build is
// encoded with VQCNapMessage::encode.
#ifndef VQ_NAP_NAPUTIL_H
#define VQ_NAP_NAPUTIL_H

#include "IpAddress.h"
#include "NapCapability.h"
#include "NapMessageHandler.h"
#include "NapResponseHelper.h"
#include "NapTypes.h"
#include "Pointer.h"
#include "VQString.h"
#include "Version.h"

class VQCNapManager;

class VQCNapUtil {
 public:
  VQCNapUtil() {}
  virtual ~VQCNapUtil() {}

  // Envelope of a decoded request.
  unsigned char _GetRequestType_(VQCPointer<VQCNapRequestMessage> const& acrRequest,
                                 VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
  void _GetRequestSender_(VQCPointer<VQCIpAddress>& arAddress, VQCPointer<VQCNapRequestMessage> const& acrRequest,
                          VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
  void _GetRequestRecipient_(VQCPointer<VQCIpAddress>& arAddress, VQCPointer<VQCNapRequestMessage> const& acrRequest,
                             VQCPointer<VQCNapMessageHandler> const& acrHandler) const;

  // A parsed response.
  unsigned char _GetResponseType_(VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                  VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
  // The code and text of a failure response, read by the response helper of
  // the body's version from arManager. A response of another type, or a body
  // version without a helper, raises VQCNapException.
  void _GetFailureElements_(unsigned int& arCode, VQCString& arText,
                            VQCPointer<VQCNapResponseMessage> const& acrResponse,
                            VQCPointer<VQCNapMessageHandler> const& acrHandler, VQCNapManager const& acrManager) const;
  // The identity and capability of a Handshake response (the Collector's side).
  void _GetHandshakeResponseElements_(VQCPointer<VQCVersion>& arVersion, VQCString& arHostName,
                                      VQCPointer<VQCIpAddress>& arIpAddress, VQEOperatingSystem& arOs,
                                      VQCString& arVariant, VQCPointer<VQCNapCapability>& arCapability,
                                      VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                      VQCPointer<VQCNapMessageHandler> const& acrHandler,
                                      VQCNapManager const& acrManager) const;

  // Builders. acRequestType and acRequestNumber are those of the request
  // answered; acrSender is the responder's own address.
  void _CreateHandshakeResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                 VQCPointer<VQCIpAddress> const& acrSender, VQCPointer<VQCVersion> const& acrVersion,
                                 VQCString const& acrHostName, VQCPointer<VQCIpAddress> const& acrIpAddress,
                                 VQEOperatingSystem acOs, VQCString const& acrVariant,
                                 VQCPointer<VQCNapCapability> const& acrCapability,
                                 VQCPointer<VQCNapResponseMessage>& arResponse,
                                 VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                 VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
  void _CreateSuccessResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                               VQCPointer<VQCIpAddress> const& acrSender, VQCPointer<VQCNapResponseMessage>& arResponse,
                               VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                               VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
  // A failure response (19) with the code and the text (cut at 1023
  // characters).
  void _CreateFailedResponse_(unsigned int acCode, VQCString const& acrText, unsigned char acRequestType,
                              unsigned int acRequestNumber, VQCPointer<VQCIpAddress> const& acrSender,
                              VQCPointer<VQCNapResponseMessage>& arResponse,
                              VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                              VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
  void _CreateOutOfSequenceResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                     VQCPointer<VQCIpAddress> const& acrSender,
                                     VQCPointer<VQCNapResponseMessage>& arResponse,
                                     VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                     VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
  // End of data (24): the 33-byte header and an empty captured-data body.
  void _CreateEndOfDataResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                 VQCPointer<VQCIpAddress> const& acrSender,
                                 VQCPointer<VQCNapResponseMessage>& arResponse,
                                 VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                 VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
  // Not available (20): nothing to fetch for the request type.
  void _CreateNotAvailableResponse_(unsigned char acRequestType, unsigned int acRequestNumber,
                                    VQCPointer<VQCIpAddress> const& acrSender,
                                    VQCPointer<VQCNapResponseMessage>& arResponse,
                                    VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                    VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
};

#endif
