// Registrations of an initiator.
#include "ScopeAgentInitiator.h"

#include "Log.h"

namespace {
char const* const cFile = "backend/scopeagent/ScopeAgentInitiator";
}

// Stores the library handle under the event's keyform, so that unregisterEvents can later hand it
// back. A keyform already present is logged, but the new handle is still set.
void VQCScopeAgentInitiator::addRegEvent(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aHandle) {
  std::uint16_t const lKeyform = acrEvent->getKeyform();
  if (mRegEvents.hasKey(lKeyform)) {
    VQ_LOG(VQLL_Error, "-E-", "addRegEvent", cFile, "addRegEvent FAILED due duplicated keyform %d has been detected",
           lKeyform);
  }
  mRegEvents.set(lKeyform, aHandle);
}
