// Which features the Collector has programmed.
#include "SensorProgrammedStateHandler.h"

#include "Log.h"

namespace {
char const* const cFile = "backend/sensor/features/SensorProgrammedStateHandler";
}

std::atomic<bool>& VQCSensorProgrammedStateHandler::__flag(unsigned char acFeature) {
  if (acFeature == cScopeFeature) return mScopeProgrammed;
  VQ_ASSERT(acFeature == cLatencyFeature, "false", "isProgrammed", cFile);
  return mLatencyProgrammed;
}

void VQCSensorProgrammedStateHandler::setAsProgrammed(unsigned char acFeature) { __flag(acFeature).store(true); }

bool VQCSensorProgrammedStateHandler::isProgrammed(unsigned char acFeature) const {
  return const_cast<VQCSensorProgrammedStateHandler*>(this)->__flag(acFeature).load();
}
