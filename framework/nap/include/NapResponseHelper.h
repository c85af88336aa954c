// VQCNapResponseHelper: makes and reads the bodies of responses in one
// format version, the u8 version that starts every response body. Bodies:
//   17 Handshake        the responder's identity: version string, host name
//                       string, IPv4 u32, operating system u8, variant
//                       string, capability structure
//   18 success          nothing further
//   19 failure          u32 error code, string text (at most 1023 characters)
//   20 not available    nothing further
//   22 out of sequence  nothing further
//   24 end of data      nothing further; body tag 0x8c, like captured data
#ifndef VQ_NAP_NAPRESPONSEHELPER_H
#define VQ_NAP_NAPRESPONSEHELPER_H

#include "Buffer.h"
#include "NapHandshakeReq.h"
#include "NapResponseMessage.h"
#include "NapTypes.h"
#include "Pointer.h"
#include "VQString.h"

// Longest failure text a failure response carries; a longer one is cut.
constexpr unsigned int gcNapMaxFailureText = 1023;

class VQCNapResponseHelper {
 public:
  explicit VQCNapResponseHelper(unsigned char acVersion) : mVersion(acVersion) {}
  virtual ~VQCNapResponseHelper() {}

  unsigned char getVersion() const { return mVersion; }

  // A body without elements after the version, for the response types 18,
  // 20, 22 and 24; other types raise VQCInvalidEx.
  virtual VQCPointer<VQCBuffer> createEmptyBody(VQEResponseType acType) const;
  virtual VQCPointer<VQCBuffer> createFailureBody(unsigned int acCode, VQCString const& acrText) const;
  // The identity and capability of acrIdentity (a handshake element).
  virtual VQCPointer<VQCBuffer> createHandshakeBody(VQCNapHandshakeReq const& acrIdentity) const;

  // The elements of a failure (19) or Handshake (17) response; a response of
  // another type or with other elements raises VQCNapException.
  virtual void getFailureElements(VQCNapResponseMessage const& acrResponse, unsigned int& arCode,
                                  VQCString& arText) const;
  virtual VQCPointer<VQCNapHandshakeReq> getHandshakeElements(VQCNapResponseMessage const& acrResponse) const;

 private:
  unsigned char mVersion;
};

#endif
