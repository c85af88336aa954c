// VQCSensorFcTargetDescriptor: an FC target port, node type 3. The SCSI bus and
// target numbers and the FC address are kept but are not part of the identity.
#ifndef VQ_SENSOR_SENSORFCTARGETDESCRIPTOR_H
#define VQ_SENSOR_SENSORFCTARGETDESCRIPTOR_H

#include "SensorFcNodeDescriptor.h"

class VQCSensorFcTargetDescriptor : public VQCSensorFcNodeDescriptor {
 public:
  VQCSensorFcTargetDescriptor(unsigned char const* acpNodeName, unsigned char const* acpPortName,
                              std::uint32_t aScsiBusNumber, std::uint32_t aScsiTargetNumber, std::uint32_t aFcAddress)
      : VQCSensorFcNodeDescriptor(acpNodeName, acpPortName),
        mScsiBusNumber(aScsiBusNumber),
        mScsiTargetNumber(aScsiTargetNumber),
        mFcAddress(aFcAddress) {
    __makestr();
  }
  ~VQCSensorFcTargetDescriptor() override {}

  std::uint32_t getNodeType() const override { return VQSNT_FcTarget; }
  std::uint32_t getScsiBusNumber() const { return mScsiBusNumber; }
  std::uint32_t getScsiTargetNumber() const { return mScsiTargetNumber; }
  std::uint32_t getFcAddress() const { return mFcAddress; }

 private:
  std::uint32_t mScsiBusNumber;
  std::uint32_t mScsiTargetNumber;
  std::uint32_t mFcAddress;
};

#endif
