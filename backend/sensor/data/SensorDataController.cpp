// The data controller's bookkeeping: the queue of entries, oldest first, and
// the purges that walk it.
#include "SensorDataController.h"

#include <new>

#include "Exceptions.h"
#include "Log.h"

namespace {
char const* const cFile = "backend/sensor/SensorDataController";
}

// The entry is queued before its size is counted, so if queuing fails mTotalSize stays as it was.
// The limit itself is still allowed: with mLimit 100, a total of 100 stays and 101 starts a purge.
void VQCSensorDataController::__add(std::uint32_t aSize, VQCPointer<VQCSensorDataset> const& acrDataset,
                                    char const* acpMethod, char const* acpText) {
  __pushEntry(acrDataset);
  mTotalSize += aSize;
  if (mTotalSize > mLimit) {
    VQ_LOG(VQLL_Notice, "-N-", acpMethod, cFile, "%s", acpText);
    purge();
  }
}

// The queue holds slot numbers, not pointers. mHeld maps a dataset to its slot and its number of
// queued entries, and mSlots maps the slot back to the dataset. Three records for one dataset make
// three equal entries and a count of 3.
void VQCSensorDataController::__pushEntry(VQCPointer<VQCSensorDataset> const& acrDataset) {
  VQCSensorDataset* const lpDataset = acrDataset.get();
  try {
    std::unordered_map<VQCSensorDataset*, Held>::iterator lIt = mHeld.find(lpDataset);
    if (lIt == mHeld.end()) {
      // A failure in here leaves at most one unused slot behind.
      if (mFreeSlots.empty()) {
        mSlots.push_back(0);
        mFreeSlots.push_back(static_cast<std::uint32_t>(mSlots.size() - 1));
      }
      std::uint32_t const lSlot = mFreeSlots.back();
      lIt = mHeld.emplace(lpDataset, Held{acrDataset, 0, lSlot}).first;
      // The slot leaves the free list only once emplace has succeeded; if emplace throws, the slot
      // is still free.
      mFreeSlots.pop_back();
      mSlots[lSlot] = lpDataset;
    }
    try {
      mEntries.push_back(lIt->second.mSlot);
    } catch (...) {
      // A dataset added just now has no entry that could later release it, so it is taken out
      // again. One that already has entries stays.
      if (lIt->second.mEntries == 0) freeSlot(lIt);
      throw;
    }
    ++lIt->second.mEntries;
  } catch (std::bad_alloc const&) {
    throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  }
}

void VQCSensorDataController::freeSlot(std::unordered_map<VQCSensorDataset*, Held>::iterator aIt) {
  // Read first, because the erase below destroys the Held that aIt points to.
  std::uint32_t const lSlot = aIt->second.mSlot;
  mSlots[lSlot] = 0;
  // Never reallocates: the slot came out of this vector.
  mFreeSlots.push_back(lSlot);
  mHeld.erase(aIt);
}

void VQCSensorDataController::__popEntry() {
  // Looked up before pop_front, while the entry still names the dataset. When its last entry goes,
  // the dataset's slot is given back.
  std::unordered_map<VQCSensorDataset*, Held>::iterator lIt = mHeld.find(frontDataset());
  mEntries.pop_front();
  if (lIt != mHeld.end() && --lIt->second.mEntries == 0) freeSlot(lIt);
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
  // Gives back the summed size of the records that were in the snapshot, to be taken off the
  // total.
  std::uint32_t lSize = acrDataset->clearSnapshot();
  VQ_LOG(VQLL_Trace, "-T-", "clearSnapshot", cFile, "lSize = %u DataSize=%u\n", lSize, mTotalSize);
  __subtract(lSize);
}

void VQCSensorDataController::purge() {
  while (mTotalSize > mLimit && !mEntries.empty()) {
    // An entry names a dataset, not a record. If a snapshot has already taken the dataset's
    // records, the size is 0 and just the entry goes. Each turn pops one entry, so the loop ends.
    // With limit 100, total 130 and two front records of 20, two turns bring it to 90.
    std::uint32_t lSize = frontDataset()->removeFrontRecord();
    __subtract(lSize);
    // Popped after the removal, since popping the last entry drops the hold on the dataset.
    __popEntry();
  }
}

void VQCSensorDataController::purgeCollection(std::uint32_t aTime) {
  // The time of the oldest remembered collection; 0 means that too few collections have taken
  // place to purge by.
  std::uint32_t lOldest = mCollectionTimes[cNumCollections - 1];
  if (lOldest != 0) {
    while (!mEntries.empty()) {
      std::uint32_t lSize = frontDataset()->removeFrontRecord(lOldest);
      // Size 0 means that the front dataset is empty or its first record is newer than lOldest.
      // The walk stops and the entry stays queued.
      if (lSize == 0) break;
      __popEntry();
      __subtract(lSize);
    }
  }
  // Shifts from the old end so that no time is overwritten before it is copied: 30, 20, 10 with
  // aTime 40 becomes 40, 30, 20.
  for (int i = cNumCollections - 1; i > 0; --i) mCollectionTimes[i] = mCollectionTimes[i - 1];
  mCollectionTimes[0] = aTime;
}
