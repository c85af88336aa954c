// Helpers of the measurement-data tests: a data context of the tests' own
// with a small descriptor (a text and a u32 id) in place of the I/O nodes, and
// makers of payloads and records.
#ifndef QUV_TEST_DATATESTUTIL_H
#define QUV_TEST_DATATESTUTIL_H

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "CapturedDataReader.h"
#include "EncodableStream.h"
#include "IpAddress.h"
#include "Pointer.h"
#include "SensorCapturedDataStream.h"
#include "SensorIoDataContext.h"
#include "SensorLatencyData.h"
#include "SensorLatencyDataset.h"
#include "SensorLatencyRecord.h"
#include "SensorScopeData.h"
#include "SensorScopeDataset.h"
#include "SensorScopeRecord.h"
#include "SensorTimePeriod.h"

namespace quvtest {

template <class T, class... A>
VQCPointer<T> make(A&&... aArgs) {
  return VQCPointer<T>::make(static_cast<A&&>(aArgs)...);
}

// A context whose descriptor is u32 id, then a string of the given length.
class TestContext : public VQCSensorIoDataContext {
 public:
  TestContext(VQCPointer<VQCSensorDataController> const& acrController, std::uint8_t aTag, std::uint32_t aId,
              std::uint32_t aNameLength)
      : VQCSensorIoDataContext(acrController, aTag), mId(aId), mName(std::string(aNameLength, 'a' + aId % 26).c_str()) {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream&) override { return 5 + mName.size() + 6; }
  void encode(VQCSensorCapturedDataStream& arStream) override { arStream << mId << mName; }
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream&) override { return 2; }

  std::uint32_t getId() const { return mId; }
  // The descriptor's element bytes.
  Bytes descriptor() const;

 private:
  std::uint32_t mId;
  VQCString mName;
};

inline VQCPointer<VQCIpAddress> testAddress() { return make<VQCIpAddress>("10.1.2.3"); }

// A stream with message version 1, request number 0x11223344 and the test address.
inline VQCPointer<VQCSensorCapturedDataStream> makeStream(std::uint32_t aVersion, std::uint32_t aUnitSize = 1200) {
  return make<VQCSensorCapturedDataStream>(static_cast<VQCSensorSystem*>(0), 1u, aVersion, 0x11223344u, testAddress(),
                                           aUnitSize);
}

// The bytes of a finished buffer.
inline Bytes bytesOf(VQCPointer<VQCBuffer> const& acrBuffer) {
  unsigned char const* lpData = static_cast<unsigned char const*>(*acrBuffer);
  return Bytes(lpData, lpData + acrBuffer->getLength());
}

// Every unit of the stream.
std::vector<Bytes> unitsOf(VQCSensorCapturedDataStream& arStream);

// What an element writes: it is encoded alone into a fresh stream of the
// version, and the bytes after the unit header are returned.
Bytes encodeAlone(VQCSensorNapElement& arElement, std::uint32_t aVersion);

std::uint32_t const gcBuckets[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xA0B0C0D0};

inline VQCPointer<VQCSensorQuillonData> latencyData(std::uint32_t aCount, bool aFull = true) {
  return make<VQCSensorLatencyData>(aCount, 0x200u, static_cast<std::uint8_t>(aFull ? 1 : 0), 0x3000u, 0x1FFu, 7u,
                                    9u, gcBuckets, 20u);
}

inline VQCPointer<VQCSensorDataRecord> latencyRecord(std::uint32_t aTime, std::uint32_t aCount, bool aFull = true) {
  return make<VQCSensorLatencyRecord>(aTime, latencyData(aCount, aFull));
}

VQCPointer<VQCWorldWideName> wwn(std::uint64_t aValue);

// What the scope agent sends for one record: u32 occurrences, the first and
// the last time ("S.F" texts), then the scope data of event (4, 2) with
// aEventBytes bytes 0, 1, 2, ... of event data and, when aNames, port name
// 0x2100..01 and node name 0x2000..02.
VQCPointer<VQCBuffer> scopeAgentRecord(std::uint32_t aOccurrences, char const* acpFirst, char const* acpLast,
                                       std::uint32_t aEventBytes, bool aNames);
// A scope record decoded from that.
VQCPointer<VQCSensorDataRecord> scopeRecord(std::uint32_t aTime, std::uint32_t aOccurrences, std::uint32_t aEventBytes,
                                            bool aNames, char const* acpFirst = "1000.500", char const* acpLast = "2000.250");

}  // namespace quvtest

#endif
