// VQCSensorFcTarget: an FC target port, node type 3. It keeps no data and
// encodes nothing; the scope-agent interface registers its FC address.
#ifndef VQ_SENSOR_SENSORFCTARGET_H
#define VQ_SENSOR_SENSORFCTARGET_H

#include "SensorFcTargetDescriptor.h"
#include "SensorIoNode.h"

class VQCSensorFcTarget : public VQCSensorIoNode {
 public:
  VQCSensorFcTarget(VQCPointer<VQCSensorDataController> const& acrController, unsigned char const* acpNodeName,
                    unsigned char const* acpPortName, std::uint32_t aScsiBusNumber, std::uint32_t aScsiTargetNumber,
                    std::uint32_t aFcAddress);
  VQCSensorFcTarget(VQCPointer<VQCSensorDataController> const& acrController,
                    VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor)
      : VQCSensorIoNode(acrController, VQCSST_None, acrDescriptor) {}
  ~VQCSensorFcTarget() override {}

  VQCPointer<VQCSensorWorldWideName> const& getNodeName() const;
  VQCPointer<VQCSensorWorldWideName> const& getPortName() const;
  std::uint32_t getFcAddress() const;
};

#endif
