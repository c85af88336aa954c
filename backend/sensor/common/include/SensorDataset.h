// VQCSensorDataset: the records of one feature type (scope or latency) of one
// I/O object. Records arrive oldest first. For a GetData answer the records of
// the Collector's time windows move into the snapshot (latency records merged
// into one aggregate with merge flag 2, a dummy latency record where a window
// has none); the stream writes the snapshot and the answer clears it. The data
// controller drops the oldest records from the front when it purges.
//
// Merge flag: 1 takes every record whatever its time; 2 filters by time and
// merges the latency records of a window; any other value filters by time.
// A window (start, end] takes the records whose time t has start < t <= end;
// records at or before the start are discarded, a record after the end stops
// the walk and stays with all that follow it.
#ifndef VQ_SENSOR_SENSORDATASET_H
#define VQ_SENSOR_SENSORDATASET_H

#include <cstdint>

#include "DateTime.h"
#include "Pointer.h"
#include "SensorDataRecord.h"
#include "SensorQuillonData.h"
#include "VQQueue.h"

// Set by a window step that merged latency records into an aggregate, and by
// one that met a record outside its window; read and cleared by the data
// manager.
extern bool gSnapshotMerged;
extern bool gSnapshotOutOfWindow;

class VQCSensorDataset {
 public:
  // No node per record: the sensor keeps records by the million.
  typedef VQCQueue<VQCPointer<VQCSensorDataRecord> > RecordList;

  explicit VQCSensorDataset(std::uint8_t aSequenceType) : mSequenceType(aSequenceType) {}
  virtual ~VQCSensorDataset() {}

  virtual std::uint8_t getFeatureType() const = 0;
  // Structure tag of this dataset's records in the captured-data stream.
  virtual std::uint8_t getSequenceType() const { return mSequenceType; }
  // Appends a record made from the payload; returns the record's size().
  virtual std::uint32_t insert(VQCPointer<VQCSensorQuillonData> const& acrData, std::uint32_t aTime);
  // Appends the record itself; returns its size().
  virtual std::uint32_t insert(VQCPointer<VQCSensorDataRecord> const& acrRecord, std::uint32_t aTime);
  // Takes the front records whose timing detail is not after the time.
  virtual void createSnapshot(VQCPointer<VQCDateTime> const& acrTime);
  // Takes the records of the windows (aS1, aE1] (skipped when either is 0)
  // and (aS2, aE2].
  virtual void createSnapshot(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2, std::uint32_t aE2,
                              std::uint8_t aMergeFlag);
  // One dummy latency record stamped aE2.
  virtual void createDummySnapshot(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2, std::uint32_t aE2,
                                   std::uint8_t aMergeFlag);
  // Empties the snapshot; returns the sum of the records' sizes.
  virtual std::uint32_t clearSnapshot();
  virtual bool hasSnapshotRecords() const { return !mSnapshot.isEmpty(); }
  // Drops the oldest record; returns its size, 0 when there is none.
  virtual std::uint32_t removeFrontRecord();
  // The same, only if the oldest record's time is at or before aTime.
  virtual std::uint32_t removeFrontRecord(std::uint32_t aTime);

  RecordList const& getRecords() const { return mRecords; }
  RecordList const& getSnapshot() const { return mSnapshot; }

  // One window step.
  void createSnapshot(std::uint32_t aStart, std::uint32_t aEnd, std::uint8_t aMergeFlag);
  // Appends a dummy latency record (full payload of zeros) stamped aTime.
  void createDummySnapshot(std::uint32_t aTime);
  // aStart < aTime <= aEnd.
  bool isGreatStrtTmLessEdTmEqualTo(std::uint32_t aTime, std::uint32_t aStart, std::uint32_t aEnd);

 protected:
  virtual void __getDataRecord(std::uint32_t aTime, VQCPointer<VQCSensorQuillonData> const& acrData,
                               VQCPointer<VQCSensorDataRecord>& arRecord) = 0;

  RecordList mRecords;
  RecordList mSnapshot;
  std::uint8_t mSequenceType;
};

#endif
