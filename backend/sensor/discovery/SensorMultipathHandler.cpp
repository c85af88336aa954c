// Pseudo-device lookups of the multipath handler.
#include "SensorMultipathHandler.h"

#include "Exceptions.h"
#include "Log.h"

namespace {
// Finds a pseudo device by exact LUN id and returns a reference to the stored value, not a copy.
// An unknown id throws VQCNotFoundEx, which callers must handle.
char const* const cFile = "backend/sensor/SensorMultipathHandler";
}

VQCString& VQCSensorMultipathHandler::getPseudoDevice(VQCString const& aUlid) {
  VQ_TRACE("getPseudoDevice", cFile, "Entered");
  VQCMap<VQCString, VQCString>::iterator lPosition = mPseudoDevices.find(aUlid);
  if (lPosition != mPseudoDevices.end()) return lPosition->second;
  VQ_TRACE("getPseudoDevice", cFile, "Left");
  throw VQCNotFoundEx("Element not found", VQEC_NotFound);
}
