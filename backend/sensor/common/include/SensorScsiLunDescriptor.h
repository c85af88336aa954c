// VQCSensorScsiLunDescriptor: a SCSI LUN, node type 4, identified by its unique
// LUN id (never empty). On the captured-data stream: the id as a string (the
// former id, ":::" and the id when the LUN id changed); in captured-data
// version 2 with multipath mode also the pseudo device as a second string.
#ifndef VQ_SENSOR_SENSORSCSILUNDESCRIPTOR_H
#define VQ_SENSOR_SENSORSCSILUNDESCRIPTOR_H

#include "SensorIoNodeDescriptor.h"

class VQCSensorScsiLunDescriptor : public VQCSensorIoNodeDescriptor {
 public:
  VQCSensorScsiLunDescriptor(std::uint64_t aFcpLun, VQCString const& acrLunId);
  ~VQCSensorScsiLunDescriptor() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override;
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t getNodeType() const override { return VQSNT_ScsiLun; }
  VQCString const& getStringForm() const override { return mStringForm; }

  virtual std::uint64_t getFcpLun() const { return mFcpLun; }
  virtual VQCString const& getLunId() const { return mLunId; }
  virtual VQCString const& getPseudoDevName() const { return mPseudoDevName; }
  virtual void setPseudoDevName(VQCString const& acrName) { mPseudoDevName = acrName; }
  virtual bool hasPseudoDevName() const { return !mPseudoDevName.isEmpty(); }

 private:
  void __makestr();
  // The identity text written on the stream.
  VQCString __encodedId(VQCSensorCapturedDataStream& arStream) const;
  // Whether the pseudo device is written: version 2 with multipath mode.
  static bool __writesPseudoDev(VQCSensorCapturedDataStream& arStream);

  std::uint64_t mFcpLun;
  VQCString mLunId;
  VQCString mPseudoDevName;
  VQCString mStringForm;
};

#endif
