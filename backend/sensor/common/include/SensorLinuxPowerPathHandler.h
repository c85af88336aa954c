// VQCSensorLinuxPowerPathHandler: the multipath handler for EMC PowerPath on
// Linux. It runs the driver's tools through a command executor and loads the
// map from the "Pseudo"/"Logical" line pairs of the device listing.
#ifndef QUV_SENSOR_SENSORLINUXPOWERPATHHANDLER_H
#define QUV_SENSOR_SENSORLINUXPOWERPATHHANDLER_H

#include "OsExecute.h"
#include "Pointer.h"
#include "SensorMultipathHandler.h"
#include "VQList.h"

class VQCSensorLinuxPowerPathHandler : public VQCSensorMultipathHandler {
 public:
  // Runs the tools through the shell.
  VQCSensorLinuxPowerPathHandler();
  // Runs them through the given executor.
  explicit VQCSensorLinuxPowerPathHandler(VQCPointer<VQCCommandExecutor> const& acrExecutor);

  void sense(VQCSensorSystem* apSystem) override;

 private:
  // True when the installed driver is version 5.5 or later.
  bool __ParsePowerPathVersion(VQCList<VQCString>& arLines);
  // Loads the map from the listing's line pairs; the list is consumed.
  void __parse(VQCList<VQCString>& arLines);

  VQCPointer<VQCCommandExecutor> mExecutor;
};

#endif
