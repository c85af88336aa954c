// VQCSensorCapturedDataStream: the answer to one GetData request as a series of
// units, each a complete captured-data response (type 23) of at most the unit
// size. A unit starts with the 33-byte unit header; its octet payload is the
// captured-data structure (0x8c): the version, then context vectors of context
// structures (descriptor plus data vectors of record structures). Every value
// is one tagged big-endian element.
//
// The scalar and list writers never open a unit: whoever writes an element has
// made room for it first. Only the record writer (operator<< of a data
// context) decides where a unit ends; when the next record does not fit it
// closes every open vector and structure and continues in a new unit, where it
// writes the context's descriptor again.
#ifndef VQ_SENSOR_SENSORCAPTUREDDATASTREAM_H
#define VQ_SENSOR_SENSORCAPTUREDDATASTREAM_H

#include <atomic>
#include <cstdint>

#include "Buffer.h"
#include "BufferStream.h"
#include "ElementCodec.h"
#include "IpAddress.h"
#include "Pointer.h"
#include "VQList.h"
#include "VQString.h"

class VQCSensorOldUniqueLunIdSource;
class VQCSensorSystem;
class VQCSensorIoDataContext;
class VQCSensorDataset;
class VQCSensorDataRecord;
class VQCSensorLatencyData;

// Structure tags of the captured-data stream.
enum VQESensorStructureType : std::uint8_t {
  VQCSST_None = 0,
  VQCSST_Message = 0x0c,
  VQCSST_LatencyRecord = 0x1c,
  VQCSST_ScopeRecord = 0x2c,
  VQCSST_IoPath = 0x5c,
  VQCSST_ScsiLun = 0x6c,
  VQCSST_FcInitiator = 0x7c,
  VQCSST_CapturedData = 0x8c
};

// Written into the stream like a value to close the open context or data vector.
enum VQCSensorStreamManipulator : std::uint32_t { VQCSSM_EndContextVector = 1, VQCSSM_EndDataVector = 2 };
extern VQCSensorStreamManipulator const gcEndContextVector;
extern VQCSensorStreamManipulator const gcEndDataVector;

// Set by the generic feature module at the end of each GetData it served,
// cleared when it answers a Handshake. While it is set, contexts that were
// offered once and have no records are left out.
extern std::atomic<std::uint8_t> gGetDataServed;

class VQCSensorCapturedDataStream {
 public:
  static constexpr std::uint32_t sgcDataBeginOffset = 33;
  static constexpr std::uint32_t sgcVectorHeaderSize = 6;
  // Element tags.
  static constexpr unsigned char sgcTagVector = VQET_Vector;

  // Opens the first unit.
  VQCSensorCapturedDataStream(VQCSensorSystem* apOwner, std::uint32_t acMessageVersion, std::uint32_t acVersion,
                              std::uint32_t acRequestNumber, VQCPointer<VQCIpAddress> const& acrAddress,
                              std::uint32_t acUnitSize);
  virtual ~VQCSensorCapturedDataStream();
  VQCSensorCapturedDataStream(VQCSensorCapturedDataStream const&) = delete;
  VQCSensorCapturedDataStream& operator=(VQCSensorCapturedDataStream const&) = delete;

  // The finished units, in order. The first call closes the last unit; later
  // calls return the same list.
  virtual VQCList<VQCPointer<VQCBuffer> >& get();
  virtual VQCList<VQCPointer<VQCBuffer> > const& get() const;

  VQCSensorSystem* getOwner() { return mOwner; }
  std::uint32_t getVersion() const { return mVersion; }
  bool isMultipathMode() const { return mMultipathMode; }
  void setMultipathActive() { mMultipathMode = true; }
  std::uint32_t getUnitSize() const { return mUnitSize; }
  // Where SCSI LUN descriptors look up former unique LUN ids (the owner's data
  // manager); none until set, and then no LUN has a former id.
  void setOldUniqueLunIdSource(VQCSensorOldUniqueLunIdSource const* apSource) { mOldUniqueLunIds = apSource; }
  VQCSensorOldUniqueLunIdSource const* getOldUniqueLunIdSource() const { return mOldUniqueLunIds; }

