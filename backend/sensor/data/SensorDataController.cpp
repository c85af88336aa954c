// The data controller's bookkeeping: the queue of entries, oldest first, and
// the purges that walk it.
#include "SensorDataController.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"

namespace {
char const* const cFile = "backend/sensor/SensorDataController";
}

void VQCSensorDataController::__add(std::uint32_t aSize, VQCPointer<VQCSensorDataset> const& acrDataset,
                                    char const* acpMethod, char const* acpText) {
  __pushEntry(acrDataset);
  mTotalSize += aSize;
  if (mTotalSize > mLimit) {
    VQ_LOG(VQLL_Notice, "-N-", acpMethod, cFile, "%s", acpText);
    purge();
  }
}

void VQCSensorDataController::__pushEntry(VQCPointer<VQCSensorDataset> const& acrDataset) {
  VQCSensorDataset* const lpDataset = acrDataset.get();
  try {
    mDatasets.push_back(lpDataset);
    try {
      Held& lrHeld = mHeld.emplace(lpDataset, Held{acrDataset, 0}).first->second;
      ++lrHeld.mEntries;
    } catch (...) {
      mDatasets.pop_back();
      throw;
    }
  } catch (std::bad_alloc const&) {
    throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  }
}

void VQCSensorDataController::__popEntry() {
  std::unordered_map<VQCSensorDataset*, Held>::iterator lIt = mHeld.find(mDatasets.front());
  mDatasets.pop_front();
  if (lIt != mHeld.end() && --lIt->second.mEntries == 0) mHeld.erase(lIt);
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
  while (mTotalSize > mLimit && !mDatasets.empty()) {
    std::uint32_t lSize = mDatasets.front()->removeFrontRecord();
    __subtract(lSize);
    __popEntry();
  }
}

void VQCSensorDataController::purgeCollection(std::uint32_t aTime) {
  std::uint32_t lOldest = mCollectionTimes[cNumCollections - 1];
  if (lOldest != 0) {
    while (!mDatasets.empty()) {
      std::uint32_t lSize = mDatasets.front()->removeFrontRecord(lOldest);
      if (lSize == 0) break;
      __popEntry();
      __subtract(lSize);
    }
  }
  for (int i = cNumCollections - 1; i > 0; --i) mCollectionTimes[i] = mCollectionTimes[i - 1];
  mCollectionTimes[0] = aTime;
}
