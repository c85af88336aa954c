// The captured-data stream: units and their header, the element writers that
// are not inline, vectors and structures with their back-patched counts, and
// the record writer that decides where a unit ends.
#include "SensorCapturedDataStream.h"

#include <cstring>
#include <new>

#include "AllocatedBuffer.h"
#include "ElementCodec.h"
#include "Encodable.h"
#include "Exceptions.h"
#include "Log.h"
#include "NapTypes.h"
#include "NapUnitHeader.h"
#include "SensorIoDataContext.h"
#include "SensorLatencyData.h"
#include "SensorLatencyRecord.h"
#include "SensorTimeStamp.h"

namespace {
char const* const cFile = "backend/sensor/SensorCapturedDataStream";

// The writer is on the answer's hot path and traces every element it writes:
// each call site's fixed part is put together once, so the method named must
// be the same at every call of a site.
#define VQ_STREAM_TRACE(method, ...) VQ_LOG_AT_SITE(VQLL_Trace, "-T-", (method), cFile, __VA_ARGS__)

// Unit header offsets of the two back-patched counts, and where the octet
// payload (the captured-data structure) starts.
std::uint32_t const cOctetCountOffset = gcNapOctetCountOffset;
std::uint32_t const cCapturedDataCountOffset = gcNapBodyElementCountOffset;
std::uint32_t const cPayloadStart = gcNapBodyOffset;
static_assert(VQCSensorCapturedDataStream::sgcDataBeginOffset == gcNapUnitHeaderSize, "unit header size");
// Header of one structure: tag and u32 count.
std::uint32_t const cStructureHeaderSize = gcElementStructureHeaderSize;
static_assert(VQCSensorCapturedDataStream::sgcVectorHeaderSize == gcElementVectorHeaderSize, "vector header size");

// A u32 element at apAt (tag and value, most significant byte first); returns
// where the next element starts. The bytes go through a local pointer, so the
// compiler need not reload the stream's members after each byte.
inline void sStoreUInt32(unsigned char* apAt, std::uint32_t aValue) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  aValue = __builtin_bswap32(aValue);
#endif
  std::memcpy(apAt, &aValue, sizeof aValue);
}

inline unsigned char* sPutUInt32(unsigned char* apAt, std::uint32_t aValue) {
  apAt[0] = VQET_UInt32;
  sStoreUInt32(apAt + 1, aValue);
  return apAt + 5;
}

// The 20 latency buckets as a vector of u32 elements (106 bytes).
std::uint32_t const cNumBuckets = VQCLatencyData::cNumBuckets;
void sPutBuckets(unsigned char* apAt, std::uint32_t const (&acrBuckets)[cNumBuckets]) {
  apAt[0] = VQET_Vector;
  apAt[1] = VQET_UInt32;
  sStoreUInt32(apAt + 2, cNumBuckets);
  apAt += VQCSensorCapturedDataStream::sgcVectorHeaderSize;
#pragma GCC unroll 20
  for (std::uint32_t i = 0; i < cNumBuckets; ++i) apAt = sPutUInt32(apAt, acrBuckets[i]);
}

// The elements of a plain latency record (see VQCSensorDataRecord::
// isPlainLatency), the same bytes as the record's encode writes: the time,
// the I/O count and average size and, when full, the true latency, the search
// type's low byte, base, step and the 20 buckets as a vector.
std::uint32_t const cLatencyRecordShortSize = gcElementSize32 + 10;
std::uint32_t const cLatencyRecordFullSize = gcElementSize32 + 133;
std::uint32_t const cLatencyRecordShortElements = 1 + 2;
std::uint32_t const cLatencyRecordFullElements = 1 + 7;

void sPutPlainLatency(unsigned char* apAt, std::uint32_t aTime, VQCSensorLatencyData const& acrData) {
  apAt = sPutUInt32(apAt, aTime);
  apAt = sPutUInt32(apAt, acrData.getIoCount());
  apAt = sPutUInt32(apAt, acrData.getAverageIoSize());
  if (!acrData.isFull()) return;
  apAt = sPutUInt32(apAt, acrData.getTrueLatency());
  apAt[0] = VQET_UInt8;
  apAt[1] = static_cast<unsigned char>(acrData.getSearchType());
  apAt = sPutUInt32(apAt + 2, acrData.getBase());
  apAt = sPutUInt32(apAt, acrData.getStep());
  sPutBuckets(apAt, acrData.getBuckets());
}
}  // namespace

