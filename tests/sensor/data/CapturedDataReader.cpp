/*
 * Turns the bytes of one captured-data unit into a CdUnit tree and throws at the first breach of
 * the format it meets. In parseUnit one Reader walks the outer header and a second one walks the
 * octet payload, handing contexts to readContext, which hands records to readRecord. A Reader's
 * position only moves forward as elements are read, so the reads must follow the byte order of the
 * unit. Descriptor and record elements are checked for structure but kept as raw bytes, not as
 * decoded values. The hex functions convert such bytes to and from text.
 */
#include "CapturedDataReader.h"

#include <cstdio>
#include <stdexcept>

#include "ElementCodec.h"
#include "Exceptions.h"

namespace quvtest {
namespace {

[[noreturn]] void fail(std::string const& acrWhat, std::size_t aOffset) {
  // With a 64-bit offset the text needs at most 31 bytes: 9 characters before the number, 20
  // digits, the bracket and the terminator.
  char lText[64];
  std::snprintf(lText, sizeof(lText), " (offset %zu)", aOffset);
  throw std::runtime_error(acrWhat + lText);
}

bool isContextTag(unsigned char aTag) { return aTag == 0x7c || aTag == 0x6c || aTag == 0x5c; }
bool isRecordTag(unsigned char aTag) { return aTag == 0x1c || aTag == 0x2c; }

// Pairs a decoder with the start of its buffer, so that a range between two offset() values can be
// copied out with slice(). The buffer is borrowed and must outlive the Reader. Offsets count from
// apData, which for a payload is not the start of the unit.
class Reader {
 public:
  Reader(unsigned char const* apData, std::size_t aLength)
      : mData(apData), mDecoder(apData, static_cast<unsigned int>(aLength)) {}

  std::size_t offset() const { return mDecoder.getOffset(); }
  VQCElementDecoder& decoder() { return mDecoder; }

  // The element tag of a vector header at the current position.
  unsigned char vectorElementTag() const { return mDecoder.peekVectorElementTag(); }

  // Reads one element of any kind, its members included.
  void skipElement() {
    // Peeking leaves the tag in place, because the getters below consume it together with the
    // value. The values are dropped: callers want only the new position.
    unsigned char const lTag = mDecoder.peekTag();
    switch (lTag) {
      case 0x01: mDecoder.getInt8(); break;
      case 0x02: mDecoder.getUInt8(); break;
      case 0x03: mDecoder.getInt16(); break;
      case 0x04: mDecoder.getUInt16(); break;
      case 0x05: mDecoder.getInt32(); break;
      case 0x06: mDecoder.getUInt32(); break;
      case 0x07: mDecoder.getInt64(); break;
      case 0x08: mDecoder.getUInt64(); break;
      case 0x09: {
        VQCString lText;
        mDecoder.getString(lText);
        break;
      }
      case 0x0a: {
        unsigned char const* lpBytes = 0;
        unsigned int lLength = 0;
        mDecoder.getOctets(lpBytes, lLength);
        break;
      }
      case 0x0b: {
        // Members repeat the tag given in the vector header, so each one is compared with it
        // before it is skipped. A count of 0 is accepted here, unlike in context and data vectors.
        unsigned char const lElementTag = vectorElementTag();
        unsigned int const lCount = mDecoder.getVector(lElementTag);
        for (unsigned int i = 0; i < lCount; ++i) {
          if (mDecoder.peekTag() != lElementTag) fail("vector member without the vector's tag", offset());
          skipElement();
        }
        break;
      }
      default: {
        if (!VQIsStructureTag(lTag)) fail("unknown element tag", offset());
        // Structure members may be of mixed kinds, so each is skipped by its own tag, to whatever
        // depth they nest.
        unsigned int const lCount = mDecoder.getStructure(lTag);
        for (unsigned int i = 0; i < lCount; ++i) skipElement();
      }
    }
  }

  Bytes slice(std::size_t aFrom, std::size_t aTo) const { return Bytes(mData + aFrom, mData + aTo); }