  // Scalar writers: one tagged element each, into the current unit.
  VQCSensorCapturedDataStream& operator<<(std::int8_t const& acrParam);
  VQCSensorCapturedDataStream& operator<<(std::uint8_t const& acrParam);
  VQCSensorCapturedDataStream& operator<<(std::int16_t const& acrParam);
  VQCSensorCapturedDataStream& operator<<(std::uint16_t const& acrParam);
  VQCSensorCapturedDataStream& operator<<(std::int32_t const& acrParam);
  VQCSensorCapturedDataStream& operator<<(std::uint32_t const& acrParam);
  VQCSensorCapturedDataStream& operator<<(std::int64_t const& acrParam);
  VQCSensorCapturedDataStream& operator<<(std::uint64_t const& acrParam);
  VQCSensorCapturedDataStream& operator<<(VQCString const& acrParam);
  VQCSensorCapturedDataStream& operator<<(VQCBuffer const& acrParam);
  VQCSensorCapturedDataStream& operator<<(VQCPointer<VQCBuffer> const& acrParam);

  // List writers. A vector of u32 elements; the 20 latency buckets as such a
  // vector (106 bytes); the bytes of several buffers as one octet element
  // (nothing for an empty list).
  VQCSensorCapturedDataStream& operator<<(VQCList<std::uint32_t> const& acrNumList);
  VQCSensorCapturedDataStream& operator<<(std::uint32_t const (&acrBuckets)[20]);
  VQCSensorCapturedDataStream& operator<<(VQCList<VQCPointer<VQCBuffer> > const& acrBuffers);

  // Closes the open context vector (1) or data vector (2); nothing when none
  // is open.
  VQCSensorCapturedDataStream& operator<<(VQCSensorStreamManipulator const& acrManipulator);

  // The record writer: the context's descriptor and the records of its
  // dataset snapshots, split over units where needed.
  VQCSensorCapturedDataStream& operator<<(VQCPointer<VQCSensorIoDataContext> const& acrContext);

  // Number of items the record writer left out because they cannot fit into
  // an empty unit.
  std::uint32_t getSkippedCount() const { return mSkipped; }

 private:
  void __alloc__();
  void __endcurrent__();
  void __post__() {
    if (mOffset > mUnitSize) __postFailed();
  }
  void __finalize__();

  void __beginContextVector__(std::uint8_t acType);
  void __beginDataVector__(std::uint8_t acType);
  void __beginContextSequence__();
  void __beginDataSequence__();
  void __endContextVector__();
  void __endDataVector__();
  void __endContextSequence__(std::uint32_t acNumSeqElems);
  void __endDataSequence__(std::uint32_t acNumSeqElems);

  // Room for an element of acSize bytes in the current unit: one comparison;
  // the checks with their texts run only when it fails.
  void __checkElement(std::uint32_t acSize) {
    if (__builtin_expect(acSize > mUnitSize - mOffset, 0)) __elementDoesNotFit(acSize);
  }
  [[noreturn]] void __elementDoesNotFit(std::uint32_t acSize);
  [[noreturn]] void __postFailed();
  void __checkRoom(std::uint32_t acSize, char const* acpMethod, char const* acpUnitText, char const* acpRoomText);
  // The next acCount bytes of the current unit, which the caller has checked.
  unsigned char* __take(std::uint32_t acCount) {
    unsigned char* lpAt = mpUnit + mOffset;
    mOffset += acCount;
    return lpAt;
  }
  // A tag and a big-endian value of the given width.
  template <class U>
  void __putFixed(unsigned char acTag, U aValue);
  void __putCounted(unsigned char acTag, void const* acpBytes, std::uint32_t acLength, bool acNul);
  void __patch(std::uint32_t acOffset, std::uint32_t acValue);
  std::uint32_t __openHeader(unsigned char acTag, int acElementTag = -1);
  std::uint32_t __freeSpace() const { return mUnitSize - mOffset; }
  void __closeAndOpenUnit(char const* acpMethod);

  // The record writer's parts.
  void __writeContext(VQCPointer<VQCSensorIoDataContext> const& acrContext);
  void __writeDescriptorOnly(VQCSensorIoDataContext& arContext, std::uint32_t acDescSize);
  void __writeDataset(VQCSensorIoDataContext& arContext, VQCSensorDataset& arDataset, std::uint32_t acDescSize,
                      std::uint32_t& arSeqElems);
  // Whether the record with its headers still fits into the current unit,
  // and if not, whether it fits into a new one (left out when not).
  enum SplitDecision { cFitsHere, cNeedsNewUnit, cNeverFits };
  SplitDecision __decideSplit(std::uint32_t acRecordSize, std::uint32_t acDescSize) const;
  void __splitUnit(std::uint8_t acRecordType, std::uint32_t& arSeqElems);
  void __writePlainLatency(VQCSensorDataRecord const& acrRecord, VQCSensorLatencyData const& acrData);

