/*
 * Holds one scope event with its payload bytes and, optionally, a port and a node name, and moves
 * it through the encodable streams. Data comes in through a constructor, by appending or by
 * decoding, and mEventDataSize tells whether mEventData may be dereferenced: at size 0 the pointer
 * is empty. A default-constructed object has no event until decode has filled it, so the category
 * getters and encode must not be called before that. The encoder and the decoder must keep the
 * same field order.
 */
#include "ScopeData.h"

#include <new>

#include "EncodableStream.h"
#include "Exceptions.h"
#include "Log.h"

namespace {
char const* const cFile = "framework/agentcommon/ScopeData";

// Raw bytes of the fixed fields: category, subcategory, names flag, event
// data length.
std::uint32_t const cFixedSize = 1 + 1 + 1 + 4;

// Empties a smart pointer (its assignment refuses an empty source).
template <class T>
void sRelease(VQCPointer<T>& arPointer) {
  // Between these two lines the storage holds no live object, so nothing that could throw or
  // return may come between them.
  arPointer.~VQCPointer<T>();
  new (&arPointer) VQCPointer<T>();
}
}  // namespace

VQCScopeData::VQCScopeData() : mNamesPresent(false), mEventDataSize(0), mLimit(0) {}

// The limit is kept for appendEventData; the bytes given here are not measured against it.
VQCScopeData::VQCScopeData(VQCPointer<VQCScopeEvent> const& acrEvent, unsigned char const* acpBytes,
                           std::uint32_t aLength, std::uint32_t aLimit)
    : mEvent(acrEvent), mNamesPresent(false), mEventDataSize(0), mLimit(aLimit) {
  __setEventData(acpBytes, aLength);
}

VQCScopeData::VQCScopeData(VQCPointer<VQCScopeEvent> const& acrEvent, unsigned char const* acpBytes,
                           std::uint32_t aLength, std::uint32_t aLimit,
                           VQCPointer<VQCWorldWideName> const& acrPortName,
                           VQCPointer<VQCWorldWideName> const& acrNodeName)
    : mEvent(acrEvent),
      mNamesPresent(true),
      mPortName(acrPortName),
      mNodeName(acrNodeName),
      mEventDataSize(0),
      mLimit(aLimit) {
  __setEventData(acpBytes, aLength);
}

VQCScopeData::~VQCScopeData() {}

// Copies the bytes, so the caller keeps its own. The new buffer is filled before it replaces the
// old one.
void VQCScopeData::__setEventData(unsigned char const* acpBytes, std::uint32_t aLength) {
  if (aLength == 0) {
    sRelease(mEventData);
    mEventDataSize = 0;
    return;
  }
  VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCBuffer(aLength, 0), VQPST_Individual, VQPAT_New);
  lBuffer->copy(acpBytes, aLength);
  mEventData = lBuffer;
  mEventDataSize = aLength;
}

void VQCScopeData::appendEventData(unsigned char const* acpBytes, std::uint32_t aLength) {
  if (aLength == 0) return;
  // Added in 64 bits so that the sum cannot wrap around and slip under the limit.
  std::uint64_t const lNewLength = static_cast<std::uint64_t>(mEventDataSize) + aLength;
  // A limit of 0 means no limit. Otherwise the total must stay below it: with a limit of 100 and
  // 60 bytes held, 39 more are accepted and 40 are refused, leaving the data as it was.
  if (mLimit != 0 && lNewLength >= mLimit) {
    VQ_LOG(VQLL_Error, "-E-", "appendEventData", cFile, "Event data of %u bytes cannot grow by %u bytes (limit %u)",
           mEventDataSize, aLength, mLimit);
    throw VQCInvalidEx("Scope data limit reached", VQEC_Invalid);
  }
  if (mEventDataSize == 0) {
    __setEventData(acpBytes, aLength);
    return;
  }
  unsigned int const lOld = mEventDataSize;
  mEventData->setLength(static_cast<unsigned int>(lNewLength));
  // Fetched after setLength, in case resizing moves the storage. The new bytes go behind the lOld
  // bytes already there.
  unsigned char* lpData = static_cast<unsigned char*>(*mEventData);
  for (std::uint32_t i = 0; i < aLength; ++i) lpData[lOld + i] = acpBytes[i];
  mEventDataSize = static_cast<std::uint32_t>(lNewLength);
}

