// VQCCspResponseHelper: reads, on the requesting side, the bodies of the
// responses to Collector requests in one body format version (the Handshake
// response's identity and capability, a failure's code and text), with the
// same encoding the response helper of that version writes.
#ifndef VQ_NAP_CSPRESPONSEHELPER_H
#define VQ_NAP_CSPRESPONSEHELPER_H

#include "NapHandshakeReq.h"
#include "NapResponseMessage.h"
#include "NapV1ResponseHelper.h"
#include "Pointer.h"

class VQCCspResponseHelper {
 public:
  explicit VQCCspResponseHelper(unsigned char acVersion) : mVersion(acVersion), mReader(acVersion) {}
  virtual ~VQCCspResponseHelper() {}

  unsigned char getVersion() const { return mVersion; }

  virtual VQCPointer<VQCNapHandshakeReq> getHandshakeElements(VQCNapResponseMessage const& acrResponse) const {
    return mReader.getHandshakeElements(acrResponse);
  }
  virtual void getFailureElements(VQCNapResponseMessage const& acrResponse, unsigned int& arCode,
                                  VQCString& arText) const {
    mReader.getFailureElements(acrResponse, arCode, arText);
  }

 private:
  unsigned char mVersion;
  VQCNapResponseHelper mReader;
};

#endif
