// VQCNapRequestType: the typed element of a Collector request, the part of
// the request that depends on its type. The class of the element always
// matches the request type: VQCNapHandshakeReq (1), VQCCspSetLatencyParamsReq
// (2), VQCCspSetScopeParamsReq (3), VQCCspGetDataReq (4),
// VQCCspSetCollectionPeriodReq (5), VQCCspPauseReportingReq (6),
// VQCCspResumeReportingReq (7); any other type is this base class, whose
// elements are checked and dropped.
//
// Each element carries the request version it is encoded in; that version
// selects the request helper that decodes it and, for GetData and
// SetLatencyParams, the form of its elements.
#ifndef VQ_NAP_NAPREQUESTTYPE_H
#define VQ_NAP_NAPREQUESTTYPE_H

class VQCNapOutStream;
class VQCElementDecoder;

class VQCNapRequestType {
 public:
  VQCNapRequestType(unsigned char acType, unsigned char acRequestVersion)
      : mType(acType), mRequestVersion(acRequestVersion) {}
  virtual ~VQCNapRequestType() {}

  unsigned char getType() const { return mType; }
  unsigned char getRequestVersion() const { return mRequestVersion; }

  // Writes the request version (a u8 element) and then the elements.
  void encode(VQCNapOutStream& arStream) const;

  // The elements after the request version: their number, their bytes, and
  // writing and reading them. decodeElements reads from the decoder's
  // position to the end of its input and raises VQCNapException when the
  // bytes are not this type's elements.
  virtual unsigned int numEncodedElements() const { return 0; }
  virtual unsigned int encodeSize() const { return 0; }
  virtual void encodeElements(VQCNapOutStream& arStream) const {}
  virtual void decodeElements(VQCElementDecoder& arDecoder);

 private:
  unsigned char mType;
  unsigned char mRequestVersion;
};

#endif
