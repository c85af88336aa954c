#include "NapManager.h"

#include <new>

#include "Log.h"
#include "NapStream.h"
#include "NapWire.h"

namespace {
constexpr char const* cFile = "framework/nap/include/NapManager";
}

VQCNapManager::VQCNapManager()
    : mNapHacker(new (std::nothrow) VQCNapHacker()),
      mMessageHandlers(),
      mResponseHelpers(),
      mNapUtil(new (std::nothrow) VQCNapUtil()) {}

VQCNapManager::~VQCNapManager() {}

void VQCNapManager::addMessageHandler(unsigned int acVersion, VQCPointer<VQCNapMessageHandler> const& acrHandler) {
  VQ_LOG(VQLL_Trace, "-T-", "addMessageHandler", cFile, "Adding message handler for version %u", acVersion);
  mMessageHandlers.insert(acVersion, acrHandler);
}

void VQCNapManager::addResponseHelper(unsigned int acVersion, VQCPointer<VQCNapResponseHelper> const& acrHelper) {
  VQ_LOG(VQLL_Trace, "-T-", "addResponseHelper", cFile, "Adding response helper for version %u", acVersion);
  mResponseHelpers.insert(acVersion, acrHelper);
}

VQCPointer<VQCNapMessageHandler> const& VQCNapManager::getMessageHandler(unsigned int acVersion) const {
  return mMessageHandlers.get(acVersion);
}

VQCPointer<VQCNapResponseHelper> const& VQCNapManager::getResponseHelper(unsigned int acVersion) const {
  return mResponseHelpers.get(acVersion);
}

unsigned int VQCNapManager::getVersion(VQCNapInStream& arStream) const {
  VQSNapEnvelope lEnvelope;
  arStream.reset();
  NapReadEnvelope(arStream, lEnvelope);
  arStream.reset();
  return lEnvelope.mMessageVersion;
}