VQCSensorStreamManipulator const gcEndContextVector = VQCSSM_EndContextVector;
VQCSensorStreamManipulator const gcEndDataVector = VQCSSM_EndDataVector;
std::atomic<std::uint8_t> gGetDataServed(0);

VQCSensorCapturedDataStream::VQCSensorCapturedDataStream(VQCSensorSystem* apOwner, std::uint32_t acMessageVersion,
                                                         std::uint32_t acVersion, std::uint32_t acRequestNumber,
                                                         VQCPointer<VQCIpAddress> const& acrAddress,
                                                         std::uint32_t acUnitSize)
    : mOwner(apOwner),
      mMessageVersion(acMessageVersion),
      mVersion(acVersion),
      mRequestNumber(acRequestNumber),
      mAddress(acrAddress),
      mSlabUsed(0),
      mUnitSize(acUnitSize),
      mNumCapturedDataElems(0),
      __contextType(VQCSST_None),
      __dataType(VQCSST_None),
      mContextNumElems(0),
      mDataNumElems(0),
      mContextNumElemsOffset(0),
      mDataNumElemsOffset(0),
      mContextSeqNumElemsOffset(0),
      mDataSeqNumElemsOffset(0),
      mMultipathMode(false),
      mSkipped(0),
      mpUnit(0),
      mOffset(0) {
  __alloc__();
}

VQCSensorCapturedDataStream::~VQCSensorCapturedDataStream() {
  mUnitSize = 0;
  mUnits.clear();
  mOutBuffers.clear();
}

VQCList<VQCPointer<VQCBuffer> >& VQCSensorCapturedDataStream::get() {
  if (mOutBuffers.isEmpty()) __finalize__();
  VQ_ASSERT(0 != this->mOutBuffers.size(), "0 != this->mOutBuffers.size()", "get", cFile);
  return mOutBuffers;
}

VQCList<VQCPointer<VQCBuffer> > const& VQCSensorCapturedDataStream::get() const {
  return const_cast<VQCSensorCapturedDataStream*>(this)->get();
}

// ---------------------------------------------------------------- units

// A slab: its shares (the stream's while it cuts units from it, and one per
// living unit), then the slots of its units.
struct VQCSensorCapturedDataStream::UnitSlab {
  static constexpr std::uint32_t sgcBytes = 64 * 1024;
  UnitSlab() : mShares(1) {}
  std::atomic<unsigned int> mShares;
  alignas(8) unsigned char mBytes[sgcBytes];
};

// A unit's slot in its slab: the count, the buffer object over the unit's
// bytes (which follow the slot) and the slab it belongs to.
struct VQCSensorCapturedDataStream::UnitSlot final : VQCBlockReferenceCount {
  UnitSlot(UnitSlab* apSlab, unsigned char* apBytes, std::uint32_t acLength)
      : VQCBlockReferenceCount(1, &VQCSensorCapturedDataStream::__releaseUnit),
        mBuffer(apBytes, acLength),
        mpSlab(apSlab) {}
  VQCBuffer mBuffer;
  UnitSlab* mpSlab;
};

namespace {
inline std::uint32_t sRoundUp8(std::uint32_t acBytes) { return (acBytes + 7u) & ~7u; }
}  // namespace

