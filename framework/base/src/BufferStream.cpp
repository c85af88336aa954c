/*
 * Copies values into a VQCBuffer at a moving position, mOffset, and keeps that position for
 * reading streams too. Plain integers go in as raw host-order bytes, while strings and buffers go
 * in behind a big-endian length. Each write asks makeRoom first, then copies, then advances
 * mOffset. The fixed stream's makeRoom throws when the buffer is full; the Exp stream's makeRoom
 * lengthens the buffer and first detaches from one that is shared. getWrittenBuffer cuts the
 * length of an output buffer down to the position, so bytes past mOffset do not count as written.
 */
#include "BufferStream.h"

#include <cstring>
#include <new>

#include "BufferExpOutStream.h"
#include "ElementCodec.h"
#include "Exceptions.h"

// ---- VQCBufferOutStream ----

unsigned char* VQCBufferOutStream::__data() {
  VQCBuffer& lrBuffer = *mBuffer;
  return static_cast<unsigned char*>(lrBuffer);
}

// Gives 0 when the position lies past the buffer's length, where the plain unsigned subtraction
// would wrap to a huge count.
unsigned int VQCBufferOutStream::getRemaining() const {
  unsigned int lLength = getLength();
  return mOffset < lLength ? lLength - mOffset : 0;
}

void VQCBufferOutStream::makeRoom(unsigned int acCount) {
  if (acCount > getRemaining()) throw VQCInvalidEx("Buffer stream: no room for the element", VQEC_Invalid);
}

// Room is checked before anything is touched, so a throw leaves both the bytes and the position as
// they were.
void VQCBufferOutStream::__write(void const* acpBytes, unsigned int acCount) {
  makeRoom(acCount);
  // The zero test matters because memcpy must not be given a null pointer, even for no bytes.
  if (acCount != 0) memcpy(__data() + mOffset, acpBytes, acCount);
  mOffset += acCount;
}