// Points into the object's own buffer, or is 0 without event data. Fetch it again after an append.
unsigned char* VQCScopeData::getEventDataBytes() {
  if (mEventDataSize == 0) return 0;
  return static_cast<unsigned char*>(*mEventData);
}

std::uint8_t VQCScopeData::getCategory() const { return mEvent->getCategory(); }
std::uint8_t VQCScopeData::getSubcategory() const { return mEvent->getSubcategory(); }

void VQCScopeData::encode(VQCEncodableOutStream& arOut) const {
  unsigned char const lCategory = getCategory();
  unsigned char const lSubcategory = getSubcategory();
  arOut << lCategory << lSubcategory;
  if (mEventDataSize != 0) {
    arOut << *mEventData;
  } else {
    // An empty buffer is written even without event data, because decode expects one at this
    // place.
    VQCBuffer lEmpty(static_cast<unsigned char const*>(0), 0);
    arOut << lEmpty;
  }
  unsigned char const lNames = mNamesPresent ? 1 : 0;
  arOut << lNames;
  if (mNamesPresent) {
    mPortName->encode(arOut);
    mNodeName->encode(arOut);
  }
}

// Reads into locals first, so input that ends early or is malformed throws before the object
// changes. mLimit is not part of the stream and keeps its value.
void VQCScopeData::decode(VQCEncodableInStream& arIn) {
  unsigned char lCategory = 0;
  unsigned char lSubcategory = 0;
  arIn >> lCategory >> lSubcategory;
  VQCPointer<VQCBuffer> lEventData;
  arIn >> lEventData;
  unsigned char lNames = 0;
  arIn >> lNames;
  // encode writes only 0 or 1, so another value means the input is not scope data.
  if (lNames > 1) throw VQCInvalidEx("Malformed scope data: names flag", VQEC_Invalid);
  VQCPointer<VQCWorldWideName> lPortName;
  VQCPointer<VQCWorldWideName> lNodeName;
  if (lNames == 1) {
    lPortName = VQCPointer<VQCWorldWideName>(new (std::nothrow) VQCWorldWideName(), VQPST_Individual, VQPAT_New);
    lNodeName = VQCPointer<VQCWorldWideName>(new (std::nothrow) VQCWorldWideName(), VQPST_Individual, VQPAT_New);
    lPortName->decode(arIn);
    lNodeName->decode(arIn);
  }
  // Everything read: take it over.
  mEvent = VQCPointer<VQCScopeEvent>(new (std::nothrow) VQCScopeEvent(lCategory, lSubcategory), VQPST_Individual,
                                     VQPAT_New);
  if (lEventData->getLength() != 0) {
    mEventData = lEventData;
    mEventDataSize = lEventData->getLength();
  } else {
    sRelease(mEventData);
    mEventDataSize = 0;
  }
  mNamesPresent = lNames == 1;
  if (mNamesPresent) {
    mPortName = lPortName;
    mNodeName = lNodeName;
  } else {
    // The object may hold names from earlier use; they are dropped so that they do not outlive the
    // flag.
    sRelease(mPortName);
    sRelease(mNodeName);
  }
}

std::uint32_t VQCScopeData::encodeSize() const {
  std::uint32_t lSize = 4;
  if (mEventDataSize != 0) lSize += 5 + mEventDataSize;
  if (mNamesPresent) lSize += 2 * (5 + VQCWorldWideName::cBinarySize);
  return lSize;
}

std::uint32_t VQCScopeData::numEncodedElements() const {
  std::uint32_t lCount = 2;
  if (mEventDataSize != 0) lCount += 1;
  if (mNamesPresent) lCount += 2;
  return lCount;
}

// The raw size without stream overhead: 10 bytes of event data with both names give 7 + 10 + 2 * 8
// = 33.
std::uint32_t VQCScopeData::size() const {
  return cFixedSize + mEventDataSize + (mNamesPresent ? 2 * VQCWorldWideName::cBinarySize : 0);
}