void VQCSensorCapturedDataStream::__dropSlabShare(UnitSlab* apSlab) {
  if (apSlab->mShares.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  apSlab->~UnitSlab();
  ::operator delete(apSlab);
}

VQCSensorCapturedDataStream::SlabShare::~SlabShare() {
  if (mpSlab != 0) __dropSlabShare(mpSlab);
}

// The last holder of a unit let go: the unit's slot is ended and its share of
// the slab given back (on whichever thread that holder ran).
void VQCSensorCapturedDataStream::__releaseUnit(VQCBlockReferenceCount* apCount) {
  UnitSlot* lpSlot = static_cast<UnitSlot*>(apCount);
  UnitSlab* lpSlab = lpSlot->mpSlab;
  lpSlot->~UnitSlot();
  __dropSlabShare(lpSlab);
}

VQCPointer<VQCBuffer> VQCSensorCapturedDataStream::__newUnit() {
  std::uint32_t const lSlotHead = sRoundUp8(sizeof(UnitSlot));
  if (mUnitSize == 0 || mUnitSize > UnitSlab::sgcBytes - lSlotHead - 8) {
    return VQCPointer<VQCBuffer>(VQCPointer<VQCAllocatedBuffer>::make(mUnitSize, 0u));
  }
  std::uint32_t const lSlotSize = lSlotHead + sRoundUp8(mUnitSize);
  UnitSlab*& lrSlab = mSlab.mpSlab;
  if (lrSlab == 0 || lSlotSize > UnitSlab::sgcBytes - mSlabUsed) {
    void* lpBlock = ::operator new(sizeof(UnitSlab), std::nothrow);
    if (lpBlock == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    if (lrSlab != 0) __dropSlabShare(lrSlab);
    lrSlab = new (lpBlock) UnitSlab();
    mSlabUsed = 0;
  }
  unsigned char* const lpAt = lrSlab->mBytes + mSlabUsed;
  UnitSlot* const lpSlot = new (lpAt) UnitSlot(lrSlab, lpAt + lSlotHead, mUnitSize);
  lrSlab->mShares.fetch_add(1, std::memory_order_relaxed);
  mSlabUsed += lSlotSize;
  return VQCPointer<VQCBuffer>::inBlock(&lpSlot->mBuffer, lpSlot);
}

void VQCSensorCapturedDataStream::__alloc__() {
  VQCPointer<VQCBuffer> lUnit = __newUnit();
  mUnits.push_back(lUnit);
  mpUnit = static_cast<unsigned char*>(*lUnit);
  mOffset = 0;
  VQ_STREAM_TRACE("__alloc__", "Offset: %u", mOffset);

  // The unit header; the octet count and the element count stay 0 until the
  // unit is closed.
  VQSNapUnitHeader lHeader;
  lHeader.mMessageVersion = static_cast<unsigned char>(mMessageVersion);
  lHeader.mRequestType = VQRT_GetData;
  lHeader.mResponseType = VQRST_CapturedData;
  lHeader.mRequestNumber = mRequestNumber;
  lHeader.mSender = mAddress->getNumberForm();
  lHeader.mOctetCount = 0;
  lHeader.mBodyTag = VQCSST_CapturedData;
  lHeader.mBodyElementCount = 0;
  lHeader.mBodyVersion = static_cast<unsigned char>(mVersion);
  // A unit too small for its header gets the buffer stream's refusal.
  if (sgcDataBeginOffset > mUnitSize) throw VQCInvalidEx("Buffer stream: no room for the element", VQEC_Invalid);
  VQNapWriteUnitHeader(*reinterpret_cast<unsigned char(*)[gcNapUnitHeaderSize]>(__take(gcNapUnitHeaderSize)), lHeader);
  mNumCapturedDataElems = 1;
  VQ_STREAM_TRACE("__alloc__", "Offset: %u", mOffset);
}

void VQCSensorCapturedDataStream::__endcurrent__() {
  VQ_ASSERT(!this->mUnits.isEmpty(), "this->mCurrentStream != __null", "__endcurrent__", cFile);
  VQ_STREAM_TRACE("__endcurrent__", "Writing %u (num-octets) at offset %u", mOffset - cPayloadStart,
                  cOctetCountOffset);
  __patch(cOctetCountOffset, mOffset - cPayloadStart);
  VQ_STREAM_TRACE("__endcurrent__", "Writing %u (num-captured-data-elems) at offset %u", mNumCapturedDataElems,
                  cCapturedDataCountOffset);
  __patch(cCapturedDataCountOffset, mNumCapturedDataElems);
  // The unit is handed out with what was written up to here.
  mUnits.back()->setLength(mOffset);
}

void VQCSensorCapturedDataStream::__postFailed() {
  VQAssertionFailed(__LINE__, "__post__", cFile, "this->mCurrentStream->getOffset() <= this->mUnitSize");
}

void VQCSensorCapturedDataStream::__finalize__() {
  VQ_ASSERT(false == this->mUnits.isEmpty(), "false == this->mOutStreams.isEmpty()", "__finalize__", cFile);
  __endcurrent__();
  mOutBuffers.swap(mUnits);
}

void VQCSensorCapturedDataStream::__patch(std::uint32_t acOffset, std::uint32_t acValue) {
  sStoreUInt32(mpUnit + acOffset, acValue);
}

// ---------------------------------------------------------------- scalar writers

void VQCSensorCapturedDataStream::__checkRoom(std::uint32_t acSize, char const* acpMethod, char const* acpUnitText,
                                              char const* acpRoomText) {
  VQ_ASSERT(false == this->mUnits.isEmpty(), "false == this->mOutStreams.isEmpty()", acpMethod, cFile);
  VQ_ASSERT(acSize <= this->mUnitSize, acpUnitText, acpMethod, cFile);
  VQ_ASSERT(acSize <= (this->mUnitSize - this->mOffset), acpRoomText, acpMethod, cFile);
}

void VQCSensorCapturedDataStream::__elementDoesNotFit(std::uint32_t acSize) {
  __checkRoom(acSize, "operator<<", "VQCEncodable::encodeSize(acrParam) <= this->mUnitSize",
              "VQCEncodable::encodeSize(acrParam) <= (this->mCurrentStream->getLength() - "
              "this->mCurrentStream->getOffset())");
  // The checks above fail for every size that does not fit.
  VQAssertionFailed(__LINE__, "operator<<", cFile, "false");
}

void VQCSensorCapturedDataStream::__putCounted(unsigned char acTag, void const* acpBytes, std::uint32_t acLength,
                                               bool acNul) {
  unsigned char* lpAt = __take(1 + 4 + acLength + (acNul ? 1 : 0));
  lpAt[0] = acTag;
  sStoreUInt32(lpAt + 1, acLength);
  if (acLength != 0) std::memcpy(lpAt + 5, acpBytes, acLength);
  if (acNul) lpAt[5 + acLength] = 0;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCString const& acrParam) {
  std::uint32_t const lLength = acrParam.size();
  // A length the u32 sizes cannot express fails the room check.
  __checkElement(lLength > mUnitSize ? mUnitSize + 1 : gcElementStringOverhead + lLength);
  __putCounted(VQET_String, acrParam.get(), lLength, true);
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCBuffer const& acrParam) {
  VQ_ASSERT(0 != acrParam.getLength(), "0 != acrParam.getLength()", "operator<<", cFile);
  std::uint32_t const lLength = acrParam.getLength();
  __checkElement(lLength > mUnitSize ? mUnitSize + 1 : gcElementOctetsOverhead + lLength);
  __putCounted(VQET_Octets, static_cast<unsigned char const*>(acrParam), lLength, false);
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCPointer<VQCBuffer> const& acrParam) {
  return *this << *acrParam;
}

// ---------------------------------------------------------------- list writers

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCList<std::uint32_t> const& acrNumList) {
  VQ_ASSERT(0 != acrNumList.size(), "0 != acrNumList.size()", "operator<<", cFile);
  std::uint64_t const lWide = sgcVectorHeaderSize + static_cast<std::uint64_t>(acrNumList.size()) * gcElementSize32;
  std::uint32_t const lSize = lWide > mUnitSize ? mUnitSize + 1 : static_cast<std::uint32_t>(lWide);
  __checkRoom(lSize, "operator<<", "sgcVectorHeaderSize + acrNumList.size() * (1 + sizeof(uint32)) <= this->mUnitSize",
              "sgcVectorHeaderSize + acrNumList.size() * (1 + sizeof(uint32)) <= (this->mCurrentStream->getLength() - "
              "this->mCurrentStream->getOffset())");
  __putFixed<std::uint8_t>(VQET_Vector, VQET_UInt32);
  sStoreUInt32(__take(4), acrNumList.size());
  for (VQCList<std::uint32_t>::const_iterator lIt = acrNumList.begin(); lIt != acrNumList.end(); ++lIt) {
    __putFixed<std::uint32_t>(VQET_UInt32, *lIt);
  }
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::uint32_t const (&acrBuckets)[20]) {
  std::uint32_t const lSize = sgcVectorHeaderSize + 20 * gcElementSize32;
  // The record writer has made room for the whole record; a caller that has
  // not gets the buffer stream's refusal, never a write past the unit.
  if (lSize > __freeSpace()) throw VQCInvalidEx("Buffer stream: no room for the element", VQEC_Invalid);
  sPutBuckets(__take(lSize), acrBuckets);
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCList<VQCPointer<VQCBuffer> > const& acrBuffers) {
  if (acrBuffers.isEmpty()) return *this;
  std::uint64_t lTotalBufferLength = 0;
  for (VQCList<VQCPointer<VQCBuffer> >::const_iterator lIt = acrBuffers.begin(); lIt != acrBuffers.end(); ++lIt) {
    lTotalBufferLength += (*lIt)->getLength();
  }
  std::uint64_t const lWide = 1 + sizeof(std::uint32_t) + lTotalBufferLength;
  __checkRoom(lWide > mUnitSize ? mUnitSize + 1 : static_cast<std::uint32_t>(lWide), "operator<<",
              "1 + sizeof(uint32) + lTotalBufferLength <= this->mUnitSize",
              "1 + sizeof(uint32) + lTotalBufferLength <= (this->mCurrentStream->getLength() - "
              "this->mCurrentStream->getOffset())");
  __putFixed<std::uint32_t>(VQET_Octets, static_cast<std::uint32_t>(lTotalBufferLength));
  for (VQCList<VQCPointer<VQCBuffer> >::const_iterator lIt = acrBuffers.begin(); lIt != acrBuffers.end(); ++lIt) {
    VQCBuffer const& lrBuffer = **lIt;
    std::uint32_t const lLength = lrBuffer.getLength();
    if (lLength != 0) std::memcpy(__take(lLength), static_cast<unsigned char const*>(lrBuffer), lLength);
  }
  __post__();
  return *this;
}

// ---------------------------------------------------------------- vectors and structures

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCSensorStreamManipulator const& acrManipulator) {
  if (acrManipulator == VQCSSM_EndContextVector) {
    __endContextVector__();
  } else if (acrManipulator == VQCSSM_EndDataVector) {
    __endDataVector__();
  }
  return *this;
}

