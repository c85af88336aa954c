// VQCSensorFeatureModuleRegistry: request type to the feature module that
// serves it. Filled at start-up before the worker and the command handler
// run, read only afterwards.
#ifndef VQ_SENSOR_SENSORFEATUREMODULEREGISTRY_H
#define VQ_SENSOR_SENSORFEATUREMODULEREGISTRY_H

#include "Pointer.h"
#include "SensorFeatureModule.h"
#include "VQMap.h"

class VQCSensorFeatureModuleRegistry {
 public:
  VQCSensorFeatureModuleRegistry();
  ~VQCSensorFeatureModuleRegistry();

  // VQCExistsEx "Exists" (10) when the type is taken.
  void add(unsigned int acType, VQCPointer<VQCSensorFeatureModule> const& acrModule);
  // VQCNotFoundEx "Not Found" (8) when no module serves the type.
  void get(unsigned int acType, VQCPointer<VQCSensorFeatureModule>& arModule) const;
  bool has(unsigned int acType) const;

 private:
  VQCMap<unsigned int, VQCPointer<VQCSensorFeatureModule> > mModules;
};

#endif
