/*
 * Sets up the manager's parts and reads a message's version from its envelope, resetting the
 * stream before and after so that a full decode can follow from the first byte.
 */
#include "NapManager.h"

#include <new>

#include "NapStream.h"
#include "NapWire.h"

VQCNapManager::VQCNapManager()
    : mNapHacker(new (std::nothrow) VQCNapHacker()),
      mMessageHandlers("message handler"),
      mResponseHelpers("response helper"),
      mNapUtil(new (std::nothrow) VQCNapUtil()) {}

VQCNapManager::~VQCNapManager() {}

unsigned int VQCNapManager::getVersion(VQCNapInStream& arStream) const {
  VQSNapEnvelope lEnvelope;
  arStream.reset();
  NapReadEnvelope(arStream, lEnvelope);
  arStream.reset();
  return lEnvelope.mMessageVersion;
}
