#include "SensorDataController.h"

#include "Log.h"

namespace {
char const* const cFile = "backend/sensor/SensorDataController";
}

void VQCSensorDataController::__add(std::uint32_t aSize, VQCPointer<VQCSensorDataset> const& acrDataset,
                                    char const* acpMethod, char const* acpText) {
  mDatasets.push_back(acrDataset);
  mTotalSize += aSize;
  if (mTotalSize > mLimit) {
    VQ_LOG(VQLL_Notice, "-N-", acpMethod, cFile, "%s", acpText);
    purge();
  }
}

void VQCSensorDataController::record(std::uint32_t aTime, VQCPointer<VQCSensorQuillonData> const& acrData,
                                     VQCPointer<VQCSensorDataset> const& acrDataset) {
  std::uint32_t lSize = acrDataset->insert(acrData, aTime);
  __add(lSize, acrDataset, "record", "Purging the Data as the size is greater than limit\n");
}

void VQCSensorDataController::record(std::uint32_t aTime, VQCPointer<VQCSensorDataRecord> const& acrRecord,
                                     VQCPointer<VQCSensorDataset> const& acrDataset) {
  std::uint32_t lSize = acrDataset->insert(acrRecord, aTime);
  __add(lSize, acrDataset, "record", "Purging the data as the size is greater than the limit\n");
}

void VQCSensorDataController::clearSnapshot(VQCPointer<VQCSensorDataset> const& acrDataset) {
  std::uint32_t lSize = acrDataset->clearSnapshot();
  VQ_LOG(VQLL_Trace, "-T-", "clearSnapshot", cFile, "lSize = %u DataSize=%u\n", lSize, mTotalSize);
  __subtract(lSize);
}

void VQCSensorDataController::purge() {
  while (mTotalSize > mLimit && !mDatasets.isEmpty()) {
    std::uint32_t lSize = mDatasets.front()->removeFrontRecord();
    __subtract(lSize);
    mDatasets.pop_front();
  }
}

void VQCSensorDataController::purgeCollection(std::uint32_t aTime) {
  std::uint32_t lOldest = mCollectionTimes[cNumCollections - 1];
  if (lOldest != 0) {
    while (!mDatasets.isEmpty()) {
      std::uint32_t lSize = mDatasets.front()->removeFrontRecord(lOldest);
      if (lSize == 0) break;
      mDatasets.pop_front();
      __subtract(lSize);
    }
  }
  for (int i = cNumCollections - 1; i > 0; --i) mCollectionTimes[i] = mCollectionTimes[i - 1];
  mCollectionTimes[0] = aTime;
}
