// VQCSensorFcInitiator: an FC initiator port of an adapter, node type 2. It
// keeps the scope records of its port and is written on the captured-data
// stream (0x7c) as its adapter's descriptor, then its own.
#ifndef VQ_SENSOR_SENSORFCINITIATOR_H
#define VQ_SENSOR_SENSORFCINITIATOR_H

#include "SensorFcInitiatorDescriptor.h"
#include "SensorIoNode.h"

class VQCSensorFcInitiator : public VQCSensorIoNode {
 public:
  VQCSensorFcInitiator(VQCPointer<VQCSensorDataController> const& acrController, unsigned char const* acpNodeName,
                       unsigned char const* acpPortName, std::uint8_t aFlag1, std::uint8_t aFlag2);
  VQCSensorFcInitiator(VQCPointer<VQCSensorDataController> const& acrController,
                       VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor, std::uint8_t aFlag1,
                       std::uint8_t aFlag2);
  ~VQCSensorFcInitiator() override {}

  // The adapter's descriptor and the own one. The adapter must be set (the
  // tree sets it at registration).
  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override;
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override;

  virtual std::uint8_t getFlag1() const { return mFlag1; }
  virtual std::uint8_t getFlag2() const { return mFlag2; }
  virtual VQCPointer<VQCSensorWorldWideName> const& getPortName() const;
  virtual VQCPointer<VQCSensorWorldWideName> const& getNodeName() const;
  virtual VQCPointer<VQCSensorIoNode>& getAdapter() { return mAdapter; }
  virtual VQCPointer<VQCSensorIoNode> const& getAdapter() const { return mAdapter; }
  virtual void setAdapter(VQCPointer<VQCSensorIoNode> const& acrAdapter) { mAdapter = acrAdapter; }

 private:
  void __addDataset();

  VQCPointer<VQCSensorIoNode> mAdapter;
  std::uint8_t mFlag1;
  std::uint8_t mFlag2;
};

#endif
