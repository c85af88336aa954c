/*
 * Hands out numeric ids under a mutex, reusing returned ones before asking the installed creator
 * for a new one.
 */
#include "NumericIdManager.h"

#include "Exceptions.h"

VQCNumericIdManager::VQCNumericIdManager() : mCreator(), mReturned(), mMutex() {}

VQCNumericIdManager::~VQCNumericIdManager() {}

unsigned int VQCNumericIdManager::generate() {
  VQCMutexGuard lGuard(mMutex);
  unsigned int lId;
  // Returned ids go out oldest first: after giveBack(7) and giveBack(3), generate yields 7, then
  // 3.
  if (!mReturned.isEmpty()) {
    lId = mReturned.front();
    mReturned.pop_front();
  } else {
    if (!(mCreator != 0)) throw VQCNotFoundEx("No numeric id creator installed", VQEC_NotFound);
    lId = mCreator->generateId();
  }
  lGuard.unlock();
  return lId;
}

void VQCNumericIdManager::giveBack(unsigned int acId) {
  VQCMutexGuard lGuard(mMutex);
  mReturned.push_back(acId);
  lGuard.unlock();
}