// A vector header (tag, element tag) or a structure header (tag) with a count
// of 0; returns the offset of the count, which is back-patched when the
// vector or structure is closed. Headers are written where the record writer
// has made room; a caller that has not gets the buffer stream's refusal.
std::uint32_t VQCSensorCapturedDataStream::__openHeader(unsigned char acTag, int acElementTag) {
  std::uint32_t const lSize = acElementTag < 0 ? cStructureHeaderSize : sgcVectorHeaderSize;
  if (lSize > __freeSpace()) throw VQCInvalidEx("Buffer stream: no room for the element", VQEC_Invalid);
  *__take(1) = acTag;
  if (acElementTag >= 0) *__take(1) = static_cast<unsigned char>(acElementTag);
  std::uint32_t const lCountOffset = mOffset;
  sStoreUInt32(__take(4), 0);
  return lCountOffset;
}

void VQCSensorCapturedDataStream::__beginContextVector__(std::uint8_t acType) {
  VQ_ASSERT(VQCSST_None == this->__contextType, "VQCSST_None == this->__contextType", "__beginContextVector__", cFile);
  mContextNumElemsOffset = __openHeader(VQET_Vector, acType);
  VQ_STREAM_TRACE("__beginContextVector__", "Offset: %u (vector-begin-ctxt), ContextNumElemsOffset = %u", mOffset,
                  mContextNumElemsOffset);
  __contextType = acType;
}

