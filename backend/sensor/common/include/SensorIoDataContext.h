// VQCSensorIoDataContext: the measurement side of an I/O node or path: one
// dataset per feature type, the data controller every record passes through,
// whether the object has been offered to a captured-data stream, and its
// structure tag there (0x7c FC initiator, 0x6c SCSI LUN, 0x5c I/O path). The
// descriptor encoding is the node's or path's own.
#ifndef VQ_SENSOR_SENSORIODATACONTEXT_H
#define VQ_SENSOR_SENSORIODATACONTEXT_H

#include <cstdint>

#include "Pointer.h"
#include "SensorDataController.h"
#include "SensorDataset.h"
#include "SensorNapElement.h"
#include "VQMap.h"

class VQCSensorIoDataContext : public VQCSensorNapElement {
 public:
  typedef VQCMap<std::uint8_t, VQCPointer<VQCSensorDataset> > DatasetMap;

  VQCSensorIoDataContext(VQCPointer<VQCSensorDataController> const& acrController, std::uint8_t aSequenceType)
      : mDataController(acrController), mRecorded(false), mSequenceType(aSequenceType) {}
  ~VQCSensorIoDataContext() override {}

  virtual bool isRecorded() const { return mRecorded; }
  virtual void setRecorded() { mRecorded = true; }
  virtual std::uint8_t getSequenceType() const { return mSequenceType; }
  // Records through the controller into the dataset of the payload's or the
  // record's feature type; VQCNotFoundEx when the context has none.
  virtual void record(VQCPointer<VQCSensorQuillonData> const& acrData, std::uint32_t aTime);
  virtual void record(VQCPointer<VQCSensorDataRecord> const& acrRecord, std::uint32_t aTime);
  virtual void createSnapshots(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2, std::uint32_t aE2,
                               std::uint8_t aMergeFlag);
  virtual void createDummySnapshots(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2, std::uint32_t aE2,
                                    std::uint8_t aMergeFlag);
  virtual void clearSnapshots();
  // Some dataset's snapshot is not empty (live records do not count).
  virtual bool hasRecords() const;
  virtual VQCPointer<VQCSensorDataset> const& getDataset(std::uint8_t aKey) const { return mDatasets.get(aKey); }
  virtual VQCPointer<VQCSensorDataset>& getDataset(std::uint8_t aKey) { return mDatasets.get(aKey); }
  virtual void addDataset(std::uint8_t aKey, VQCPointer<VQCSensorDataset> const& acrDataset) {
    mDatasets.insert(aKey, acrDataset);
  }

  DatasetMap const& getDatasets() const { return mDatasets; }

 private:
  DatasetMap mDatasets;
  VQCPointer<VQCSensorDataController> mDataController;
  bool mRecorded;
  std::uint8_t mSequenceType;
};

#endif
