// VQCNapCapability: the message versions a peer speaks. Three message-level
// versions (fragment, request message, response message) and one version per
// request or response type; request and response types share one table, as
// their numbers do not overlap.
//
// On the wire a capability is one structure element (tag 0x0c) of 3 + 2N
// elements: u8 fragment version, u8 request-message version, u8
// response-message version, then N pairs of u8 type and u8 version in
// ascending type order.
#ifndef VQ_NAP_NAPCAPABILITY_H
#define VQ_NAP_NAPCAPABILITY_H

#include "NapTypes.h"
#include "Pointer.h"
#include "VQMap.h"

class VQCNapOutStream;
class VQCElementDecoder;

class VQCNapCapability {
 public:
  // All three message versions 1; with acWithDefaults the default table of
  // type versions, else an empty one.
  explicit VQCNapCapability(bool acWithDefaults);
  virtual ~VQCNapCapability();

  unsigned char getFragmentVersion() const { return mFragmentVersion; }
  unsigned char getRequestMessageVersion() const { return mRequestMessageVersion; }
  unsigned char getResponseMessageVersion() const { return mResponseMessageVersion; }

  // The version recorded for a type; a type without one raises VQCNotFoundEx
  // "No element for the key exists in map" (8).
  unsigned char getRequestTypeVersion(VQERequestType acType) const;
  unsigned char getResponseTypeVersion(VQEResponseType acType) const;

  // Records the version of a type, replacing an earlier one (request types too).
  void updateResponseTypeVersion(unsigned char acType, unsigned char acVersion);

  void setMessageVersions(unsigned char acFragment, unsigned char acRequestMessage, unsigned char acResponseMessage);

  // The recorded types and versions, in ascending type order.
  VQCMap<unsigned char, unsigned char> const& getTypeVersions() const { return mTypeVersions; }

  // The bytes encode writes.
  unsigned int encodeSize() const;
  // Writes the capability as one structure element.
  void encode(VQCNapOutStream& arStream) const;
  // Reads one capability structure at the decoder's position. A malformed
  // structure (a count that is not 3 + 2N, a wrong element, a type given
  // twice) raises VQCNapException.
  static VQCPointer<VQCNapCapability> decode(VQCElementDecoder& arDecoder);

  bool operator==(VQCNapCapability const& acrOther) const;

 private:
  void __construct(bool acWithDefaults);

  unsigned char mFragmentVersion;
  unsigned char mRequestMessageVersion;
  unsigned char mResponseMessageVersion;
  VQCMap<unsigned char, unsigned char> mTypeVersions;
};

#endif
