/*
 * Joins the element codec to the buffer streams, so that typed values can be written and read with
 * << and >>. Each operation builds a short-lived encoder or decoder over the inner stream's buffer
 * at its current position, runs one element through it and stores the new position back. The
 * position is stored only after success, so a throwing operation leaves the stream on the same
 * element. Structure and vector calls handle just the header; the caller then writes or reads the
 * counted elements one by one, in order.
 */
#include "EncodableStream.h"

#include <new>

#include "ElementCodec.h"
#include "Encodable.h"
#include "Exceptions.h"

// ---- VQCEncodableOutStream ----

namespace {

// Makes room for acSize bytes on the inner stream, lets acrPut encode one
// element there and moves the position past it.
template <class F>
void sPut(VQCBufferExpOutStream& arStream, unsigned int acSize, F const& acrPut) {
  // Must come before the buffer is fetched, since making room can replace the buffer or move its
  // bytes.
  arStream.makeRoom(acSize);
  VQCBuffer& lrBuffer = *arStream.getBuffer();
  VQCElementEncoder lEncoder(static_cast<unsigned char*>(lrBuffer), lrBuffer.getLength(), arStream.getOffset());
  // If this throws, the position below is not updated; the buffer may have grown, but the extra
  // bytes do not count as written.
  acrPut(lEncoder);
  arStream.setOffset(lEncoder.getOffset());
}

// Lets acrGet decode one element at the inner stream's position and moves
// the position past it only when the element was whole.
template <class F>
void sGet(VQCBufferInStream& arStream, F const& acrGet) {
  // The buffer is looked up afresh for each element, so no pointer into it is kept between reads.
  VQCBuffer const& lcrBuffer = *arStream.getBuffer();
  VQCElementDecoder lDecoder(static_cast<unsigned char const*>(lcrBuffer), lcrBuffer.getLength(),
                             arStream.getOffset());
  acrGet(lDecoder);
  arStream.setOffset(lDecoder.getOffset());
}

}  // namespace

// Only the position goes back; the old bytes stay until overwritten. Calling getBuffer straight
// after this trims the buffer to length 0.
void VQCEncodableOutStream::reset() { mStream->setOffset(0); }

unsigned int VQCEncodableOutStream::where() const { return mStream->where(); }

