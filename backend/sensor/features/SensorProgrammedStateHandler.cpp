// Which features the Collector has programmed.
#include "SensorProgrammedStateHandler.h"

#include "Log.h"

namespace {
// Keeps one atomic flag for scope and one for latency, so that threads can set and read them
// without a lock; both public methods reach their flag through __flag().
char const* const cFile = "backend/sensor/features/SensorProgrammedStateHandler";
}

std::atomic<bool>& VQCSensorProgrammedStateHandler::__flag(unsigned char acFeature) {
  if (acFeature == cScopeFeature) return mScopeProgrammed;
  VQ_ASSERT(acFeature == cLatencyFeature, "false", "isProgrammed", cFile);
  return mLatencyProgrammed;
}

void VQCSensorProgrammedStateHandler::setAsProgrammed(unsigned char acFeature) {
  VQ_TRACE("setAsProgrammed", cFile, "Entered");
  __flag(acFeature).store(true);
  VQ_TRACE("setAsProgrammed", cFile, "Left");
}

bool VQCSensorProgrammedStateHandler::isProgrammed(unsigned char acFeature) const {
  VQ_TRACE("isProgrammed", cFile, "Entered");
  // __flag() is not const because the setter writes through its result; the cast is harmless here,
  // as the flag is only loaded.
  bool const lProgrammed = const_cast<VQCSensorProgrammedStateHandler*>(this)->__flag(acFeature).load();
  VQ_TRACE("isProgrammed", cFile, "Left");
  return lProgrammed;
}
