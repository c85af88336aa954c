// The tree-user registry and its three walks.
#include "SensorTreeUserRegistry.h"

#include "SensorIoTree.h"
#include "SensorIoTreeDelta.h"

// Hands each tree event to the users one after another in list order; an exception from one user
// ends the walk before the later ones are reached.
void VQCSensorTreeUserRegistry::handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) {
  for (UserList::iterator lIt = mUsers.begin(); lIt != mUsers.end(); ++lIt) (*lIt)->handleInitial(acrTree);
}

void VQCSensorTreeUserRegistry::handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) {
  for (UserList::iterator lIt = mUsers.begin(); lIt != mUsers.end(); ++lIt) (*lIt)->handleDelta(acrDelta);
}

bool VQCSensorTreeUserRegistry::commitDelta(VQCSensorIoTree& arTree) {
  // Without the lock no user is called, and false tells the caller so.
  if (!arTree.tryLock()) return false;
  try {
    for (UserList::iterator lIt = mUsers.begin(); lIt != mUsers.end(); ++lIt) (*lIt)->commitDelta();
  } catch (...) {
    // The lock must not outlive a throwing user.
    arTree.unlock();
    throw;
  }
  arTree.unlock();
  return true;
}
