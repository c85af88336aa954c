/*
 * Sorts the data of one node or path into datasets by feature type and passes snapshot calls on to
 * each of them. Recording and clearing go through mDataController, which keeps the queue and the
 * total size, while creating snapshots goes straight to the datasets. Each createSnapshots needs a
 * clearSnapshots before the next one.
 */
#include "SensorIoDataContext.h"

#include "Log.h"

void VQCSensorIoDataContext::record(VQCPointer<VQCSensorQuillonData> const& acrData, std::uint32_t aTime) {
  // The key is the low 8 bits of the feature type, so types must fit in a byte to keep datasets
  // apart.
  VQCPointer<VQCSensorDataset>& lrDataset = getDataset(static_cast<std::uint8_t>(acrData->getFeatureType()));
  mDataController->record(aTime, acrData, lrDataset);
}

void VQCSensorIoDataContext::record(VQCPointer<VQCSensorDataRecord> const& acrRecord, std::uint32_t aTime) {
  VQCPointer<VQCSensorDataset>& lrDataset = getDataset(static_cast<std::uint8_t>(acrRecord->getFeatureType()));
  mDataController->record(aTime, acrRecord, lrDataset);
}

void VQCSensorIoDataContext::createSnapshots(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2,
                                             std::uint32_t aE2, std::uint8_t aMergeFlag) {
  for (DatasetMap::iterator lIt = mDatasets.begin(); lIt != mDatasets.end(); ++lIt) {
    // If one dataset throws, those before it keep their snapshots, so the caller has to call
    // clearSnapshots on failure too.
    lIt->second->createSnapshot(aS1, aE1, aS2, aE2, aMergeFlag);
  }
}

void VQCSensorIoDataContext::createDummySnapshots(std::uint32_t aS1, std::uint32_t aE1, std::uint32_t aS2,
                                                  std::uint32_t aE2, std::uint8_t aMergeFlag) {
  for (DatasetMap::iterator lIt = mDatasets.begin(); lIt != mDatasets.end(); ++lIt) {
    VQ_LOG(VQLL_Trace, "-T-", "createDummySnapshots", "backend/sensor/SensorIoDataContext",
           "Calling createDummySnapshot\n");
    lIt->second->createDummySnapshot(aS1, aE1, aS2, aE2, aMergeFlag);
  }
}

void VQCSensorIoDataContext::clearSnapshots() {
  for (DatasetMap::iterator lIt = mDatasets.begin(); lIt != mDatasets.end(); ++lIt) {
    mDataController->clearSnapshot(lIt->second);
  }
}

bool VQCSensorIoDataContext::hasRecords() const {
  for (DatasetMap::const_iterator lIt = mDatasets.begin(); lIt != mDatasets.end(); ++lIt) {
    if (lIt->second->hasSnapshotRecords()) return true;
  }
  // Also the answer when there are no datasets at all.
  return false;
}