  VQCSensorSystem* mOwner;
  std::uint32_t mMessageVersion;
  std::uint32_t mVersion;
  std::uint32_t mRequestNumber;
  VQCPointer<VQCIpAddress> mAddress;
  VQCSensorOldUniqueLunIdSource const* mOldUniqueLunIds = 0;
  // Units are cut from slabs: one allocation for many units, and no zero
  // fill, since a unit is handed out at its written length. A unit's buffer
  // object and its count live in the slab beside its bytes, and each unit
  // holds a share of its slab. A unit larger than a slab is allocated alone.
  struct UnitSlab;
  struct UnitSlot;
  static void __releaseUnit(VQCBlockReferenceCount* apCount);
  static void __dropSlabShare(UnitSlab* apSlab);
  // The stream's share of the slab it cuts units from (none before the first).
  struct SlabShare {
    SlabShare() : mpSlab(0) {}
    ~SlabShare();
    SlabShare(SlabShare const&) = delete;
    SlabShare& operator=(SlabShare const&) = delete;
    UnitSlab* mpSlab;
  };
  VQCPointer<VQCBuffer> __newUnit();

  // The units opened so far, the current one last; they move to mOutBuffers
  // when the stream is finalized.
  VQCList<VQCPointer<VQCBuffer> > mUnits;
  VQCList<VQCPointer<VQCBuffer> > mOutBuffers;
  SlabShare mSlab;
  std::uint32_t mSlabUsed;
  std::uint32_t mUnitSize;
  std::uint32_t mNumCapturedDataElems;
  std::uint8_t __contextType;
  std::uint8_t __dataType;
  std::uint32_t mContextNumElems;
  std::uint32_t mDataNumElems;
  std::uint32_t mContextNumElemsOffset;
  std::uint32_t mDataNumElemsOffset;
  std::uint32_t mContextSeqNumElemsOffset;
  std::uint32_t mDataSeqNumElemsOffset;
  bool mMultipathMode;
  std::uint32_t mSkipped;
  // The bytes of the current unit and the write offset in them. The elements
  // are written here directly; the unit's buffer takes the offset as its
  // length when the unit is closed.
  unsigned char* mpUnit;
  std::uint32_t mOffset;
};

// ---- the element writers, inline: each is one room check and raw stores.

template <class U>
inline void VQCSensorCapturedDataStream::__putFixed(unsigned char acTag, U aValue) {
  unsigned char* lpAt = __take(1 + sizeof(U));
  lpAt[0] = acTag;
  for (unsigned int i = 0; i < sizeof(U); ++i) {
    lpAt[1 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(aValue) >> (8 * (sizeof(U) - 1 - i)));
  }
}

#define VQ_STREAM_SCALAR(type, utype, tag)                                                   \
  inline VQCSensorCapturedDataStream& VQCSensorCapturedDataStream::operator<<(type const& acrParam) { \
    __checkElement(1 + sizeof(type));                                                        \
    __putFixed<utype>(tag, static_cast<utype>(acrParam));                                    \
    __post__();                                                                              \
    return *this;                                                                            \
  }
VQ_STREAM_SCALAR(std::int8_t, std::uint8_t, VQET_Int8)
VQ_STREAM_SCALAR(std::uint8_t, std::uint8_t, VQET_UInt8)
VQ_STREAM_SCALAR(std::int16_t, std::uint16_t, VQET_Int16)
VQ_STREAM_SCALAR(std::uint16_t, std::uint16_t, VQET_UInt16)
VQ_STREAM_SCALAR(std::int32_t, std::uint32_t, VQET_Int32)
VQ_STREAM_SCALAR(std::uint32_t, std::uint32_t, VQET_UInt32)
VQ_STREAM_SCALAR(std::int64_t, std::uint64_t, VQET_Int64)
VQ_STREAM_SCALAR(std::uint64_t, std::uint64_t, VQET_UInt64)
#undef VQ_STREAM_SCALAR

#endif
