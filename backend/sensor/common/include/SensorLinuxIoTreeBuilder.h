// VQCSensorLinuxIoTreeBuilder: the tree builder of a Linux host. Its
// multipath handler is PowerPath's, and a mapping entry's OS device name up
// to its first ";" is the device id; SCSI generic devices (/sg) are not
// supported.
#ifndef VQ_SENSOR_SENSORLINUXIOTREEBUILDER_H
#define VQ_SENSOR_SENSORLINUXIOTREEBUILDER_H

#include "SensorUnixIoTreeBuilder.h"

class VQCSensorLinuxIoTreeBuilder : public VQCSensorUnixIoTreeBuilder {
 public:
  // The parts' multipath handler, or a new PowerPath handler when it has none.
  VQCSensorLinuxIoTreeBuilder(VQCSensorTopologyHost* apSystem, VQCPointer<VQCSensorDataController> const& acrController,
                              VQCPointer<VQCSensorIoTree> const& acrTree,
                              VQCPointer<VQCSensorIoTreeDelta> const& acrDelta,
                              VQSSensorDiscoveryParts const& acrParts);
  ~VQCSensorLinuxIoTreeBuilder() override {}

  // Public for tests: the device id of an OS device name; VQCNotSupportedEx
  // "The /sg? device is not supported" (12) for a SCSI generic device.
  void __processDeviceId(char const* acpOsDeviceName, VQCString& arDeviceId) override;
};

#endif
