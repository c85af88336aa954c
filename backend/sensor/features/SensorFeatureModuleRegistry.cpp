// The feature-module registry: request type to module.
#include "SensorFeatureModuleRegistry.h"

#include "Exceptions.h"
#include "Log.h"

namespace {
// Maps each request type to one feature module and refuses a second module for a type that is
// taken, so the first one stays. has answers without throwing, which lets a caller test a type
// before add, while get throws when the type is unknown.
char const* const cFile = "backend/sensor/features/SensorFeatureModuleRegistry";
}

VQCSensorFeatureModuleRegistry::VQCSensorFeatureModuleRegistry() : mModules() {}

VQCSensorFeatureModuleRegistry::~VQCSensorFeatureModuleRegistry() {
  VQ_TRACE("~VQCSensorFeatureModuleRegistry", cFile, "Entered");
  VQ_TRACE("~VQCSensorFeatureModuleRegistry", cFile, "Destroying the Sensor Feature Module Registry");
  // Cleared by hand so that the entries are released before the closing trace, not after it when
  // the member itself is destroyed.
  mModules.clear();
  VQ_TRACE("~VQCSensorFeatureModuleRegistry", cFile, "Left");
}

void VQCSensorFeatureModuleRegistry::add(unsigned int acType, VQCPointer<VQCSensorFeatureModule> const& acrModule) {
  VQ_TRACE("add", cFile, "Entered");
  if (mModules.hasKey(acType)) {
    VQ_TRACE("add", cFile, "An entry with that message type already registered!!");
    throw VQCExistsEx("Exists", VQEC_Exists);
  }
  mModules.insert(acType, acrModule);
  VQ_TRACE("add", cFile, "Left");
}

void VQCSensorFeatureModuleRegistry::get(unsigned int acType, VQCPointer<VQCSensorFeatureModule>& arModule) const {
  VQ_TRACE("get", cFile, "Entered");
  if (!mModules.hasKey(acType)) {
    VQ_TRACE("get", cFile, "No valid entry found for the messagetype");
    throw VQCNotFoundEx("Not Found", VQEC_NotFound);
  }
  // Assigned only when the type is known: on a miss the caller's pointer keeps its old value.
  arModule = mModules.get(acType);
  VQ_TRACE("get", cFile, "Left");
}

bool VQCSensorFeatureModuleRegistry::has(unsigned int acType) const {
  VQ_TRACE("has", cFile, "Entered");
  bool const lFound = mModules.hasKey(acType);
  if (lFound) VQ_TRACE("has", cFile, "Found the entry for the required message type");
  VQ_TRACE("has", cFile, "Left");
  return lFound;
}