// The size given to sPut must cover everything the put call takes. If it were too small, the
// encoder could find no room in a buffer grown to exactly that size.
VQCEncodableOutStream& VQCEncodableOutStream::operator<<(signed char const& acrValue) {
  sPut(*mStream, gcElementSize8, [&](VQCElementEncoder& e) { e.putInt8(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(unsigned char const& acrValue) {
  sPut(*mStream, gcElementSize8, [&](VQCElementEncoder& e) { e.putUInt8(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(short const& acrValue) {
  sPut(*mStream, gcElementSize16, [&](VQCElementEncoder& e) { e.putInt16(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(unsigned short const& acrValue) {
  sPut(*mStream, gcElementSize16, [&](VQCElementEncoder& e) { e.putUInt16(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(int const& acrValue) {
  sPut(*mStream, gcElementSize32, [&](VQCElementEncoder& e) { e.putInt32(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(unsigned int const& acrValue) {
  sPut(*mStream, gcElementSize32, [&](VQCElementEncoder& e) { e.putUInt32(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(long const& acrValue) {
  sPut(*mStream, gcElementSize64, [&](VQCElementEncoder& e) { e.putInt64(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(unsigned long const& acrValue) {
  sPut(*mStream, gcElementSize64, [&](VQCElementEncoder& e) { e.putUInt64(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(VQCString const& acrValue) {
  // Tested before the encoded size is worked out, so that size cannot wrap to a small number.
  if (acrValue.size() > 0xFFFFFFFFu - gcElementStringOverhead) throw VQCInvalidEx("Element encoder: string too long", VQEC_Invalid);
  sPut(*mStream, VQCEncodable::encodeSize(acrValue), [&](VQCElementEncoder& e) { e.putString(acrValue); });
  return *this;
}

VQCEncodableOutStream& VQCEncodableOutStream::operator<<(VQCBuffer const& acrValue) {
  unsigned int lLength = acrValue.getLength();
  if (lLength > 0xFFFFFFFFu - gcElementOctetsOverhead) throw VQCInvalidEx("Element encoder: octets too long", VQEC_Invalid);
  if (&acrValue == mStream->getBuffer().get()) {
    // Writing the stream's own buffer into itself: growing may move its
    // bytes, so encode from a copy.
    VQCBuffer lCopy(lLength, 0);
    lCopy.copy(static_cast<unsigned char const*>(acrValue), lLength);
    // The copy has a different address, so the second call skips this branch and the recursion
    // ends there.
    return *this << lCopy;
  }
  sPut(*mStream, lLength + gcElementOctetsOverhead,
       [&](VQCElementEncoder& e) { e.putOctets(static_cast<unsigned char const*>(acrValue), lLength); });
  return *this;
}

// Uses the reference overload, so the stream's own buffer passed by pointer is also encoded from a
// copy.
VQCEncodableOutStream& VQCEncodableOutStream::operator<<(VQCPointer<VQCBuffer> const& acrValue) {
  VQCBuffer const& lcrBuffer = *acrValue;
  return *this << lcrBuffer;
}

// The caller must follow this with acCount elements, as the count is not checked against later
// writes. A tag that is not a structure tag throws and leaves the position unmoved.
void VQCEncodableOutStream::writeStructure(unsigned char acTag, unsigned int acCount) {
  sPut(*mStream, gcElementStructureHeaderSize, [&](VQCElementEncoder& e) { e.putStructure(acTag, acCount); });
}

void VQCEncodableOutStream::writeVector(unsigned char acElementTag, unsigned int acCount) {
  sPut(*mStream, gcElementVectorHeaderSize, [&](VQCElementEncoder& e) { e.putVector(acElementTag, acCount); });
}

// Trims the buffer to the position before returning it. If the caller keeps a copy of the pointer,
// the next write detaches the stream, so the kept buffer does not change.
VQCPointer<VQCBuffer>& VQCEncodableOutStream::getBuffer() { return mStream->getWrittenBuffer(); }

// ---- VQCEncodableInStream ----

void VQCEncodableInStream::reset() { mStream->setOffset(0); }

unsigned int VQCEncodableInStream::where() const { return mStream->where(); }

// The target is assigned only after the element has been decoded, so a wrong tag or short input
// leaves its old value.
VQCEncodableInStream& VQCEncodableInStream::operator>>(signed char& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { arValue = d.getInt8(); });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(unsigned char& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { arValue = d.getUInt8(); });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(short& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { arValue = d.getInt16(); });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(unsigned short& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { arValue = d.getUInt16(); });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(int& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { arValue = d.getInt32(); });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(unsigned int& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { arValue = d.getUInt32(); });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(long& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { arValue = d.getInt64(); });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(unsigned long& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { arValue = d.getUInt64(); });
  return *this;
}

// getString checks length, closing NUL and inner NULs before it assigns, so a malformed string
// does not alter arValue.
VQCEncodableInStream& VQCEncodableInStream::operator>>(VQCString& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) { d.getString(arValue); });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(VQCBuffer& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) {
    unsigned char const* lpBytes = nullptr;
    unsigned int lLength = 0;
    // getOctets moves its decoder before the bytes have been copied out, so it runs on a copy and
    // d takes over the result at the end.
    VQCElementDecoder lProbe(d);
    lProbe.getOctets(lpBytes, lLength);
    // Copy before moving: a buffer that cannot take the bytes leaves the
    // position on the element.
    arValue.copy(lpBytes, lLength);
    d = lProbe;
  });
  return *this;
}

VQCEncodableInStream& VQCEncodableInStream::operator>>(VQCPointer<VQCBuffer>& arValue) {
  sGet(*mStream, [&](VQCElementDecoder& d) {
    unsigned char const* lpBytes = nullptr;
    unsigned int lLength = 0;
    VQCElementDecoder lProbe(d);
    lProbe.getOctets(lpBytes, lLength);
    // Makes a new buffer instead of filling the one arValue points to, so other holders of the old
    // buffer keep their bytes. arValue is switched only after the copy has succeeded.
    VQCPointer<VQCBuffer> lBuffer = VQCPointer<VQCBuffer>::make(lLength, 0u);
    lBuffer->copy(lpBytes, lLength);
    arValue = lBuffer;
    d = lProbe;
  });
  return *this;
}

// Moves past the header and returns how many elements follow. The decoder has already refused
// counts that the remaining bytes could not hold.
unsigned int VQCEncodableInStream::readStructure(unsigned char acTag) {
  unsigned int lCount = 0;
  sGet(*mStream, [&](VQCElementDecoder& d) { lCount = d.getStructure(acTag); });
  return lCount;
}

// The vector must carry exactly this element tag; with another one the call throws and the
// position stays on the vector.
unsigned int VQCEncodableInStream::readVector(unsigned char acElementTag) {
  unsigned int lCount = 0;
  sGet(*mStream, [&](VQCElementDecoder& d) { lCount = d.getVector(acElementTag); });
  return lCount;
}

// The decoder is local and its position is dropped, so peeking moves nothing. It throws at the end
// of the input, so a reading loop should test atEnd first.
unsigned char VQCEncodableInStream::peekTag() const {
  VQCBufferInStream const& lcrStream = *mStream;
  VQCBuffer const& lcrBuffer = *lcrStream.getBuffer();
  VQCElementDecoder lDecoder(static_cast<unsigned char const*>(lcrBuffer), lcrBuffer.getLength(), lcrStream.getOffset());
  return lDecoder.peekTag();
}

bool VQCEncodableInStream::atEnd() const { return mStream->getRemaining() == 0; }
