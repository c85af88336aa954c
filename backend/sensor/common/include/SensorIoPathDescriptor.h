// VQCSensorIoPathDescriptor: one path to a LUN, identified by the initiator,
// target and LUN it runs through: identity text initiator "|" target "|" LUN.
// The adapter, the bus, target and LUN numbers and the LUN display name are
// kept but are not part of the identity. On the captured-data stream: the
// adapter, initiator, target and LUN descriptors, and in captured-data version
// 2 without multipath mode the LUN display name as a string (size, count and
// bytes follow that one rule).
#ifndef VQ_SENSOR_SENSORIOPATHDESCRIPTOR_H
#define VQ_SENSOR_SENSORIOPATHDESCRIPTOR_H

#include <cstdint>

#include "Pointer.h"
#include "SensorIoNodeDescriptor.h"

class VQCSensorIoPathDescriptor : public VQCSensorNapElement, public VQCSensorStringable, public VQCSensorPrintable {
 public:
  VQCSensorIoPathDescriptor(VQCPointer<VQCSensorIoNodeDescriptor> const& acrAdapter,
                            VQCPointer<VQCSensorIoNodeDescriptor> const& acrInitiator,
                            VQCPointer<VQCSensorIoNodeDescriptor> const& acrTarget,
                            VQCPointer<VQCSensorIoNodeDescriptor> const& acrScsiLun, std::uint32_t aScsiBusNumber,
                            std::uint32_t aScsiTargetNumber, std::uint32_t aLunNumber);
  ~VQCSensorIoPathDescriptor() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override;
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override;
  VQCString const& getStringForm() const override;

  VQCString const& getLunDisplayName() const { return mLunDisplayName; }
  void setLunDisplayName(VQCString const& acrName) { mLunDisplayName = acrName; }

  VQCPointer<VQCSensorIoNodeDescriptor> const& getAdapterDescriptor() const { return mAdapter; }
  VQCPointer<VQCSensorIoNodeDescriptor> const& getInitiatorDescriptor() const { return mInitiator; }
  VQCPointer<VQCSensorIoNodeDescriptor> const& getTargetDescriptor() const { return mTarget; }
  VQCPointer<VQCSensorIoNodeDescriptor> const& getScsiLunDescriptor() const { return mScsiLun; }
  std::uint32_t getScsiBusNumber() const { return mScsiBusNumber; }
  std::uint32_t getScsiTargetNumber() const { return mScsiTargetNumber; }
  std::uint32_t getLunNumber() const { return mLunNumber; }

  // Whether a stream carries the LUN display name: captured-data version 2
  // with multipath mode off.
  static bool writesLunDisplayName(VQCSensorCapturedDataStream& arStream);

 private:
  void __makestr();

  VQCPointer<VQCSensorIoNodeDescriptor> mAdapter;
  VQCPointer<VQCSensorIoNodeDescriptor> mInitiator;
  VQCPointer<VQCSensorIoNodeDescriptor> mTarget;
  VQCPointer<VQCSensorIoNodeDescriptor> mScsiLun;
  VQCString mLunDisplayName;
  VQCString mStringForm;
  std::uint32_t mScsiBusNumber;
  std::uint32_t mScsiTargetNumber;
  std::uint32_t mLunNumber;
};

#endif
