/*
 * Keeps records in two queues: mRecords takes what arrives, and mSnapshot holds what the next
 * answer will carry. The insert methods append and return the record's size for the caller's
 * total. Creating a snapshot takes records from the front of mRecords, and clearSnapshot empties
 * mSnapshot and returns its size. The walks stop at the first record that is too new, so they
 * count on records arriving in time order. A snapshot has to be cleared before the next is
 * created, or createSnapshot throws VQCExistsEx.
 */
#include "SensorDataset.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "NapTypes.h"
#include "SensorLatencyData.h"
#include "SensorLatencyRecord.h"

namespace {
char const* const cFile = "backend/sensor/SensorDataset";
}

// Both flags are shared by all datasets. The windowed createSnapshot raises them, and
// sTimeSyncCheck in the data manager reads and resets them.
bool gSnapshotMerged = false;
bool gSnapshotOutOfWindow = false;

std::uint32_t VQCSensorDataset::insert(VQCPointer<VQCSensorQuillonData> const& acrData, std::uint32_t aTime) {
  VQ_ASSERT(this->getFeatureType() == acrData->getFeatureType(),
            "this->getFeatureType() == acrData->getFeatureType()", "insert", cFile);
  VQCPointer<VQCSensorDataRecord> lRecord;
  // The kind of record is the subclass's choice: a latency dataset builds a latency record, while
  // a scope dataset asserts, since it takes whole records only.
  __getDataRecord(aTime, acrData, lRecord);
  mRecords.push_back(lRecord);
  return lRecord->size();
}

std::uint32_t VQCSensorDataset::insert(VQCPointer<VQCSensorDataRecord> const& acrRecord, std::uint32_t aTime) {
  VQ_ASSERT(this->getFeatureType() == acrRecord->getFeatureType(),
            "this->getFeatureType() == acrRecord->getFeatureType()", "insert", cFile);
  mRecords.push_back(acrRecord);
  return acrRecord->size();
}

void VQCSensorDataset::createSnapshot(VQCPointer<VQCDateTime> const& acrTime) {
  if (!mSnapshot.isEmpty()) throw VQCExistsEx("A snapshot is already created and exists", VQEC_Exists);
  while (!mRecords.isEmpty()) {
    VQCPointer<VQCSensorDataRecord>& lrFront = mRecords.front();
    if (!lrFront->isNotAfter(acrTime)) break;
    // lrFront refers to the element inside mRecords, so it is copied to the snapshot before
    // pop_front ends it.
    mSnapshot.push_back(lrFront);
    mRecords.pop_front();
  }
}

// Takes up to two windows, the older first. The first is skipped when its start or end is 0. With
// windows 10 to 20 and 20 to 30 and records at 15, 25 and 35, the first pass takes 15, the second
// 25, and 35 stays.
void VQCSensorDataset::createSnapshot(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2, std::uint32_t aE2,
                                      std::uint8_t aMergeFlag) {
  if (!mSnapshot.isEmpty()) {
    VQ_LOG(VQLL_Error, "-E-", "createSnapshot", cFile, "A snapshot is already created and exists");
    throw VQCExistsEx("A snapshot is already created and exists", VQEC_Exists);
  }
  if (mRecords.isEmpty()) {
    VQ_LOG(VQLL_Info, "-I-", "createSnapshot", cFile, "There is no data in the data set to create snapshot for");
    // A latency dataset without records still answers, with one filler record stamped aE2.
    if (getFeatureType() == VQSFT_Latency) createDummySnapshot(aE2);
    return;
  }
  if (aS1 != 0 && aE1 != 0) createSnapshot(aS1, aE1, aMergeFlag);
  if (!mRecords.isEmpty()) createSnapshot(aS2, aE2, aMergeFlag);
}

void VQCSensorDataset::createDummySnapshot(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2, std::uint32_t aE2,
                                           std::uint8_t aMergeFlag) {
  // Of the five arguments just aE2 counts, as the time of the filler. No check is made for an
  // existing snapshot, so a second call adds a second filler.
  createDummySnapshot(aE2);
}