void VQCSensorCapturedDataStream::__beginDataVector__(std::uint8_t acType) {
  VQ_ASSERT(VQCSST_None == this->__dataType, "VQCSST_None == this->__dataType", "__beginDataVector__", cFile);
  mDataNumElemsOffset = __openHeader(VQET_Vector, acType);
  VQ_STREAM_TRACE("__beginDataVector__", "Offset: %u (vector-begin-data), DataNumElemsOffset = %u", mOffset,
                  mDataNumElemsOffset);
  __dataType = acType;
}

void VQCSensorCapturedDataStream::__beginContextSequence__() {
  VQ_ASSERT(VQCSST_None != this->__contextType, "VQCSST_None != this->__contextType", "__beginContextSequence__",
            cFile);
  mContextSeqNumElemsOffset = __openHeader(__contextType);
  VQ_STREAM_TRACE("__beginContextSequence__", "Offset: %u (seq-begin-ctxt), ContextNumElemsOffset = %u", mOffset,
                  mContextSeqNumElemsOffset);
  ++mContextNumElems;
}

void VQCSensorCapturedDataStream::__beginDataSequence__() {
  VQ_ASSERT(VQCSST_None != this->__dataType, "VQCSST_None != this->__dataType", "__beginDataSequence__", cFile);
  mDataSeqNumElemsOffset = __openHeader(__dataType);
  VQ_STREAM_TRACE("__beginDataSequence__", "Offset: %u (seq-begin-data), DataNumElemsOffset = %u", mOffset,
                  mDataSeqNumElemsOffset);
  ++mDataNumElems;
}

