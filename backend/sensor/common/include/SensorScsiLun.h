// VQCSensorScsiLun: a SCSI LUN, node type 4, shared by every path that leads
// to it. It keeps the LUN's latency records, is written on the captured-data
// stream (0x6c) as its descriptor, and holds the set of its current paths.
#ifndef VQ_SENSOR_SENSORSCSILUN_H
#define VQ_SENSOR_SENSORSCSILUN_H

#include "SensorIoNode.h"
#include "SensorScsiLunDescriptor.h"
#include "VQMap.h"

class VQCSensorIoPath;

class VQCSensorScsiLun : public VQCSensorIoNode {
 public:
  typedef VQCMap<VQCString, VQCPointer<VQCSensorIoPath> > PathMap;

  VQCSensorScsiLun(VQCPointer<VQCSensorDataController> const& acrController, std::uint64_t aFcpLun,
                   VQCString const& acrLunId);
  VQCSensorScsiLun(VQCPointer<VQCSensorDataController> const& acrController,
                   VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor);
  ~VQCSensorScsiLun() override;

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override {
    return mDescriptor->encodeSize(arStream);
  }
  void encode(VQCSensorCapturedDataStream& arStream) override { mDescriptor->encode(arStream); }
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override {
    return mDescriptor->numEncodedElements(arStream);
  }

  virtual VQCString const& getLunId() const;
  virtual std::uint64_t getFcpLun() const;

  // Attaching a path already attached logs and replaces it; removing one that
  // is not attached logs and changes nothing. Neither throws.
  void addIoPath(VQCPointer<VQCSensorIoPath> const& acrPath);
  void removeIoPath(VQCString const& acrStringForm);
  bool hasIoPath(VQCString const& acrStringForm) const { return mPaths.hasKey(acrStringForm); }
  PathMap const& getIoPaths() const { return mPaths; }

  VQCString const& getPseudoDevName() const;
  bool hasPseudoDevName() const;
  void setPseudoDevName(VQCString const& acrName);

 private:
  VQCSensorScsiLunDescriptor& __descriptor() const;
  void __addDataset();

  PathMap mPaths;
  std::uint8_t mFlag;
};

#endif
