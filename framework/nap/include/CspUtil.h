// VQCCspUtil: the operations the programs call on the typed part of
// Collector requests: decoding a request's elements, and reading (and for
// GetData, changing) the parameters of each request type.
#ifndef VQ_NAP_CSPUTIL_H
#define VQ_NAP_CSPUTIL_H

#include "CspRequestHelper.h"
#include "NapMessageHandler.h"
#include "NapRequestMessage.h"
#include "Pointer.h"

class VQCCspManager;

class VQCCspUtil {
 public:
  VQCCspUtil() {}
  virtual ~VQCCspUtil() {}

  // The elements of a decoded request: type, number, request version,
  // sender, recipient and the typed element, whose class matches the type.
  // The typed element is decoded once, by the request helper of the
  // request's version, and kept in the request. A request version without a
  // request helper, or typed elements that do not fit the type, raise
  // VQCNapException: both are faults of the bytes received.
  void _GetRequestElements_(unsigned char& arType, unsigned int& arRequestNumber, unsigned int& arRequestVersion,
                            VQCPointer<VQCIpAddress>& arSender, VQCPointer<VQCIpAddress>& arRecipient,
                            VQCPointer<VQCNapRequestType>& arElement,
                            VQCPointer<VQCNapRequestMessage> const& acrRequest,
                            VQCPointer<VQCNapMessageHandler> const& acrHandler, VQCCspManager const& acrManager) const;

  // The same with the type as its enumeration.
  void _GetRequestElements_(VQERequestType& arType, unsigned int& arRequestNumber, unsigned int& arRequestVersion,
                            VQCPointer<VQCIpAddress>& arSender, VQCPointer<VQCIpAddress>& arRecipient,
                            VQCPointer<VQCNapRequestType>& arElement,
                            VQCPointer<VQCNapRequestMessage> const& acrRequest,
                            VQCPointer<VQCNapMessageHandler> const& acrHandler, VQCCspManager const& acrManager) const {
    unsigned char lType = 0;
    _GetRequestElements_(lType, arRequestNumber, arRequestVersion, arSender, arRecipient, arElement, acrRequest,
                         acrHandler, acrManager);
    arType = static_cast<VQERequestType>(lType);
  }

  void _GetHandshakeElements_(VQCPointer<VQCVersion>& arVersion, VQCString& arHostName,
                              VQCPointer<VQCIpAddress>& arIpAddress, VQEOperatingSystem& arOs, VQCString& arVariant,
                              VQCPointer<VQCNapCapability>& arCapability,
                              VQCPointer<VQCNapHandshakeReq> const& acrElement,
                              VQCPointer<VQCCspRequestHelper> const& acrHelper) const;

  void _GetGetDataParams_(VQEGetDataFlags& arFlags, VQEGetDataMergeFlags& arMergeFlags, unsigned int& arS1,
                          unsigned int& arE1, unsigned int& arS2, unsigned int& arE2,
                          VQCPointer<VQCCspGetDataReq> const& acrElement,
                          VQCPointer<VQCCspRequestHelper> const& acrHelper) const;
  // New flags for the GetData element; the request that holds it encodes
  // them from now on.
  void _SetGetDataParams_(VQEGetDataFlags acFlags, VQCPointer<VQCCspGetDataReq>& arElement,
                          VQCPointer<VQCCspRequestHelper> const& acrHelper) const;

  void _GetCollectionPeriod_(unsigned int& arPeriod, VQCPointer<VQCCspSetCollectionPeriodReq> const& acrElement,
                             VQCPointer<VQCCspRequestHelper> const& acrHelper) const;

  // The latency programming: the whole of it, and search type, base and step.
  void _GetLatencyParams_(VQELatencyFlags& arFlags, unsigned int& arPeriod, unsigned char& arSearchType,
                          unsigned int& arBase, unsigned int& arStep,
                          VQCPointer<VQCCspSetLatencyParamsReq> const& acrElement,
                          VQCPointer<VQCCspRequestHelper> const& acrHelper) const;
  void _GetLatencyParams_(unsigned char& arSearchType, unsigned int& arBase, unsigned int& arStep,
                          VQCPointer<VQCCspSetLatencyParamsReq> const& acrElement,
                          VQCPointer<VQCCspRequestHelper> const& acrHelper) const;

  // The identity and capability of a Handshake response, read by the CSP
  // response helper of the body's version (VQCNapException when none).
  void _GetHandshakeResponseElements_(VQCPointer<VQCVersion>& arVersion, VQCString& arHostName,
                                      VQCPointer<VQCIpAddress>& arIpAddress, VQEOperatingSystem& arOs,
                                      VQCString& arVariant, VQCPointer<VQCNapCapability>& arCapability,
                                      VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                      VQCCspManager const& acrManager) const;

  // A whole request message encoded into a buffer: the typed element in a
  // request of message-layer version acrHandler's, with the given number
  // and addresses.
  VQCPointer<VQCBuffer> _EncodeRequest_(VQCPointer<VQCNapRequestType> const& acrElement, unsigned int acRequestNumber,
                                        VQCPointer<VQCIpAddress> const& acrSender,
                                        VQCPointer<VQCIpAddress> const& acrRecipient,
                                        VQCPointer<VQCNapMessageHandler> const& acrHandler) const;
};

#endif
