/*
 * Manages one run of bytes through a length, a capacity and a flag that says whether the storage
 * was allocated here or lent by a creator. setLength and copy both check the bounds and allocate
 * the new block before they release the old one, so a throw leaves the buffer as it was. Growth
 * replaces the block, so pointers taken earlier through the byte conversions are then invalid.
 */
#include "Buffer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Exceptions.h"

namespace {

// Storage is never null, so that the byte conversions always give a pointer.
unsigned char* sAllocate(unsigned int acSize) {
  // The trailing () zeroes the block; the owning constructor relies on it for its zero bytes.
  unsigned char* lpData = new (std::nothrow) unsigned char[acSize == 0 ? 1 : acSize]();
  if (lpData == nullptr) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  return lpData;
}

// Shared by the buffers made over a null pointer; their capacity is 0, so no method here writes to
// it.
unsigned char gEmpty[1] = {0};

}  // namespace

// mCapacity and mMaxLength read mLength, so it must stay declared before them in the class.
VQCBuffer::VQCBuffer(unsigned char const* acpBytes, unsigned int acLength)
    : mData(acpBytes != nullptr ? const_cast<unsigned char*>(acpBytes) : gEmpty),
      mLength(acpBytes != nullptr ? acLength : 0),
      mCapacity(mLength),
      mMaxLength(mLength),
      mOwned(false) {}

VQCBuffer::VQCBuffer(unsigned int acLength, unsigned int acMaxLength)
    : mData(sAllocate(acLength)), mLength(acLength), mCapacity(acLength), mMaxLength(acMaxLength), mOwned(true) {}

VQCBuffer::~VQCBuffer() {
  if (mOwned) delete[] mData;
  mData = nullptr;
}

unsigned char VQCBuffer::byte(unsigned int acIndex) const {
  if (acIndex >= mLength) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  return mData[acIndex];
}

VQCBuffer::operator unsigned char const*() const { return mData; }

VQCBuffer::operator unsigned char*() { return mData; }

void VQCBuffer::__ensureCapacity(unsigned int acLength) {
  if (acLength <= mCapacity) return;
  if (!mOwned || (mMaxLength != 0 && acLength > mMaxLength)) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  // Grow geometrically so that a stream appending element by element copies
  // each byte a bounded number of times.
  unsigned long lNew = static_cast<unsigned long>(mCapacity) * 2;
  // From capacity 100 with maximum 150, a request for 120 doubles to 200 and is cut to 150; from
  // capacity 0, doubling gives 0 and the request itself is used.
  if (lNew < acLength) lNew = acLength;
  if (lNew > 0xFFFFFFFFul) lNew = 0xFFFFFFFFul;
  if (mMaxLength != 0 && lNew > mMaxLength) lNew = mMaxLength;
  unsigned char* lpData = sAllocate(static_cast<unsigned int>(lNew));
  memcpy(lpData, mData, mLength);
  delete[] mData;
  mData = lpData;
  mCapacity = static_cast<unsigned int>(lNew);
}

void VQCBuffer::setLength(unsigned int acLength) {
  __ensureCapacity(acLength);
  // Bytes past the length may hold old content: going from 8 to 3 and back to 8 must clear bytes 3
  // to 7.
  if (acLength > mLength) memset(mData + mLength, 0, acLength - mLength);
  mLength = acLength;
}

void VQCBuffer::copy(void const* acpSource, unsigned int acLength) {
  if (acLength != 0 && acpSource == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  if (acLength > mCapacity) {
    // The source may lie inside the old storage: keep it until the copy is done.
    if (!mOwned || (mMaxLength != 0 && acLength > mMaxLength)) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
    unsigned char* lpData = sAllocate(acLength);
    memcpy(lpData, acpSource, acLength);
    delete[] mData;
    mData = lpData;
    mCapacity = acLength;
  } else if (acLength != 0) {
    // memmove, because the source may overlap the start of this storage.
    memmove(mData, acpSource, acLength);
  }
  mLength = acLength;
}

void VQCBuffer::erase() { mLength = 0; }

void VQCBuffer::writeAscii(char* apText) const {
  static char const scDigits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < mLength; ++i) {
    // High half first: 0x3f becomes "3f".
    apText[2 * i] = scDigits[mData[i] >> 4];
    apText[2 * i + 1] = scDigits[mData[i] & 0x0F];
  }
  apText[2 * static_cast<unsigned long>(mLength)] = '\0';
}