 private:
  unsigned char const* mData;
  VQCElementDecoder mDecoder;
};

CdRecord readRecord(Reader& arReader, unsigned char aTag) {
  CdRecord lRecord;
  lRecord.tag = aTag;
  lRecord.count = arReader.decoder().getStructure(aTag);
  // Taken after the tag and count are read, so the slice holds the elements alone.
  std::size_t const lFrom = arReader.offset();
  for (std::uint32_t i = 0; i < lRecord.count; ++i) {
    unsigned char const lTag = arReader.decoder().peekTag();
    if (VQIsStructureTag(lTag)) fail("structure inside a record", arReader.offset());
    arReader.skipElement();
  }
  lRecord.elements = arReader.slice(lFrom, arReader.offset());
  return lRecord;
}

CdContext readContext(Reader& arReader, unsigned char aTag) {
  CdContext lContext;
  lContext.tag = aTag;
  lContext.count = arReader.decoder().getStructure(aTag);
  std::size_t const lFrom = arReader.offset();
  // Moves only past descriptor elements, which keeps data vectors out of the slice. Without any
  // descriptor element it stays at lFrom and the descriptor is empty.
  std::size_t lDescriptorEnd = lFrom;
  for (std::uint32_t i = 0; i < lContext.count; ++i) {
    unsigned char const lTag = arReader.decoder().peekTag();
    if (lTag != 0x0b) {
      // Refusing a descriptor element after a vector keeps the descriptor one unbroken range,
      // which the single slice at the end relies on. A count of 4 may thus be two scalars followed
      // by two data vectors.
      if (!lContext.dataVectors.empty()) fail("descriptor element after a data vector", arReader.offset());
      if (VQIsStructureTag(lTag)) fail("structure inside a descriptor", arReader.offset());
      arReader.skipElement();
      ++lContext.descriptorElems;
      lDescriptorEnd = arReader.offset();
      continue;
    }
    unsigned char const lRecordTag = arReader.vectorElementTag();
    if (!isRecordTag(lRecordTag)) fail("data vector of a tag that is no record", arReader.offset());
    CdDataVector lVector;
    lVector.tag = lRecordTag;
    std::uint32_t const lCount = arReader.decoder().getVector(lRecordTag);
    if (lCount == 0) fail("empty data vector", arReader.offset());
    for (std::uint32_t j = 0; j < lCount; ++j) {
      if (arReader.decoder().peekTag() != lRecordTag) fail("record without the data vector's tag", arReader.offset());
      lVector.records.push_back(readRecord(arReader, lRecordTag));
    }
    lContext.dataVectors.push_back(lVector);
  }
  lContext.descriptor = arReader.slice(lFrom, lDescriptorEnd);
  return lContext;
}

}  // namespace

// The result holds copies of the bytes it keeps, so apData is needed only during the call.
CdUnit parseUnit(unsigned char const* apData, std::size_t aLength, std::size_t aUnitSize) {
  if (aLength > aUnitSize) fail("unit longer than the unit size", aLength);
  CdUnit lUnit;
  lUnit.length = aLength;
  Reader lReader(apData, aLength);
  VQCElementDecoder& lrDecoder = lReader.decoder();
  try {
    // The structure's tag and count fill bytes 0 to 4, and each u8 element is a tag and a value.
    // The request type's value is therefore at 8 and the response type's at 10, the offsets
    // reported below.
    if (lrDecoder.getStructure(0x0c) != 6) fail("header structure does not hold 6 elements", 1);
    lUnit.messageVersion = lrDecoder.getUInt8();
    lUnit.requestType = lrDecoder.getUInt8();
    lUnit.responseType = lrDecoder.getUInt8();
    if (lUnit.requestType != 4) fail("request type is not 4", 8);
    if (lUnit.responseType != 23) fail("response type is not 23", 10);
    lUnit.requestNumber = lrDecoder.getUInt32();
    lUnit.address = lrDecoder.getUInt32();
    // The octet element starts at 5 + 3 * 2 + 2 * 5 = 21. Its tag and four length bytes must be
    // there before loadUInt32 reads the length straight from the buffer. This also makes aLength
    // at least 26, so the subtraction below cannot wrap.
    if (lrDecoder.peekTag() != 0x0a || lrDecoder.getRemaining() < 5) fail("no octet element", lReader.offset());
    // Read ahead of getOctets so that a wrong length gets its own message; a unit of 100 bytes
    // must say 74.
    lUnit.octetCount = VQCElementDecoder::loadUInt32(apData + lReader.offset() + 1);
    if (lUnit.octetCount != aLength - 26) fail("octet count is not the unit length minus 26", 22);
    unsigned char const* lpPayload = 0;
    unsigned int lPayloadLength = 0;
    lrDecoder.getOctets(lpPayload, lPayloadLength);
    if (!lrDecoder.atEnd()) fail("bytes after the octet element", lReader.offset());

    // This Reader counts from 0 at byte 26 of the unit, hence the 26 added to its offsets below.
    Reader lInner(lpPayload, lPayloadLength);
    VQCElementDecoder& lrInner = lInner.decoder();
    lUnit.elementCount = lrInner.getStructure(0x8c);
    if (lUnit.elementCount == 0) fail("captured data without its version", 27);
    lUnit.version = lrInner.getUInt8();
    // Starts at 1 because the version was the first element; a count of 1 means no context
    // vectors.
    for (std::uint32_t i = 1; i < lUnit.elementCount; ++i) {
      if (lrInner.peekTag() != 0x0b) fail("captured-data element that is no vector", 26 + lInner.offset());
      unsigned char const lContextTag = lInner.vectorElementTag();
      if (!isContextTag(lContextTag)) fail("context vector of a tag that is no context", 26 + lInner.offset());
      CdContextVector lVector;
      lVector.tag = lContextTag;
      std::uint32_t const lCount = lrInner.getVector(lContextTag);
      if (lCount == 0) fail("empty context vector", 26 + lInner.offset());
      for (std::uint32_t j = 0; j < lCount; ++j) {
        if (lrInner.peekTag() != lContextTag) fail("context without the vector's tag", 26 + lInner.offset());
        lVector.contexts.push_back(readContext(lInner, lContextTag));
      }
      lUnit.vectors.push_back(lVector);
    }
    if (!lrInner.atEnd()) fail("bytes after the captured-data structure", 26 + lInner.offset());
  } catch (VQCException const& e) {
    // Errors from fail are not VQCExceptions and pass by unchanged, while decoder errors are
    // converted, so callers see std::runtime_error for both.
    throw std::runtime_error(std::string("malformed unit: ") + e.what());
  }
  return lUnit;
}

std::string hex(Bytes const& acrBytes) {
  std::string lText;
  char lByte[3];
  for (unsigned char lValue : acrBytes) {
    std::snprintf(lByte, sizeof(lByte), "%02x", lValue);
    lText += lByte;
  }
  return lText;
}

Bytes bytesFromHex(std::string const& acrText) {
  Bytes lBytes;
  // Holds the first digit of a pair, or -1 when none is waiting.
  int lHigh = -1;
  for (char lChar : acrText) {
    int lValue;
    if (lChar >= '0' && lChar <= '9') {
      lValue = lChar - '0';
    } else if (lChar >= 'a' && lChar <= 'f') {
      lValue = lChar - 'a' + 10;
    } else if (lChar >= 'A' && lChar <= 'F') {
      lValue = lChar - 'A' + 10;
    } else {
      // Other characters are skipped, even between the two digits of a pair. A last digit without
      // a partner is dropped: "0c 1" gives the single byte 0x0c.
      continue;
    }
    if (lHigh < 0) {
      lHigh = lValue;
    } else {
      lBytes.push_back(static_cast<unsigned char>(lHigh * 16 + lValue));
      lHigh = -1;
    }
  }
  return lBytes;
}

}  // namespace quvtest
