/*
 * Holds the identity that both a handshake request and a handshake response carry, and writes and
 * reads it as six elements: version, host name, address, operating system, variant and capability.
 * The response helper reuses this class for its handshake body. Neither encodeElements nor
 * decodeElements handles the request version, which the surrounding body carries.
 */
#include "NapHandshakeReq.h"

#include <new>

#include "Encodable.h"
#include "NapStream.h"
#include "NapWire.h"

// An empty identity, meant to be filled by decodeElements.
VQCNapHandshakeReq::VQCNapHandshakeReq(unsigned char acRequestVersion)
    : VQCNapRequestType(VQRT_Handshake, acRequestVersion),
      mVersion(),
      mHostName(""),
      mIpAddress(),
      mOs(VQOS_Unknown),
      mVariant(""),
      mCapability() {}

VQCNapHandshakeReq::VQCNapHandshakeReq(unsigned char acRequestVersion, VQCPointer<VQCVersion> const& acrVersion,
                                       VQCString const& acrHostName, VQCPointer<VQCIpAddress> const& acrIpAddress,
                                       VQEOperatingSystem acOs, VQCString const& acrVariant,
                                       VQCPointer<VQCNapCapability> const& acrCapability)
    : VQCNapRequestType(VQRT_Handshake, acRequestVersion),
      mVersion(),
      mHostName(acrHostName),
      mIpAddress(),
      mOs(acOs),
      mVariant(acrVariant),
      mCapability() {
  if (acrVersion != 0) mVersion = acrVersion;
  if (acrIpAddress != 0) mIpAddress = acrIpAddress;
  if (acrCapability != 0) mCapability = acrCapability;
}

VQCNapHandshakeReq::~VQCNapHandshakeReq() {}

// Strings and operating system are overwritten in any case, but a null member leaves the caller's
// pointer as it was. Pass null pointers in to be able to tell that a part is missing.
void VQCNapHandshakeReq::getIdentity(VQCPointer<VQCVersion>& arVersion, VQCString& arHostName,
                                     VQCPointer<VQCIpAddress>& arIpAddress, VQEOperatingSystem& arOs,
                                     VQCString& arVariant, VQCPointer<VQCNapCapability>& arCapability) const {
  if (mVersion != 0) arVersion = mVersion;
  arHostName = mHostName;
  if (mIpAddress != 0) arIpAddress = mIpAddress;
  arOs = mOs;
  arVariant = mVariant;
  if (mCapability != 0) arCapability = mCapability;
}

namespace {

// A handshake without a capability speaks the defaults.
VQCPointer<VQCNapCapability> sCapabilityOf(VQCPointer<VQCNapCapability> const& acrCapability) {
  if (acrCapability != 0) return acrCapability;
  return VQCPointer<VQCNapCapability>(new (std::nothrow) VQCNapCapability(true));
}

}  // namespace

unsigned int VQCNapHandshakeReq::encodeSize() const {
  // Adds up the six elements in the order encodeElements writes them: the address counts as a u32
  // and the operating system as a u8.
  return NapVersionEncodeSize(mVersion) + VQCEncodable::encodeSize(mHostName) + gcElementSize32 + gcElementSize8 +
         VQCEncodable::encodeSize(mVariant) + sCapabilityOf(mCapability)->encodeSize();
}

void VQCNapHandshakeReq::encodeElements(VQCNapOutStream& arStream) const {
  NapEncodeVersion(arStream, mVersion);
  arStream << mHostName << NapAddressNumber(mIpAddress) << static_cast<unsigned char>(mOs) << mVariant;
  sCapabilityOf(mCapability)->encode(arStream);
}

// Fields are replaced as they are read, so a failure part way leaves the object with a mix of new
// and old values.
void VQCNapHandshakeReq::decodeElements(VQCElementDecoder& arDecoder) {
  mVersion = NapDecodeVersion(arDecoder);
  unsigned int lAddress = 0;
  unsigned char lOs = 0;
  NapDecoding([&]() {
    arDecoder.getString(mHostName);
    lAddress = arDecoder.getUInt32();
    lOs = arDecoder.getUInt8();
    arDecoder.getString(mVariant);
  });
  mIpAddress = NapMakeAddress(lAddress);
  mOs = static_cast<VQEOperatingSystem>(lOs);
  mCapability = VQCNapCapability::decode(arDecoder);
  // The capability has a length of its own, given by its structure count, so the end can be
  // checked only after it.
  if (!arDecoder.atEnd()) NapFail("Handshake carries more elements than its six");
}
