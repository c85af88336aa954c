// Latency records: a shared payload and a time stamp. A record made for a
// given time holds no stamp object, its time is the stamp (see
// VQCSensorDataRecord); only a record made for 0 ("now") holds a stamp of the
// time it was made at. The records a dataset keeps live in one block with
// their payload (makeInBlock): one allocation instead of two, and the
// encoder's walk from record to payload stays within it.
#include "SensorLatencyRecord.h"

#include <new>
#include <typeinfo>

#include "Exceptions.h"
#include "SensorLatencyData.h"
#include "SensorTimeStamp.h"

namespace {

// A record made for 0 holds a stamp of the time it is made at.
void sStampIfNow(std::uint32_t acTime, VQCPointer<VQCSensorTimingDetail>& arStamp) {
  if (acTime == 0) arStamp = VQCPointer<VQCSensorTimingDetail>(VQCPointer<VQCSensorTimeStamp>::make(acTime));
}

}  // namespace

VQCSensorLatencyRecord::VQCSensorLatencyRecord(std::uint32_t acTime, VQCPointer<VQCSensorQuillonData> const& acrData)
    : VQCSensorDataRecord(acrData) {
  sStampIfNow(acTime, mTimingDetail);
  mTime = acTime;
  mPlainLatency = acrData != 0 && typeid(*acrData) == typeid(VQCSensorLatencyData);
}

VQCSensorLatencyRecord::VQCSensorLatencyRecord(std::uint32_t acIoCount, std::uint32_t acAverageIoSize,
                                               std::uint8_t acFull, std::uint32_t acTrueLatency,
                                               std::uint32_t acSearchType, std::uint32_t acBase, std::uint32_t acStep,
                                               std::uint32_t const* acpBuckets, std::uint32_t acNumBuckets) {
  mData = VQCPointer<VQCSensorQuillonData>(
      new (std::nothrow) VQCSensorLatencyData(acIoCount, acAverageIoSize, acFull, acTrueLatency, acSearchType, acBase,
                                              acStep, acpBuckets, acNumBuckets),
      VQPST_Individual, VQPAT_New);
  mTimingDetail =
      VQCPointer<VQCSensorTimingDetail>(new (std::nothrow) VQCSensorTimeStamp(0), VQPST_Individual, VQPAT_New);
  mTime = mTimingDetail->getTime();
  mPlainLatency = true;
}

// The count first, the payload before the record that holds it.
struct VQCSensorLatencyRecord::Block final : VQCBlockReferenceCount {
  Block(std::uint32_t acTime, VQCSensorLatencyData const& acrData)
      : VQCBlockReferenceCount(1, &VQCSensorLatencyRecord::releaseBlock), mData(acrData), mRecord(acTime, *this) {}

  VQCSensorLatencyData mData;
  VQCSensorLatencyRecord mRecord;
};

VQCSensorLatencyRecord::VQCSensorLatencyRecord(std::uint32_t acTime, Block& arBlock) {
  sStampIfNow(acTime, mTimingDetail);
  mTime = acTime;
  mPlainLatency = true;
  // Last, after what may throw, so that an unwinding record holds nothing of
  // the block. inBlock does not count this hold; the assignment takes a
  // share and the temporary gives it back, so the count stays at the 1 of
  // the first holder.
  mData = VQCPointer<VQCSensorQuillonData>::inBlock(&arBlock.mData, &arBlock);
}

VQCPointer<VQCSensorDataRecord> VQCSensorLatencyRecord::makeInBlock(std::uint32_t acTime,
                                                                    VQCSensorLatencyData const& acrData) {
  // 184 bytes ask for a 192-byte chunk of glibc's allocator; 8 more would
  // take the next size, 208, and the heap per record past its budget of 218.
  static_assert(sizeof(void*) != 8 || sizeof(Block) <= 184, "a kept latency record's block grew past 184 bytes");
  static_assert(sizeof(void*) != 8 || (sizeof(Block) == sgcBlockBytes &&
                                       sizeof(Block) - sizeof(VQCSensorLatencyRecord) == sgcBlockBytesBeforeRecord),
                "prefetchBlock no longer finds the block from its record");
  void* lpMemory = ::operator new(sizeof(Block), std::nothrow);
  if (lpMemory == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  Block* lpBlock;
  try {
    lpBlock = new (lpMemory) Block(acTime, acrData);
  } catch (...) {
    ::operator delete(lpMemory);
    throw;
  }
  return VQCPointer<VQCSensorDataRecord>(VQCPointer<VQCSensorLatencyRecord>::inBlock(&lpBlock->mRecord, lpBlock));
}

void VQCSensorLatencyRecord::releaseBlock(VQCBlockReferenceCount* apCount) {
  Block* const lpBlock = static_cast<Block*>(apCount);
  // The record's hold on its payload was never counted: empty it without
  // giving a share back, then end record, payload and count.
  new (static_cast<void*>(&lpBlock->mRecord.mData)) VQCPointer<VQCSensorQuillonData>();
  lpBlock->~Block();
  ::operator delete(lpBlock);
}
