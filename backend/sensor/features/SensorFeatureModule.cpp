// The feature-module base: the enable flag and the one registration of a
// module for all its request types.
#include "SensorFeatureModule.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "NapStream.h"
#include "SensorSystem.h"

namespace {
char const* const cFile = "backend/sensor/features/SensorFeatureModule";
}

VQCSensorFeatureModule::VQCSensorFeatureModule(VQCSensorSystem* apSystem, bool acEnabled)
    : mEnableFlag(acEnabled), mpSystem(apSystem), mState(cCreated) {}

void VQCSensorFeatureModule::enable() {
  VQ_TRACE("enable", cFile, "Entered");
  if (mEnableFlag) {
    VQ_TRACE("enable", cFile, "feature module already enabled");
    throw VQCRepeatEx("Repeat Operation", VQEC_Repeat);
  }
  mEnableFlag = true;
  VQ_TRACE("enable", cFile, "Left");
}

void VQCSensorFeatureModule::disable() {
  VQ_TRACE("disable", cFile, "Entered");
  if (!mEnableFlag) {
    VQ_TRACE("disable", cFile, "feature module already disabled");
    throw VQCRepeatEx("Repeat Operation", VQEC_Repeat);
  }
  mEnableFlag = false;
  VQ_TRACE("disable", cFile, "Left");
}

void VQCSensorFeatureModule::registerFeatureModule(VQCVector<unsigned int>& arRequestTypes) {
  VQ_TRACE("registerFeatureModule", cFile, "Entered");
  VQ_ASSERT(0 != this->mpSystem, "0 != this->mpSystem", "registerFeatureModule", cFile);
  VQCPointer<VQCSensorFeatureModuleRegistry> const& lrRegistry = mpSystem->getFeatureModuleRegistry();
  for (unsigned int i = 0; i < arRequestTypes.numberOfElements(); ++i) {
    if (lrRegistry->has(arRequestTypes[i])) {
      VQ_LOG(VQLL_Error, "-E-", "registerFeatureModule", cFile,
             "The feature module for the message type %uis already set", arRequestTypes[i]);
      throw VQCRepeatEx("Repeat Operation", VQEC_Repeat);
    }
  }
  VQCPointer<VQCSensorFeatureModule> lSelf(this, VQPST_Individual, VQPAT_New);
  for (unsigned int i = 0; i < arRequestTypes.numberOfElements(); ++i) lrRegistry->add(arRequestTypes[i], lSelf);
  VQ_TRACE("registerFeatureModule", cFile, "Left");
}

void VQCSensorFeatureModule::addResponse(VQCPointer<VQCNapResponseMessage> const& acrResponse,
                                         VQSFeatureModuleResult& arResult) {
  VQCNapOutStream lStream(1024);
  acrResponse->encode(lStream);
  arResult.mHasResponse = 1;
  arResult.mResponseTarget = VQSFeatureModuleResult::cResponseQueueTarget;
  arResult.mResponseBuffers.push_back(lStream.getBuffer());
}
