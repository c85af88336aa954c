// VQCSensorFcAdapter: an FC adapter (one port of an HBA), node type 1. It keeps
// no data and encodes nothing.
#ifndef VQ_SENSOR_SENSORFCADAPTER_H
#define VQ_SENSOR_SENSORFCADAPTER_H

#include "SensorFcAdapterDescriptor.h"
#include "SensorIoNode.h"

class VQCSensorFcAdapter : public VQCSensorIoNode {
 public:
  VQCSensorFcAdapter(VQCPointer<VQCSensorDataController> const& acrController, unsigned char const* acpNodeName,
                     unsigned char const* acpPortName, std::uint32_t aBoardId);
  VQCSensorFcAdapter(VQCPointer<VQCSensorDataController> const& acrController,
                     VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor)
      : VQCSensorIoNode(acrController, VQCSST_None, acrDescriptor) {}
  ~VQCSensorFcAdapter() override {}

  virtual std::uint32_t getBoardId() const;
  virtual VQCPointer<VQCSensorWorldWideName> const& getPortName() const;
  virtual VQCPointer<VQCSensorWorldWideName> const& getNodeName() const;
};

#endif
