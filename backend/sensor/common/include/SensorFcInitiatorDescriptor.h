// VQCSensorFcInitiatorDescriptor: an FC initiator port, node type 2.
#ifndef VQ_SENSOR_SENSORFCINITIATORDESCRIPTOR_H
#define VQ_SENSOR_SENSORFCINITIATORDESCRIPTOR_H

#include "SensorFcNodeDescriptor.h"

// Supplies the node type; names, text and encoding all come from the base.
class VQCSensorFcInitiatorDescriptor : public VQCSensorFcNodeDescriptor {
 public:
  VQCSensorFcInitiatorDescriptor(unsigned char const* acpNodeName, unsigned char const* acpPortName)
      : VQCSensorFcNodeDescriptor(acpNodeName, acpPortName) {
    // Called here because a virtual call made in the base constructor would not reach a derived
    // override.
    __makestr();
  }
  ~VQCSensorFcInitiatorDescriptor() override {}

  std::uint32_t getNodeType() const override { return VQSNT_FcInitiator; }
};

#endif