void VQCSensorCapturedDataStream::__endContextVector__() {
  if (mContextNumElems == 0) return;
  VQ_STREAM_TRACE("__endContextVector__", "Writing %u at offset %u", mContextNumElems, mContextNumElemsOffset);
  __patch(mContextNumElemsOffset, mContextNumElems);
  mContextNumElems = 0;
  mContextNumElemsOffset = 0;
  __contextType = VQCSST_None;
  ++mNumCapturedDataElems;
}

void VQCSensorCapturedDataStream::__endDataVector__() {
  if (mDataNumElems == 0) return;
  VQ_STREAM_TRACE("__endDataVector__", "Writing %u at offset %u", mDataNumElems, mDataNumElemsOffset);
  __patch(mDataNumElemsOffset, mDataNumElems);
  mDataNumElems = 0;
  mDataNumElemsOffset = 0;
  __dataType = VQCSST_None;
}

void VQCSensorCapturedDataStream::__endContextSequence__(std::uint32_t acNumSeqElems) {
  VQ_ASSERT(0 != acNumSeqElems, "0 != acNumSeqElems", "__endContextSequence__", cFile);
  VQ_STREAM_TRACE("__endContextSequence__", "Writing %u at offset %u", acNumSeqElems, mContextSeqNumElemsOffset);
  __patch(mContextSeqNumElemsOffset, acNumSeqElems);
  mContextSeqNumElemsOffset = 0;
}

void VQCSensorCapturedDataStream::__endDataSequence__(std::uint32_t acNumSeqElems) {
  VQ_ASSERT(0 != acNumSeqElems, "0 != acNumSeqElems", "__endDataSequence__", cFile);
  VQ_STREAM_TRACE("__endDataSequence__", "Writing %u at offset %u", acNumSeqElems, mDataSeqNumElemsOffset);
  __patch(mDataSeqNumElemsOffset, acNumSeqElems);
  mDataSeqNumElemsOffset = 0;
}

// ---------------------------------------------------------------- record writer

void VQCSensorCapturedDataStream::__closeAndOpenUnit(char const* acpMethod) {
  *this << gcEndContextVector;
  VQ_LOG(VQLL_Trace, "-T-", acpMethod, cFile, "Offset: %u (after-context-vector)", mOffset);
  __endcurrent__();
  __alloc__();
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(
    VQCPointer<VQCSensorIoDataContext> const& acrContext) {
  VQ_STREAM_TRACE("operator<<", "Entered");
  __writeContext(acrContext);
  VQ_STREAM_TRACE("operator<<", "Left");
  return *this;
}

void VQCSensorCapturedDataStream::__writeContext(VQCPointer<VQCSensorIoDataContext> const& acrContext) {
  static char const* const lcpMethod = "operator<<";
  VQCSensorIoDataContext& lrContext = *acrContext;
  bool const lHasRecords = lrContext.hasRecords();
  if (gGetDataServed.load(std::memory_order_relaxed) != 0 && lrContext.isRecorded() && !lHasRecords) {
    VQ_STREAM_TRACE(lcpMethod, "Ignoring recorded no-records I/O data context");
    return;
  }
  std::uint32_t const lDescSize = lrContext.encodeSize(*this) + cStructureHeaderSize;
  VQ_STREAM_TRACE(lcpMethod, "Desc+Seq encoding Size = %u", lDescSize);
  if (!lHasRecords) {
    __writeDescriptorOnly(lrContext, lDescSize);
    return;
  }
  std::uint32_t lSeqElems = 0;
  VQCSensorIoDataContext::DatasetMap const& lrDatasets = lrContext.getDatasets();
  for (VQCSensorIoDataContext::DatasetMap::const_iterator lSet = lrDatasets.begin(); lSet != lrDatasets.end();
       ++lSet) {
    __writeDataset(lrContext, *lSet->second, lDescSize, lSeqElems);
  }
  // Every record left out leaves no context structure behind.
  if (mContextSeqNumElemsOffset != 0) {
    __endContextSequence__(lSeqElems);
    VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-context)", mOffset);
  }
}