// Sorts the records into a window that excludes aStart and includes aEnd. For 10 to 20, a record
// at 10 is dropped, those at 11 and 20 are taken, and one at 21 ends the walk and stays.
void VQCSensorDataset::createSnapshot(std::uint32_t aStart, std::uint32_t aEnd, std::uint8_t aMergeFlag) {
  VQCPointer<VQCSensorLatencyData> lAggregate = VQCPointer<VQCSensorLatencyData>::make(false);
  bool lMerged = false;
  // This flag ignores the window: every record moves over unmerged, and no filler is added.
  if (aMergeFlag == VQGDMF_All) {
    while (!mRecords.isEmpty()) {
      mSnapshot.push_back(mRecords.front());
      mRecords.pop_front();
    }
    return;
  }
  while (!mRecords.isEmpty()) {
    // A pointer of its own, not a reference, so the record outlives the pop_front below.
    VQCPointer<VQCSensorDataRecord> lRecord(mRecords.front());
    std::uint32_t lTime = lRecord->getTime();
    if (isGreatStrtTmLessEdTmEqualTo(lTime, aStart, aEnd)) {
      if (lRecord->getData()->getFeatureType() == VQSFT_Latency && aMergeFlag == VQGDMF_Merge) {
        // Folded into the aggregate, so the record itself does not enter the snapshot.
        lAggregate->addLatencyRecord(lRecord->getData());
        gSnapshotMerged = true;
        lMerged = true;
      } else {
        mSnapshot.push_back(lRecord);
      }
      mRecords.pop_front();
    } else if (lTime <= aStart) {
      gSnapshotOutOfWindow = true;
      // Too old for this window: the record is dropped without reaching a snapshot.
      mRecords.pop_front();
    } else {
      gSnapshotOutOfWindow = true;
      // Too new: this record and those behind it wait for a later window.
      break;
    }
  }
  if (lMerged) {
    VQCPointer<VQCSensorQuillonData> lData(lAggregate);
    // However many records were merged, the snapshot gets one, stamped with the window's end.
    VQCPointer<VQCSensorDataRecord> lRecord(VQCPointer<VQCSensorLatencyRecord>::make(aEnd, lData));
    mSnapshot.push_back(lRecord);
  } else {
    VQ_LOG(VQLL_Trace, "-T-", "createSnapshot", cFile, "Creating a dummy data record as data is not present");
    if (getFeatureType() == VQSFT_Latency) createDummySnapshot(aEnd);
  }
}

void VQCSensorDataset::createDummySnapshot(std::uint32_t aTime) {
  VQCPointer<VQCSensorQuillonData> lData(VQCPointer<VQCSensorLatencyData>::make(true));
  // An aTime of 0 would give the filler a stamp of the current time, as for any latency record.
  VQCPointer<VQCSensorDataRecord> lRecord(VQCPointer<VQCSensorLatencyRecord>::make(aTime, lData));
  mSnapshot.push_back(lRecord);
}

std::uint32_t VQCSensorDataset::clearSnapshot() {
  VQ_LOG(VQLL_Trace, "-T-", "clearSnapshot", cFile, "Number of records to be cleared = %u", mSnapshot.size());
  std::uint32_t lSize = 0;
  while (!mSnapshot.isEmpty()) {
    // The size is read before pop_front, which may end the record.
    lSize += mSnapshot.front()->size();
    mSnapshot.pop_front();
  }
  return lSize;
}

std::uint32_t VQCSensorDataset::removeFrontRecord() {
  // An empty dataset answers 0, which the controller's purge relies on for entries whose record
  // has already gone.
  if (mRecords.isEmpty()) return 0;
  std::uint32_t lSize = mRecords.front()->size();
  mRecords.pop_front();
  return lSize;
}

std::uint32_t VQCSensorDataset::removeFrontRecord(std::uint32_t aTime) {
  if (mRecords.isEmpty()) return 0;
  std::uint32_t lTime = mRecords.front()->getTime();
  // The bound is inclusive: for aTime 100 a record at 100 is removed and one at 101 stays.
  if (lTime > aTime) return 0;
  VQ_LOG(VQLL_Trace, "-T-", "removeFrontRecord", cFile, "\n Record Time == %d, Delete Record Time == %d",
         static_cast<int>(lTime), static_cast<int>(aTime));
  return removeFrontRecord();
}

bool VQCSensorDataset::isGreatStrtTmLessEdTmEqualTo(std::uint32_t aTime, std::uint32_t aStart, std::uint32_t aEnd) {
  VQ_LOG(VQLL_Trace, "-T-", "isGreatStrtTmLessEdTmEqualTo", cFile,
         "acrTimingDetail == %d, acrStartTime == %d, acrEndTime == %d", static_cast<int>(aTime),
         static_cast<int>(aStart), static_cast<int>(aEnd));
  // Open at the start and closed at the end, so adjoining windows share no record: 20 belongs to
  // 10 to 20, not to 20 to 30.
  return aStart < aTime && aTime <= aEnd;
}
