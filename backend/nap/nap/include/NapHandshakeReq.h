// VQCNapHandshakeReq: the Handshake request (type 1): who the Collector is
// and which message versions it speaks. Elements: the Collector's version (a
// string "a.b.c.d"), its host name (string), its IPv4 address (u32), its
// operating system (u8), the system's variant (string) and its capability
// (one structure, NapCapability.h).
#ifndef VQ_NAP_NAPHANDSHAKEREQ_H
#define VQ_NAP_NAPHANDSHAKEREQ_H

#include "IpAddress.h"
#include "NapCapability.h"
#include "NapRequestType.h"
#include "NapTypes.h"
#include "Pointer.h"
#include "VQString.h"
#include "Version.h"

class VQCNapHandshakeReq : public VQCNapRequestType {
 public:
  explicit VQCNapHandshakeReq(unsigned char acRequestVersion);
  VQCNapHandshakeReq(unsigned char acRequestVersion, VQCPointer<VQCVersion> const& acrVersion,
                     VQCString const& acrHostName, VQCPointer<VQCIpAddress> const& acrIpAddress,
                     VQEOperatingSystem acOs, VQCString const& acrVariant,
                     VQCPointer<VQCNapCapability> const& acrCapability);
  ~VQCNapHandshakeReq() override;

  VQCPointer<VQCVersion> const& getVersion() const { return mVersion; }
  VQCString const& getHostName() const { return mHostName; }
  VQCPointer<VQCIpAddress> const& getIpAddress() const { return mIpAddress; }
  VQEOperatingSystem getOs() const { return mOs; }
  VQCString const& getVariant() const { return mVariant; }
  VQCPointer<VQCNapCapability> const& getCapability() const { return mCapability; }
  // All six at once; an output whose value is not set stays as it is.
  void getIdentity(VQCPointer<VQCVersion>& arVersion, VQCString& arHostName, VQCPointer<VQCIpAddress>& arIpAddress,
                   VQEOperatingSystem& arOs, VQCString& arVariant, VQCPointer<VQCNapCapability>& arCapability) const;

  unsigned int numEncodedElements() const override { return 6; }
  unsigned int encodeSize() const override;
  void encodeElements(VQCNapOutStream& arStream) const override;
  void decodeElements(VQCElementDecoder& arDecoder) override;

 private:
  VQCPointer<VQCVersion> mVersion;
  VQCString mHostName;
  VQCPointer<VQCIpAddress> mIpAddress;
  VQEOperatingSystem mOs;
  VQCString mVariant;
  VQCPointer<VQCNapCapability> mCapability;
};

#endif
