// VQCSensorHost: the host itself as a node; it has no descriptor, and no
// component of the sensor creates one.
#ifndef VQ_SENSOR_SENSORHOST_H
#define VQ_SENSOR_SENSORHOST_H

#include "SensorIoNode.h"

class VQCSensorHost : public VQCSensorIoNode {
 public:
  explicit VQCSensorHost(VQCPointer<VQCSensorDataController> const& acrController)
      : VQCSensorIoNode(acrController, VQCSST_None) {}
  ~VQCSensorHost() override {}
};

#endif
