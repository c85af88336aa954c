// VQCSensorFcNodeDescriptor: an FC node (adapter port, initiator or target)
// identified by its node and port world wide names. The identity text is the
// node name's text, ".", the port name's text; it holds nothing else, so an
// adapter and an initiator of one port have equal texts. Encoded as the two
// names, 26 bytes in 2 elements, in every captured-data version.
#ifndef VQ_SENSOR_SENSORFCNODEDESCRIPTOR_H
#define VQ_SENSOR_SENSORFCNODEDESCRIPTOR_H

#include "Pointer.h"
#include "SensorIoNodeDescriptor.h"
#include "SensorWorldWideName.h"

class VQCSensorFcNodeDescriptor : public VQCSensorIoNodeDescriptor {
 public:
  static constexpr std::uint32_t sgcEncodedSize = 2 * VQCSensorWorldWideName::sgcEncodedSize;

  ~VQCSensorFcNodeDescriptor() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream&) override { return sgcEncodedSize; }
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream&) override { return 2; }
  VQCString const& getStringForm() const override { return mStringForm; }

  VQCPointer<VQCSensorWorldWideName> const& getNodeName() const { return mNodeName; }
  VQCPointer<VQCSensorWorldWideName> const& getPortName() const { return mPortName; }

 protected:
  // The two names from their 8 bytes each; the concrete descriptor calls
  // __makestr as the last step of its constructor.
  VQCSensorFcNodeDescriptor(unsigned char const* acpNodeName, unsigned char const* acpPortName);
  virtual void __makestr();

 private:
  VQCPointer<VQCSensorWorldWideName> mNodeName;
  VQCPointer<VQCSensorWorldWideName> mPortName;
  VQCString mStringForm;
};

#endif