// A context without records: its structure holds only the descriptor.
void VQCSensorCapturedDataStream::__writeDescriptorOnly(VQCSensorIoDataContext& arContext, std::uint32_t acDescSize) {
  static char const* const lcpMethod = "operator<<";
  std::uint32_t lEncSize = acDescSize;
  if (__contextType == VQCSST_None) {
    lEncSize += sgcVectorHeaderSize;
    VQ_STREAM_TRACE(lcpMethod, "Desc+Seq+Vector encoding Size = %u", lEncSize);
  }
  // In a new unit the context needs its vector header as well.
  std::uint32_t const lUnitRoom = mUnitSize - sgcDataBeginOffset;
  if (acDescSize + sgcVectorHeaderSize > lUnitRoom) {
    VQ_LOG(VQLL_Error, "-E-", lcpMethod, cFile,
           "I/O data context of %u bytes does not fit into an empty unit of %u bytes, left out", acDescSize,
           lUnitRoom);
    ++mSkipped;
    return;
  }
  if (__freeSpace() < lEncSize) {
    VQ_STREAM_TRACE(lcpMethod, "Alloc+NewContextVector case");
    __closeAndOpenUnit(lcpMethod);
  }
  if (__contextType == VQCSST_None) {
    VQ_STREAM_TRACE(lcpMethod, "NewContextVector case");
    __beginContextVector__(arContext.getSequenceType());
  }
  __beginContextSequence__();
  arContext.encode(*this);
  __endContextSequence__(arContext.numEncodedElements(*this));
  VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-desc)", mOffset);
}

VQCSensorCapturedDataStream::SplitDecision VQCSensorCapturedDataStream::__decideSplit(std::uint32_t acRecordSize,
                                                                                      std::uint32_t acDescSize) const {
  // What the record needs here: its structure, a data vector header when none
  // is open, and the context structure with its descriptor (and a context
  // vector header) when none is open.
  std::uint32_t lNeeded = acRecordSize;
  if (__dataType == VQCSST_None) lNeeded += sgcVectorHeaderSize;
  if (mContextSeqNumElemsOffset == 0) {
    lNeeded += acDescSize;
    if (__contextType == VQCSST_None) lNeeded += sgcVectorHeaderSize;
  }
  VQ_STREAM_TRACE("operator<<", "Encoding length (record+...): %u", lNeeded);
  if (__freeSpace() >= lNeeded) return cFitsHere;
  // A new unit repeats the context vector, the descriptor and the data vector
  // before the record.
  std::uint32_t const lSplitSize = sgcVectorHeaderSize + acDescSize + sgcVectorHeaderSize + acRecordSize;
  return lSplitSize <= mUnitSize - sgcDataBeginOffset ? cNeedsNewUnit : cNeverFits;
}

// Closes the data vector, the context structure and the context vector with
// their counts, then the unit, and opens the next unit.
void VQCSensorCapturedDataStream::__splitUnit(std::uint8_t acRecordType, std::uint32_t& arSeqElems) {
  static char const* const lcpMethod = "operator<<";
  VQ_STREAM_TRACE(lcpMethod, "Alloc+NewContextVector+NewDataVector case");
  if (__dataType == acRecordType) ++arSeqElems;
  *this << gcEndDataVector;
  VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-dataset)", mOffset);
  if (mContextSeqNumElemsOffset != 0) {
    __endContextSequence__(arSeqElems);
    arSeqElems = 0;
  }
  __closeAndOpenUnit(lcpMethod);
}

