#include "CspManager.h"

#include <new>

#include "Log.h"

namespace {
constexpr char const* cFile = "framework/nap/include/CspManager";
}

VQCCspManager::VQCCspManager() : mRequestHelpers(), mResponseHelpers(), mCspUtil(new (std::nothrow) VQCCspUtil()) {}

VQCCspManager::~VQCCspManager() {}

void VQCCspManager::addCspRequestHelper(unsigned int acVersion, VQCPointer<VQCCspRequestHelper> const& acrHelper) {
  VQ_LOG(VQLL_Trace, "-T-", "addCspRequestHelper", cFile, "Adding request helper for version %u", acVersion);
  mRequestHelpers.insert(acVersion, acrHelper);
}

void VQCCspManager::addCspResponseHelper(unsigned int acVersion, VQCPointer<VQCCspResponseHelper> const& acrHelper) {
  VQ_LOG(VQLL_Trace, "-T-", "addCspResponseHelper", cFile, "Adding response helper for version %u", acVersion);
  mResponseHelpers.insert(acVersion, acrHelper);
}

VQCPointer<VQCCspRequestHelper> const& VQCCspManager::getRequestHelper(unsigned int acVersion) const {
  return mRequestHelpers.get(acVersion);
}

VQCPointer<VQCCspResponseHelper> const& VQCCspManager::getCspResponseHelper(unsigned int acVersion) const {
  return mResponseHelpers.get(acVersion);
}
