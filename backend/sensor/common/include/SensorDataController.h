// VQCSensorDataController: bounds the memory recorded measurements take. Every
// record enters through it; it keeps one entry per record naming the dataset
// that received it (oldest first) and the running total of the records' bytes.
// An entry is the 32-bit slot of its dataset in a double-ended queue (4 bytes,
// no allocation of its own); the controller holds each dataset that has
// entries once, in its slot, with the number of its entries, so that a dataset
// outlives its entries as before. A slot is reused once its dataset has no
// entries left.
// Past the limit it drops the globally oldest records; at the 17th collection
// without a GetData answer it drops what the 16th-newest collection still
// holds. It takes no lock itself: callers bracket their work with lock() and
// unlock().
#ifndef VQ_SENSOR_SENSORDATACONTROLLER_H
#define VQ_SENSOR_SENSORDATACONTROLLER_H

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "Mutex.h"
#include "Pointer.h"
#include "SensorDataset.h"

class VQCSensorDataController {
 public:
  enum { cNumCollections = 16 };

  explicit VQCSensorDataController(std::uint32_t aLimit)
      : mLimit(aLimit), mTotalSize(0), mMutex(new (std::nothrow) VQCMutex(), VQPST_Individual, VQPAT_New) {
    for (int i = 0; i < cNumCollections; ++i) mCollectionTimes[i] = 0;
  }
  virtual ~VQCSensorDataController() {}

  virtual void record(std::uint32_t aTime, VQCPointer<VQCSensorQuillonData> const& acrData,
                      VQCPointer<VQCSensorDataset> const& acrDataset);
  virtual void record(std::uint32_t aTime, VQCPointer<VQCSensorDataRecord> const& acrRecord,
                      VQCPointer<VQCSensorDataset> const& acrDataset);
  // Clears the dataset's snapshot and takes its size off the total (never
  // below 0: aggregates and dummy records were never counted).
  virtual void clearSnapshot(VQCPointer<VQCSensorDataset> const& acrDataset);
  virtual void lock() { mMutex->lock(); }
  virtual void unlock() { mMutex->unlock(); }
  virtual void purgeCollection(std::uint32_t aTime);
  virtual void purge();

  void reset() {
    mEntries.clear();
    mHeld.clear();
    mSlots.clear();
    mFreeSlots.clear();
    for (int i = 0; i < cNumCollections; ++i) mCollectionTimes[i] = 0;
    mTotalSize = 0;
  }

  std::uint32_t getTotalSize() const { return mTotalSize; }
  std::uint32_t getLimit() const { return mLimit; }
  std::uint32_t getNumEntries() const { return static_cast<std::uint32_t>(mEntries.size()); }
  std::uint32_t getCollectionTime(unsigned int aIndex) const {
    return aIndex < cNumCollections ? mCollectionTimes[aIndex] : 0;
  }

 private:
  void __add(std::uint32_t aSize, VQCPointer<VQCSensorDataset> const& acrDataset, char const* acpMethod,
             char const* acpText);
  void __subtract(std::uint32_t aSize) { mTotalSize = aSize < mTotalSize ? mTotalSize - aSize : 0; }
  // Appends an entry for the dataset; drops the oldest entry.
  void __pushEntry(VQCPointer<VQCSensorDataset> const& acrDataset);
  void __popEntry();

  // The dataset of the oldest entry.
  VQCSensorDataset* frontDataset() const { return mSlots[mEntries.front()]; }

  // A dataset with entries, held while it has any.
  struct Held {
    VQCPointer<VQCSensorDataset> mDataset;
    std::uint32_t mEntries;
    std::uint32_t mSlot;
  };
  // Gives the dataset's slot back and lets the dataset go.
  void freeSlot(std::unordered_map<VQCSensorDataset*, Held>::iterator aIt);

  std::deque<std::uint32_t> mEntries;
  std::unordered_map<VQCSensorDataset*, Held> mHeld;
  // The dataset in each slot, 0 in a free one; the free slots.
  std::vector<VQCSensorDataset*> mSlots;
  std::vector<std::uint32_t> mFreeSlots;
  std::uint32_t mLimit;
  std::uint32_t mCollectionTimes[cNumCollections];
  std::uint32_t mTotalSize;
  VQCPointer<VQCMutex> mMutex;
};

#endif
