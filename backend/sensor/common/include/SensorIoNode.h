// VQCSensorIoNode: an element of the discovered topology that is not a path
// (FC adapter, initiator, target, SCSI LUN, or the host). Every node is a
// data context, so measurements are kept per node, and owns the descriptor
// that gives its node type, identity text and captured-data encoding.
#ifndef VQ_SENSOR_SENSORIONODE_H
#define VQ_SENSOR_SENSORIONODE_H

#include "Pointer.h"
#include "SensorCapturedDataStream.h"
#include "SensorIoDataContext.h"
#include "SensorIoNodeDescriptor.h"
#include "SensorPrintable.h"
#include "SensorStringable.h"

class VQCSensorIoNode : public VQCSensorIoDataContext, public VQCSensorStringable, public VQCSensorPrintable {
 public:
  ~VQCSensorIoNode() override {}

  // A node encodes nothing unless its class says otherwise.
  std::uint32_t encodeSize(VQCSensorCapturedDataStream&) override { return 0; }
  void encode(VQCSensorCapturedDataStream&) override {}
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream&) override { return 0; }

  virtual VQCPointer<VQCSensorIoNodeDescriptor>& getDescriptor() { return mDescriptor; }
  virtual VQCPointer<VQCSensorIoNodeDescriptor> const& getDescriptor() const { return mDescriptor; }
  // Both assert that the node has its descriptor.
  virtual std::uint32_t getNodeType() const;
  VQCString const& getStringForm() const override;

 protected:
  VQCSensorIoNode(VQCPointer<VQCSensorDataController> const& acrController, std::uint8_t aSequenceType)
      : VQCSensorIoDataContext(acrController, aSequenceType) {}
  VQCSensorIoNode(VQCPointer<VQCSensorDataController> const& acrController, std::uint8_t aSequenceType,
                  VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor)
      : VQCSensorIoDataContext(acrController, aSequenceType), mDescriptor(acrDescriptor) {}

  VQCPointer<VQCSensorIoNodeDescriptor> mDescriptor;
};

#endif
