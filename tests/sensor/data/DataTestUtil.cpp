/*
 * Builds test input and expected bytes for the captured-data tests. Some helpers write bytes by
 * hand, so that expectations do not depend on the stream's own encoding, while the scope helpers
 * encode an agent's record and decode it again as a real reader would. encodeAlone relies on
 * unitsOf and on the fixed length of the unit header.
 */
#include "DataTestUtil.h"

#include "DateTime.h"

namespace quvtest {

// Must match what encode() streams and the size encodeSize() gives. Id 3 with a name of 8 letters
// yields 06 00000003, then 09 00000008, the letters and a zero byte: 5 + 8 + 6 = 19 bytes. The
// length leaves out the zero byte.
Bytes TestContext::descriptor() const {
  Bytes lBytes{0x06};
  for (int i = 3; i >= 0; --i) lBytes.push_back(static_cast<unsigned char>(mId >> (8 * i)));
  lBytes.push_back(0x09);
  std::uint32_t lLength = mName.size();
  for (int i = 3; i >= 0; --i) lBytes.push_back(static_cast<unsigned char>(lLength >> (8 * i)));
  lBytes.insert(lBytes.end(), mName.get(), mName.get() + lLength);
  lBytes.push_back(0);
  return lBytes;
}

std::vector<Bytes> unitsOf(VQCSensorCapturedDataStream& arStream) {
  std::vector<Bytes> lUnits;
  VQCList<VQCPointer<VQCBuffer> >& lrList = arStream.get();
  for (VQCList<VQCPointer<VQCBuffer> >::iterator lIt = lrList.begin(); lIt != lrList.end(); ++lIt) {
    lUnits.push_back(bytesOf(*lIt));
  }
  return lUnits;
}

Bytes encodeAlone(VQCSensorNapElement& arElement, std::uint32_t aVersion) {
  VQCPointer<VQCSensorCapturedDataStream> lStream = makeStream(aVersion);
  arElement.encode(*lStream);
  Bytes lUnit = unitsOf(*lStream).front();
  // Skips 26 bytes up to the payload, 5 for the 0x8c tag and count, and 2 for the version. Only
  // the first unit is returned, so the element has to fit into it.
  return Bytes(lUnit.begin() + 33, lUnit.end());
}

VQCPointer<VQCWorldWideName> wwn(std::uint64_t aValue) {
  unsigned char lBytes[8];
  // Highest byte first: 0x2100000000000001 puts 0x21 in lBytes[0] and 0x01 in lBytes[7].
  for (int i = 0; i < 8; ++i) lBytes[i] = static_cast<unsigned char>(aValue >> (8 * (7 - i)));
  return make<VQCWorldWideName>(static_cast<unsigned char const*>(lBytes));
}

VQCPointer<VQCBuffer> scopeAgentRecord(std::uint32_t aOccurrences, char const* acpFirst, char const* acpLast,
                                       std::uint32_t aEventBytes, bool aNames) {
  VQCEncodableOutStream lOut(1024);
  lOut << aOccurrences;
  VQCDateTime(acpFirst).encode(lOut);
  VQCDateTime(acpLast).encode(lOut);
  // The extra byte keeps data() pointing at real storage when aEventBytes is 0.
  std::vector<unsigned char> lBytes(aEventBytes + 1);
  for (std::uint32_t i = 0; i < aEventBytes; ++i) lBytes[i] = static_cast<unsigned char>(i);
  VQCPointer<VQCScopeEvent> lEvent = make<VQCScopeEvent>(std::uint8_t(4), std::uint8_t(2));
  if (aNames) {
    VQCScopeData(lEvent, lBytes.data(), aEventBytes, 0, wwn(0x2100000000000001ull), wwn(0x2000000000000002ull))
        .encode(lOut);
  } else {
    VQCScopeData(lEvent, lBytes.data(), aEventBytes, 0).encode(lOut);
  }
  VQCPointer<VQCBuffer> lBuffer(lOut.getBuffer());
  return lBuffer;
}

VQCPointer<VQCSensorDataRecord> scopeRecord(std::uint32_t aTime, std::uint32_t aOccurrences, std::uint32_t aEventBytes,
                                            bool aNames, char const* acpFirst, char const* acpLast) {
  VQCEncodableInStream lIn(scopeAgentRecord(aOccurrences, acpFirst, acpLast, aEventBytes, aNames));
  VQCPointer<VQCSensorScopeRecord> lRecord = make<VQCSensorScopeRecord>(aTime);
  // aTime was set by the constructor; the occurrences, both times and the event come from the
  // stream.
  lRecord->decode(lIn);
  return VQCPointer<VQCSensorDataRecord>(lRecord);
}

}  // namespace quvtest