// The snapshot records of one dataset, each in a record structure of the
// dataset's data vector, opening the context's vector, structure and
// descriptor where they are not open (at the first record and in a new unit).
void VQCSensorCapturedDataStream::__writeDataset(VQCSensorIoDataContext& arContext, VQCSensorDataset& arDataset,
                                                 std::uint32_t acDescSize, std::uint32_t& arSeqElems) {
  static char const* const lcpMethod = "operator<<";
  std::uint8_t const lRecordType = arDataset.getSequenceType();
  VQ_STREAM_TRACE(lcpMethod, "Dataset type = %u", static_cast<unsigned int>(arDataset.getFeatureType()));
  VQCSensorDataset::RecordList const& lrSnapshot = arDataset.getSnapshot();
  VQCSensorDataset::RecordList::const_iterator const lEnd = lrSnapshot.end();
  for (VQCSensorDataset::RecordList::const_iterator lIt = lrSnapshot.begin(); lIt != lEnd; ++lIt) {
    // The walk waits on memory, not on the writing: ask for the record four
    // ahead with its payload, by the address of its block alone.
    if (lEnd - lIt > 4) VQCSensorLatencyRecord::prefetchBlock((lIt + 4)->get());
    VQCSensorDataRecord& lrRecord = **lIt;
    // A plain latency record's size and element count follow from its full
    // flag alone.
    VQCSensorLatencyData const* lpLatency =
        lrRecord.isPlainLatency() ? static_cast<VQCSensorLatencyData const*>(lrRecord.getData().get()) : 0;
    std::uint32_t const lRecordSize =
        (lpLatency ? (lpLatency->isFull() ? cLatencyRecordFullSize : cLatencyRecordShortSize)
                   : lrRecord.encodeSize(*this)) +
        cStructureHeaderSize;
    VQ_STREAM_TRACE(lcpMethod, "Encoding length (record): %u", lRecordSize);
    SplitDecision const lDecision = __decideSplit(lRecordSize, acDescSize);
    if (lDecision == cNeverFits) {
      VQ_LOG(VQLL_Error, "-E-", lcpMethod, cFile,
             "Record of %u bytes does not fit with its context into an empty unit of %u bytes, left out", lRecordSize,
             mUnitSize - sgcDataBeginOffset);
      ++mSkipped;
      continue;
    }
    if (lDecision == cNeedsNewUnit) __splitUnit(lRecordType, arSeqElems);
    if (__contextType == VQCSST_None) __beginContextVector__(arContext.getSequenceType());
    if (mContextSeqNumElemsOffset == 0) {
      __beginContextSequence__();
      arContext.encode(*this);
      arSeqElems = arContext.numEncodedElements(*this);
      VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-desc)", mOffset);
    }
    if (__dataType == VQCSST_None) __beginDataVector__(lRecordType);
    if (lpLatency) {
      __writePlainLatency(lrRecord, *lpLatency);
    } else {
      __beginDataSequence__();
      lrRecord.encode(*this);
      __endDataSequence__(lrRecord.numEncodedElements(*this));
    }
    VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-record)", mOffset);
  }
  if (__dataType != VQCSST_None) {
    ++arSeqElems;
    *this << gcEndDataVector;
    VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-dataset)", mOffset);
  }
}

// A plain latency record's structure in one piece, the same bytes and lines
// as __beginDataSequence__, the record's encode and __endDataSequence__ give:
// its element count is known, so the structure header is written with it.
void VQCSensorCapturedDataStream::__writePlainLatency(VQCSensorDataRecord const& acrRecord,
                                                     VQCSensorLatencyData const& acrData) {
  bool const lFull = acrData.isFull();
  std::uint32_t const lSize = lFull ? cLatencyRecordFullSize : cLatencyRecordShortSize;
  std::uint32_t const lElements = lFull ? cLatencyRecordFullElements : cLatencyRecordShortElements;
  if (cStructureHeaderSize + lSize > __freeSpace()) {
    // No room made: the element writers' own refusal.
    __beginDataSequence__();
    __checkElement(lSize);
  }
  std::uint32_t const lCountOffset = mOffset + 1;
  unsigned char* const lpAt = __take(cStructureHeaderSize + lSize);
  ++mDataNumElems;
  lpAt[0] = __dataType;
  sStoreUInt32(lpAt + 1, lElements);
  VQ_STREAM_TRACE("__beginDataSequence__", "Offset: %u (seq-begin-data), DataNumElemsOffset = %u", lCountOffset + 4,
                  lCountOffset);
  // A plain latency record's time is its own unless it was made for 0
  // ("now"): then it holds a stamp of the time it was made at.
  std::uint32_t lTime = acrRecord.getTime();
  if (!acrRecord.holdsNoTimingDetail()) lTime = acrRecord.getTimingDetail()->getTime();
  if (LogIsEnabled(VQLL_Info)) VQCSensorTimeStamp::logEncoded(lTime);
  sPutPlainLatency(lpAt + cStructureHeaderSize, lTime, acrData);
  VQ_STREAM_TRACE("__endDataSequence__", "Writing %u at offset %u", lElements, lCountOffset);
}
