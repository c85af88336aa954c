#include "SensorCapturedDataStream.h"

#include <new>

#include "AllocatedBuffer.h"
#include "Clib.h"
#include "ElementCodec.h"
#include "Encodable.h"
#include "Log.h"
#include "NapUnitHeader.h"
#include "SensorIoDataContext.h"

namespace {
char const* const cFile = "backend/sensor/SensorCapturedDataStream";

// Trace lines cost a formatted call each; the writer is on the answer's hot path.
#define VQ_STREAM_TRACE(method, ...) \
  do {                                                                            \
    if (LogIsEnabled(VQLL_Trace)) VQ_LOG(VQLL_Trace, "-T-", (method), cFile, __VA_ARGS__); \
  } while (0)

// Unit header offsets of the two back-patched counts, and where the octet
// payload (the captured-data structure) starts.
std::uint32_t const cOctetCountOffset = gcNapOctetCountOffset;
std::uint32_t const cCapturedDataCountOffset = gcNapBodyElementCountOffset;
std::uint32_t const cPayloadStart = gcNapBodyOffset;
static_assert(VQCSensorCapturedDataStream::sgcDataBeginOffset == gcNapUnitHeaderSize, "unit header size");
// Header of one structure: tag and u32 count.
std::uint32_t const cStructureHeaderSize = 5;

unsigned char const cTagUInt32 = VQET_UInt32, cTagString = VQET_String, cTagOctets = VQET_Octets;
// Builds one element (or header) with the element codec in a local image and
// writes it into the unit with one raw write.
template <unsigned int N, class F>
void sEmit(VQCBufferOutStream& arOut, F aFill) {
  unsigned char lImage[N];
  VQCElementEncoder lEncoder(lImage, N);
  aFill(lEncoder);
  arOut.writeBytes(lImage, lEncoder.getOffset());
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
      mSkipped(0) {
  __alloc__();
}

VQCSensorCapturedDataStream::~VQCSensorCapturedDataStream() {
  mUnitSize = 0;
  mOutStreams.clear();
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

void VQCSensorCapturedDataStream::__alloc__() {
  VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCAllocatedBuffer(mUnitSize, 0), VQPST_Individual, VQPAT_New);
  VQCPointer<VQCBufferOutStream> lStream(new (std::nothrow) VQCBufferOutStream(lBuffer), VQPST_Individual, VQPAT_New);
  mOutStreams.push_back(lStream);
  mCurrentStream = lStream;
  VQ_STREAM_TRACE("__alloc__", "Offset: %u", mCurrentStream->getOffset());

  // The unit header; the octet count and the element count stay 0 until the
  // unit is closed.
  VQSNapUnitHeader lHeader;
  lHeader.mMessageVersion = static_cast<unsigned char>(mMessageVersion);
  lHeader.mRequestType = 4;    // GetData
  lHeader.mResponseType = 23;  // captured data
  lHeader.mRequestNumber = mRequestNumber;
  lHeader.mSender = mAddress->getNumberForm();
  lHeader.mOctetCount = 0;
  lHeader.mBodyTag = VQCSST_CapturedData;
  lHeader.mBodyElementCount = 0;
  lHeader.mBodyVersion = static_cast<unsigned char>(mVersion);
  unsigned char lBytes[gcNapUnitHeaderSize];
  VQNapWriteUnitHeader(lBytes, lHeader);
  mCurrentStream->writeBytes(lBytes, sizeof(lBytes));
  mNumCapturedDataElems = 1;
  VQ_STREAM_TRACE("__alloc__", "Offset: %u", mCurrentStream->getOffset());
}

void VQCSensorCapturedDataStream::__endcurrent__() {
  VQ_ASSERT(this->mCurrentStream != 0, "this->mCurrentStream != __null", "__endcurrent__", cFile);
  std::uint32_t lOffset = mCurrentStream->getOffset();
  VQ_STREAM_TRACE("__endcurrent__", "Writing %u (num-octets) at offset %u", lOffset - cPayloadStart,
                  cOctetCountOffset);
  mCurrentStream->writeAt(cOctetCountOffset, ClibHtonl(lOffset - cPayloadStart));
  VQ_STREAM_TRACE("__endcurrent__", "Writing %u (num-captured-data-elems) at offset %u", mNumCapturedDataElems,
                  cCapturedDataCountOffset);
  mCurrentStream->writeAt(cCapturedDataCountOffset, ClibHtonl(mNumCapturedDataElems));
}

void VQCSensorCapturedDataStream::__post__() {
  VQ_ASSERT(this->mCurrentStream->getOffset() <= this->mUnitSize, "this->mCurrentStream->getOffset() <= this->mUnitSize",
            "__post__", cFile);
}

void VQCSensorCapturedDataStream::__finalize__() {
  VQ_ASSERT(false == this->mOutStreams.isEmpty(), "false == this->mOutStreams.isEmpty()", "__finalize__", cFile);
  __endcurrent__();
  for (VQCList<VQCPointer<VQCBufferOutStream> >::iterator lIt = mOutStreams.begin(); lIt != mOutStreams.end(); ++lIt) {
    mOutBuffers.push_back((*lIt)->getWrittenBuffer());
  }
}

std::uint32_t VQCSensorCapturedDataStream::__freeSpace() const {
  return mUnitSize - mCurrentStream->getOffset();
}

// ---------------------------------------------------------------- scalar writers

void VQCSensorCapturedDataStream::__checkRoom(std::uint32_t acSize, char const* acpMethod, char const* acpUnitText,
                                              char const* acpRoomText) {
  VQ_ASSERT(false == this->mOutStreams.isEmpty(), "false == this->mOutStreams.isEmpty()", acpMethod, cFile);
  VQ_ASSERT(acSize <= this->mUnitSize, acpUnitText, acpMethod, cFile);
  VQ_ASSERT(acSize <= (this->mCurrentStream->getLength() - this->mCurrentStream->getOffset()), acpRoomText, acpMethod,
            cFile);
}

#define VQ_CHECK_ELEMENT(size)                                                                                   \
  __checkRoom((size), "operator<<", "VQCEncodable::encodeSize(acrParam) <= this->mUnitSize",                     \
              "VQCEncodable::encodeSize(acrParam) <= (this->mCurrentStream->getLength() - "                      \
              "this->mCurrentStream->getOffset())")

// One fixed-size element of N bytes, written with the encoder's put operation.
template <unsigned int N, class T, class V>
VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::__writeScalar(T const& acrParam,
                                                                        void (VQCElementEncoder::*apPut)(V)) {
  VQ_CHECK_ELEMENT(VQCEncodable::encodeSize(acrParam));
  sEmit<N>(*mCurrentStream, [&](VQCElementEncoder& arEncoder) { (arEncoder.*apPut)(acrParam); });
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::int8_t const& acrParam) {
  return __writeScalar<2>(acrParam, &VQCElementEncoder::putInt8);
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::uint8_t const& acrParam) {
  return __writeScalar<2>(acrParam, &VQCElementEncoder::putUInt8);
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::int16_t const& acrParam) {
  return __writeScalar<3>(acrParam, &VQCElementEncoder::putInt16);
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::uint16_t const& acrParam) {
  return __writeScalar<3>(acrParam, &VQCElementEncoder::putUInt16);
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::int32_t const& acrParam) {
  return __writeScalar<5>(acrParam, &VQCElementEncoder::putInt32);
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::uint32_t const& acrParam) {
  return __writeScalar<5>(acrParam, &VQCElementEncoder::putUInt32);
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::int64_t const& acrParam) {
  return __writeScalar<9>(acrParam, &VQCElementEncoder::putInt64);
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::uint64_t const& acrParam) {
  return __writeScalar<9>(acrParam, &VQCElementEncoder::putUInt64);
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCString const& acrParam) {
  VQ_CHECK_ELEMENT(VQCEncodable::encodeSize(acrParam));
  *mCurrentStream << cTagString << acrParam;
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCBuffer const& acrParam) {
  VQ_ASSERT(0 != acrParam.getLength(), "0 != acrParam.getLength()", "operator<<", cFile);
  VQ_CHECK_ELEMENT(VQCEncodable::encodeSize(acrParam));
  *mCurrentStream << cTagOctets << acrParam;
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCPointer<VQCBuffer> const& acrParam) {
  return *this << *acrParam;
}

#undef VQ_CHECK_ELEMENT

// ---------------------------------------------------------------- list writers

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCList<std::uint32_t> const& acrNumList) {
  VQ_ASSERT(0 != acrNumList.size(), "0 != acrNumList.size()", "operator<<", cFile);
  std::uint32_t const lSize = sgcVectorHeaderSize + acrNumList.size() * (1 + sizeof(std::uint32_t));
  __checkRoom(lSize, "operator<<", "sgcVectorHeaderSize + acrNumList.size() * (1 + sizeof(uint32)) <= this->mUnitSize",
              "sgcVectorHeaderSize + acrNumList.size() * (1 + sizeof(uint32)) <= (this->mCurrentStream->getLength() - "
              "this->mCurrentStream->getOffset())");
  sEmit<sgcVectorHeaderSize>(*mCurrentStream,
                              [&](VQCElementEncoder& arEncoder) { arEncoder.putVector(cTagUInt32, acrNumList.size()); });
  for (VQCList<std::uint32_t>::const_iterator lIt = acrNumList.begin(); lIt != acrNumList.end(); ++lIt) {
    sEmit<5>(*mCurrentStream, [&](VQCElementEncoder& arEncoder) { arEncoder.putUInt32(*lIt); });
  }
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(std::uint32_t const (&acrBuckets)[20]) {
  sEmit<sgcVectorHeaderSize + 20 * 5>(*mCurrentStream, [&](VQCElementEncoder& arEncoder) {
    arEncoder.putVector(cTagUInt32, 20);
    for (int i = 0; i < 20; ++i) arEncoder.putUInt32(acrBuckets[i]);
  });
  __post__();
  return *this;
}

VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(VQCList<VQCPointer<VQCBuffer> > const& acrBuffers) {
  if (acrBuffers.isEmpty()) return *this;
  std::uint32_t lTotalBufferLength = 0;
  for (VQCList<VQCPointer<VQCBuffer> >::const_iterator lIt = acrBuffers.begin(); lIt != acrBuffers.end(); ++lIt) {
    lTotalBufferLength += (*lIt)->getLength();
  }
  __checkRoom(1 + sizeof(std::uint32_t) + lTotalBufferLength, "operator<<",
              "1 + sizeof(uint32) + lTotalBufferLength <= this->mUnitSize",
              "1 + sizeof(uint32) + lTotalBufferLength <= (this->mCurrentStream->getLength() - "
              "this->mCurrentStream->getOffset())");
  unsigned int const lLength = ClibHtonl(lTotalBufferLength);
  *mCurrentStream << cTagOctets << lLength;
  for (VQCList<VQCPointer<VQCBuffer> >::const_iterator lIt = acrBuffers.begin(); lIt != acrBuffers.end(); ++lIt) {
    VQCBuffer const& lrBuffer = **lIt;
    mCurrentStream->writeBytes(static_cast<unsigned char const*>(lrBuffer), lrBuffer.getLength());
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

void VQCSensorCapturedDataStream::__beginContextVector__(std::uint8_t acType) {
  VQ_ASSERT(VQCSST_None == this->__contextType, "VQCSST_None == this->__contextType", "__beginContextVector__", cFile);
  mContextNumElemsOffset = mCurrentStream->getOffset() + 2;
  sEmit<sgcVectorHeaderSize>(*mCurrentStream, [&](VQCElementEncoder& arEncoder) { arEncoder.putVector(acType, 0); });
  VQ_STREAM_TRACE("__beginContextVector__", "Offset: %u (vector-begin-ctxt), ContextNumElemsOffset = %u",
                  mCurrentStream->getOffset(), mContextNumElemsOffset);
  __contextType = acType;
}

void VQCSensorCapturedDataStream::__beginDataVector__(std::uint8_t acType) {
  VQ_ASSERT(VQCSST_None == this->__dataType, "VQCSST_None == this->__dataType", "__beginDataVector__", cFile);
  mDataNumElemsOffset = mCurrentStream->getOffset() + 2;
  sEmit<sgcVectorHeaderSize>(*mCurrentStream, [&](VQCElementEncoder& arEncoder) { arEncoder.putVector(acType, 0); });
  VQ_STREAM_TRACE("__beginDataVector__", "Offset: %u (vector-begin-data), DataNumElemsOffset = %u",
                  mCurrentStream->getOffset(), mDataNumElemsOffset);
  __dataType = acType;
}

void VQCSensorCapturedDataStream::__beginContextSequence__() {
  VQ_ASSERT(VQCSST_None != this->__contextType, "VQCSST_None != this->__contextType", "__beginContextSequence__",
            cFile);
  mContextSeqNumElemsOffset = mCurrentStream->getOffset() + 1;
  sEmit<cStructureHeaderSize>(*mCurrentStream,
                              [&](VQCElementEncoder& arEncoder) { arEncoder.putStructure(__contextType, 0); });
  VQ_STREAM_TRACE("__beginContextSequence__", "Offset: %u (seq-begin-ctxt), ContextNumElemsOffset = %u",
                  mCurrentStream->getOffset(), mContextSeqNumElemsOffset);
  ++mContextNumElems;
}

void VQCSensorCapturedDataStream::__beginDataSequence__() {
  VQ_ASSERT(VQCSST_None != this->__dataType, "VQCSST_None != this->__dataType", "__beginDataSequence__", cFile);
  mDataSeqNumElemsOffset = mCurrentStream->getOffset() + 1;
  sEmit<cStructureHeaderSize>(*mCurrentStream,
                              [&](VQCElementEncoder& arEncoder) { arEncoder.putStructure(__dataType, 0); });
  VQ_STREAM_TRACE("__beginDataSequence__", "Offset: %u (seq-begin-data), DataNumElemsOffset = %u",
                  mCurrentStream->getOffset(), mDataSeqNumElemsOffset);
  ++mDataNumElems;
}

void VQCSensorCapturedDataStream::__endContextVector__() {
  if (mContextNumElems == 0) return;
  VQ_STREAM_TRACE("__endContextVector__", "Writing %u at offset %u", mContextNumElems, mContextNumElemsOffset);
  mCurrentStream->writeAt(mContextNumElemsOffset, ClibHtonl(mContextNumElems));
  mContextNumElems = 0;
  mContextNumElemsOffset = 0;
  __contextType = VQCSST_None;
  ++mNumCapturedDataElems;
}

void VQCSensorCapturedDataStream::__endDataVector__() {
  if (mDataNumElems == 0) return;
  VQ_STREAM_TRACE("__endDataVector__", "Writing %u at offset %u", mDataNumElems, mDataNumElemsOffset);
  mCurrentStream->writeAt(mDataNumElemsOffset, ClibHtonl(mDataNumElems));
  mDataNumElems = 0;
  mDataNumElemsOffset = 0;
  __dataType = VQCSST_None;
}

void VQCSensorCapturedDataStream::__endContextSequence__(std::uint32_t acNumSeqElems) {
  VQ_ASSERT(0 != acNumSeqElems, "0 != acNumSeqElems", "__endContextSequence__", cFile);
  VQ_STREAM_TRACE("__endContextSequence__", "Writing %u at offset %u", acNumSeqElems, mContextSeqNumElemsOffset);
  mCurrentStream->writeAt(mContextSeqNumElemsOffset, ClibHtonl(acNumSeqElems));
  mContextSeqNumElemsOffset = 0;
}

void VQCSensorCapturedDataStream::__endDataSequence__(std::uint32_t acNumSeqElems) {
  VQ_ASSERT(0 != acNumSeqElems, "0 != acNumSeqElems", "__endDataSequence__", cFile);
  VQ_STREAM_TRACE("__endDataSequence__", "Writing %u at offset %u", acNumSeqElems, mDataSeqNumElemsOffset);
  mCurrentStream->writeAt(mDataSeqNumElemsOffset, ClibHtonl(acNumSeqElems));
  mDataSeqNumElemsOffset = 0;
}

// ---------------------------------------------------------------- record writer

void VQCSensorCapturedDataStream::__closeAndOpenUnit(char const* acpMethod) {
  *this << gcEndContextVector;
  VQ_STREAM_TRACE(acpMethod, "Offset: %u (after-context-vector)", mCurrentStream->getOffset());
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
  // Room in an empty unit for what follows the unit header.
  std::uint32_t const lUnitRoom = mUnitSize - sgcDataBeginOffset;
  std::uint32_t const lDescSize = lrContext.encodeSize(*this) + cStructureHeaderSize;
  VQ_STREAM_TRACE(lcpMethod, "Desc+Seq encoding Size = %u", lDescSize);

  if (!lHasRecords) {
    std::uint32_t lEncSize = lDescSize;
    if (__contextType == VQCSST_None) {
      lEncSize += sgcVectorHeaderSize;
      VQ_STREAM_TRACE(lcpMethod, "Desc+Seq+Vector encoding Size = %u", lEncSize);
    }
    // In a new unit the context needs its vector header as well.
    if (lDescSize + sgcVectorHeaderSize > lUnitRoom) {
      VQ_LOG(VQLL_Error, "-E-", lcpMethod, cFile,
             "I/O data context of %u bytes does not fit into an empty unit of %u bytes, left out", lDescSize,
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
      __beginContextVector__(lrContext.getSequenceType());
    }
    __beginContextSequence__();
    lrContext.encode(*this);
    __endContextSequence__(lrContext.numEncodedElements(*this));
    VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-desc)", mCurrentStream->getOffset());
    return;
  }

  std::uint32_t lSeqElems = 0;
  VQCSensorIoDataContext::DatasetMap const& lrDatasets = lrContext.getDatasets();
  for (VQCSensorIoDataContext::DatasetMap::const_iterator lSet = lrDatasets.begin(); lSet != lrDatasets.end();
       ++lSet) {
    VQCSensorDataset& lrDataset = *lSet->second;
    std::uint8_t const lRecordType = lrDataset.getSequenceType();
    VQ_STREAM_TRACE(lcpMethod, "Dataset type = %u", static_cast<unsigned int>(lrDataset.getFeatureType()));
    VQCSensorDataset::RecordList const& lrSnapshot = lrDataset.getSnapshot();
    for (VQCSensorDataset::RecordList::const_iterator lIt = lrSnapshot.begin(); lIt != lrSnapshot.end(); ++lIt) {
      VQCSensorDataRecord& lrRecord = **lIt;
      std::uint32_t const lRecordSize = lrRecord.encodeSize(*this) + cStructureHeaderSize;
      VQ_STREAM_TRACE(lcpMethod, "Encoding length (record): %u", lRecordSize);
      std::uint32_t lNeeded = lRecordSize;
      if (__dataType == VQCSST_None) lNeeded += sgcVectorHeaderSize;
      if (mContextSeqNumElemsOffset == 0) {
        lNeeded += lDescSize;
        if (__contextType == VQCSST_None) lNeeded += sgcVectorHeaderSize;
      }
      VQ_STREAM_TRACE(lcpMethod, "Encoding length (record+...): %u", lNeeded);
      if (__freeSpace() < lNeeded) {
        // A new unit repeats the context vector, the descriptor and the data
        // vector before the record.
        std::uint32_t const lSplitSize = sgcVectorHeaderSize + lDescSize + sgcVectorHeaderSize + lRecordSize;
        if (lSplitSize > lUnitRoom) {
          VQ_LOG(VQLL_Error, "-E-", lcpMethod, cFile,
                 "Record of %u bytes does not fit with its context into an empty unit of %u bytes, left out",
                 lRecordSize, lUnitRoom);
          ++mSkipped;
          continue;
        }
        VQ_STREAM_TRACE(lcpMethod, "Alloc+NewContextVector+NewDataVector case");
        if (__dataType == lRecordType) ++lSeqElems;
        *this << gcEndDataVector;
        VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-dataset)", mCurrentStream->getOffset());
        if (mContextSeqNumElemsOffset != 0) {
          __endContextSequence__(lSeqElems);
          lSeqElems = 0;
        }
        __closeAndOpenUnit(lcpMethod);
      }
      if (__contextType == VQCSST_None) __beginContextVector__(lrContext.getSequenceType());
      if (mContextSeqNumElemsOffset == 0) {
        __beginContextSequence__();
        lrContext.encode(*this);
        lSeqElems = lrContext.numEncodedElements(*this);
        VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-desc)", mCurrentStream->getOffset());
      }
      if (__dataType == VQCSST_None) __beginDataVector__(lRecordType);
      __beginDataSequence__();
      lrRecord.encode(*this);
      __endDataSequence__(lrRecord.numEncodedElements(*this));
      VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-record)", mCurrentStream->getOffset());
    }
    if (__dataType != VQCSST_None) {
      ++lSeqElems;
      *this << gcEndDataVector;
      VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-dataset)", mCurrentStream->getOffset());
    }
  }
  // Every record left out leaves no context structure behind.
  if (mContextSeqNumElemsOffset != 0) {
    __endContextSequence__(lSeqElems);
    VQ_STREAM_TRACE(lcpMethod, "Offset: %u (after-context)", mCurrentStream->getOffset());
  }
}