// The integer operators store the object's bytes as they lie in memory, with no tag and no byte
// swapping: an int of 1 becomes 01 00 00 00 on a little-endian machine.
VQCBufferOutStream& VQCBufferOutStream::operator<<(signed char const& acrValue) {
  __write(&acrValue, sizeof acrValue);
  return *this;
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(unsigned char const& acrValue) {
  __write(&acrValue, sizeof acrValue);
  return *this;
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(short const& acrValue) {
  __write(&acrValue, sizeof acrValue);
  return *this;
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(unsigned short const& acrValue) {
  __write(&acrValue, sizeof acrValue);
  return *this;
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(int const& acrValue) {
  __write(&acrValue, sizeof acrValue);
  return *this;
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(unsigned int const& acrValue) {
  __write(&acrValue, sizeof acrValue);
  return *this;
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(long const& acrValue) {
  __write(&acrValue, sizeof acrValue);
  return *this;
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(unsigned long const& acrValue) {
  __write(&acrValue, sizeof acrValue);
  return *this;
}

// Length-prefixed bytes: a big-endian u32 length, the bytes, then acTrailer
// bytes of NUL (1 for a string, 0 for octets); all or nothing.
static void sWriteCounted(VQCBufferOutStream& arStream, unsigned char const* acpBytes, unsigned int acLength,
                          unsigned int acTrailer) {
  // Keeps the sum in the next step from wrapping. With a trailer of 1 the longest length let
  // through is 0xFFFFFFFA, which makes a total of exactly 0xFFFFFFFF.
  if (acLength > 0xFFFFFFFFu - 4 - acTrailer) throw VQCInvalidEx("Buffer stream: element too long", VQEC_Invalid);
  // Reserving the whole run at once means the writes below cannot run out of room halfway. "abc"
  // needs 4 + 3 + 1 = 8 bytes: 00 00 00 03 61 62 63 00.
  arStream.makeRoom(4 + acLength + acTrailer);
  unsigned char lLength[4];
  VQCElementEncoder::storeUInt32(lLength, acLength);
  arStream.writeBytes(lLength, 4);
  arStream.writeBytes(acpBytes, acLength);
  if (acTrailer != 0) {
    unsigned char const lcNul = 0;
    arStream.writeBytes(&lcNul, 1);
  }
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(VQCString const& acrValue) {
  sWriteCounted(*this, reinterpret_cast<unsigned char const*>(acrValue.get()), acrValue.size(), 1);
  return *this;
}

VQCBufferOutStream& VQCBufferOutStream::operator<<(VQCBuffer const& acrValue) {
  // The source may be this stream's own buffer, which makeRoom can move:
  // take a private copy of the bytes first in that case.
  if (&acrValue == mBuffer.get()) {
    unsigned int lLength = acrValue.getLength();
    VQCBuffer lCopy(lLength, 0);
    lCopy.copy(static_cast<unsigned char const*>(acrValue), lLength);
    sWriteCounted(*this, static_cast<unsigned char const*>(lCopy), lLength, 0);
  } else {
    sWriteCounted(*this, static_cast<unsigned char const*>(acrValue), acrValue.getLength(), 0);
  }
  return *this;
}

// Goes through the reference overload, so a pointer to the stream's own buffer is also caught by
// the address test there.
VQCBufferOutStream& VQCBufferOutStream::operator<<(VQCPointer<VQCBuffer> const& acrValue) {
  VQCBuffer const& lcrBuffer = *acrValue;
  return *this << lcrBuffer;
}

void VQCBufferOutStream::writeBytes(void const* acpBytes, unsigned int acCount) { __write(acpBytes, acCount); }

// Overwrites four bytes in host order without moving the position.
void VQCBufferOutStream::writeAt(unsigned int acOffset, unsigned int acValue) {
  // Asks for no bytes, but in the Exp stream this still detaches a shared buffer, so the patch
  // does not show up in another holder's copy.
  makeRoom(0);
  // The first test keeps the subtraction from wrapping. With mOffset at 10, offset 6 is accepted
  // and 7 is refused, as only 3 written bytes follow it.
  if (acOffset > mOffset || mOffset - acOffset < sizeof acValue)
    throw VQCInvalidEx("Buffer stream: writeAt outside what was written", VQEC_Invalid);
  memcpy(__data() + acOffset, &acValue, sizeof acValue);
}

// Changes the length of the buffer object itself, so anyone sharing it sees the change; the Exp
// stream detaches first.
VQCPointer<VQCBuffer>& VQCBufferOutStream::getWrittenBuffer() {
  mBuffer->setLength(mOffset);
  return mBuffer;
}

void VQCBufferOutStream::setOffset(unsigned int acOffset) {
  if (acOffset > getLength()) throw VQCInvalidEx("Buffer stream: position past the end", VQEC_Invalid);
  mOffset = acOffset;
}

// ---- VQCBufferExpOutStream ----

// Buffer object and count in one allocation.
static VQCPointer<VQCBuffer> sNewBuffer(unsigned int acLength) { return VQCPointer<VQCBuffer>::make(acLength, 0u); }

VQCBufferExpOutStream::VQCBufferExpOutStream(unsigned int acSize) : VQCBufferOutStream(sNewBuffer(acSize)) {}

VQCBufferExpOutStream::~VQCBufferExpOutStream() {}

// Copy on write: does nothing for a sole owner, otherwise moves to a fresh buffer. Only the first
// mOffset bytes are carried over, and acLength must be at least mOffset, which both callers
// ensure.
void VQCBufferExpOutStream::__own(unsigned int acLength) {
  if (mBuffer.useCount() <= 1) return;
  VQCPointer<VQCBuffer> lFresh = sNewBuffer(acLength);
  memcpy(static_cast<unsigned char*>(*lFresh), static_cast<unsigned char const*>(*mBuffer), mOffset);
  mBuffer = lFresh;
}

void VQCBufferExpOutStream::makeRoom(unsigned int acCount) {
  if (acCount > 0xFFFFFFFFu - mOffset) throw VQCInvalidEx("Buffer stream: element too long", VQEC_Invalid);
  unsigned int lNeeded = mOffset + acCount;
  unsigned int lLength = getLength();
  // Passing the larger of need and length lets a detached buffer fit at once. At offset 10 with
  // length 16, asking for 4 gives a fresh buffer of 16, and asking for 20 gives one of 30.
  __own(lNeeded > lLength ? lNeeded : lLength);
  if (lNeeded > getLength()) mBuffer->setLength(lNeeded);
}

VQCPointer<VQCBuffer>& VQCBufferExpOutStream::getWrittenBuffer() {
  // A buffer that already ends at the position is handed out as it is, even when shared. Otherwise
  // it is detached before trimming, so other holders keep their length.
  if (getLength() != mOffset) {
    __own(mOffset);
    mBuffer->setLength(mOffset);
  }
  return mBuffer;
}

// ---- VQCBufferInStream ----

VQCPointer<VQCBuffer>& VQCBufferInStream::getWrittenBuffer() { return mBuffer; }

void VQCBufferInStream::setOffset(unsigned int acOffset) {
  // A position equal to the length is allowed: it is the end of the input.
  if (acOffset > getLength()) throw VQCInvalidEx("Buffer stream: position past the end", VQEC_Invalid);
  mOffset = acOffset;
}

unsigned int VQCBufferInStream::getRemaining() const {
  unsigned int lLength = getLength();
  return mOffset < lLength ? lLength - mOffset : 0;
}
