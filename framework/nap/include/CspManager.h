// VQCCspManager: the message layer of a program that also handles the typed
// part of Collector requests (the sensor, the Collector's side): besides
// what VQCNapManager holds, the CSP request helpers and response helpers by
// version and the CSP utility. Unknown versions raise VQCNotFoundEx, a
// version registered twice VQCExistsEx.
#ifndef VQ_NAP_CSPMANAGER_H
#define VQ_NAP_CSPMANAGER_H

#include "CspRequestHelper.h"
#include "CspResponseHelper.h"
#include "CspUtil.h"
#include "NapManager.h"

class VQCCspManager : public VQCNapManager {
 public:
  VQCCspManager();
  ~VQCCspManager() override;

  void addCspRequestHelper(unsigned int acVersion, VQCPointer<VQCCspRequestHelper> const& acrHelper) {
    mRequestHelpers.add(acVersion, acrHelper);
  }
  void addCspResponseHelper(unsigned int acVersion, VQCPointer<VQCCspResponseHelper> const& acrHelper) {
    mResponseHelpers.add(acVersion, acrHelper);
  }
  VQCPointer<VQCCspRequestHelper> const& getRequestHelper(unsigned int acVersion) const {
    return mRequestHelpers.get(acVersion);
  }
  VQCPointer<VQCCspResponseHelper> const& getCspResponseHelper(unsigned int acVersion) const {
    return mResponseHelpers.get(acVersion);
  }
  bool hasRequestHelper(unsigned int acVersion) const { return mRequestHelpers.has(acVersion); }
  bool hasCspResponseHelper(unsigned int acVersion) const { return mResponseHelpers.has(acVersion); }

  VQCPointer<VQCCspUtil> const& getCspUtil() const { return mCspUtil; }

 private:
  VQCNapVersionRegistry<VQCCspRequestHelper> mRequestHelpers;
  VQCNapVersionRegistry<VQCCspResponseHelper> mResponseHelpers;
  VQCPointer<VQCCspUtil> mCspUtil;
};

#endif
