// VQCSensorFcAdapterDescriptor: an FC adapter (one port of an HBA), node type 1.
#ifndef VQ_SENSOR_SENSORFCADAPTERDESCRIPTOR_H
#define VQ_SENSOR_SENSORFCADAPTERDESCRIPTOR_H

#include "SensorFcNodeDescriptor.h"

// Joins a board id to the two world wide names held by the base, whose identity text is built
// once, during construction.
class VQCSensorFcAdapterDescriptor : public VQCSensorFcNodeDescriptor {
 public:
  VQCSensorFcAdapterDescriptor(unsigned char const* acpNodeName, unsigned char const* acpPortName,
                               std::uint32_t aBoardId)
      : VQCSensorFcNodeDescriptor(acpNodeName, acpPortName), mBoardId(aBoardId) {
    __makestr();
  }
  ~VQCSensorFcAdapterDescriptor() override {}

  std::uint32_t getNodeType() const override { return VQSNT_FcAdapter; }
  std::uint32_t getBoardId() const { return mBoardId; }

 private:
  // Enters neither the identity text nor the encoding, so descriptors that differ only here have
  // equal texts.
  std::uint32_t mBoardId;
};

#endif
