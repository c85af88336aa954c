// VQCSensorIoPath: one way from the host to a LUN (initiator, target, LUN). A
// data context with the path's latency records (0x5c), identified and encoded
// by its path descriptor. It points back to its LUN without owning it: the
// LUN's path set holds the path.
#ifndef VQ_SENSOR_SENSORIOPATH_H
#define VQ_SENSOR_SENSORIOPATH_H

#include "Pointer.h"
#include "SensorCapturedDataStream.h"
#include "SensorIoDataContext.h"
#include "SensorIoPathDescriptor.h"
#include "SensorPrintable.h"
#include "SensorStringable.h"

class VQCSensorScsiLun;

class VQCSensorIoPath : public VQCSensorIoDataContext, public VQCSensorStringable, public VQCSensorPrintable {
 public:
  VQCSensorIoPath(VQCPointer<VQCSensorDataController> const& acrController,
                  VQCPointer<VQCSensorIoNodeDescriptor> const& acrAdapter,
                  VQCPointer<VQCSensorIoNodeDescriptor> const& acrInitiator,
                  VQCPointer<VQCSensorIoNodeDescriptor> const& acrTarget,
                  VQCPointer<VQCSensorIoNodeDescriptor> const& acrScsiLun, std::uint32_t aScsiBusNumber,
                  std::uint32_t aScsiTargetNumber, std::uint32_t aLunNumber);
  VQCSensorIoPath(VQCPointer<VQCSensorDataController> const& acrController,
                  VQCPointer<VQCSensorIoPathDescriptor> const& acrDescriptor);
  ~VQCSensorIoPath() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override { return mPathDesc->encodeSize(arStream); }
  void encode(VQCSensorCapturedDataStream& arStream) override { mPathDesc->encode(arStream); }
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override {
    return mPathDesc->numEncodedElements(arStream);
  }

  virtual VQCPointer<VQCSensorIoPathDescriptor>& getPathDescriptor() { return mPathDesc; }
  virtual VQCPointer<VQCSensorIoPathDescriptor> const& getPathDescriptor() const { return mPathDesc; }
  VQCString const& getStringForm() const override;

  void setScsiLun(VQCSensorScsiLun* apScsiLun);
  VQCSensorScsiLun* getScsiLun() const { return mScsiLun; }

  VQCString const& getLunDisplayName() const { return mPathDesc->getLunDisplayName(); }
  void setLunDisplayName(VQCString const& acrName) { mPathDesc->setLunDisplayName(acrName); }

 private:
  void __addDataset();

  VQCPointer<VQCSensorIoPathDescriptor> mPathDesc;
  VQCSensorScsiLun* mScsiLun;
};

#endif
