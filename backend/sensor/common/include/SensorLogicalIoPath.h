// VQCSensorLogicalIoPath: an I/O path with the OS device name (logical id)
// under which the host knows it; an empty name means the path is unnamed.
// Every path of the tree is one.
#ifndef VQ_SENSOR_SENSORLOGICALIOPATH_H
#define VQ_SENSOR_SENSORLOGICALIOPATH_H

#include "SensorIoPath.h"

class VQCSensorLogicalIoPath : public VQCSensorIoPath {
 public:
  VQCSensorLogicalIoPath(VQCPointer<VQCSensorDataController> const& acrController,
                         VQCPointer<VQCSensorIoPathDescriptor> const& acrDescriptor, VQCString const& acrDeviceName)
      : VQCSensorIoPath(acrController, acrDescriptor), mDeviceName(acrDeviceName) {}
  ~VQCSensorLogicalIoPath() override {}

  virtual bool isUnnamed() const { return mDeviceName.isEmpty(); }
  // Asserts that the path is named: callers test isUnnamed() first.
  virtual VQCString const& getDeviceName() const;
  virtual void setDeviceName(VQCString const& acrName) { mDeviceName = acrName; }

 private:
  VQCString mDeviceName;
};

#endif
