// A reader of captured-data units for tests: parses one unit completely and
// checks it against the format the Collector expects. Any violation throws
// std::runtime_error naming the problem and the offset:
//   - the unit is at most the unit size (1200 bytes);
//   - the header is the 0x0c structure of 6 elements with u8 message version,
//     u8 request type 4, u8 response type 23, u32 request number, u32 address
//     and an octet element whose length N is the unit length minus 26;
//   - the payload is one 0x8c structure whose count C is 1 (the u8 version)
//     plus its context vectors, and nothing follows it;
//   - every vector's members carry the vector's element tag, every structure
//     and vector holds exactly the number of elements its count says;
//   - context vectors hold 0x7c, 0x6c or 0x5c structures; a context structure
//     holds its descriptor's scalar elements, then data vectors of 0x1c or
//     0x2c record structures.
#ifndef QUV_TEST_CAPTUREDDATAREADER_H
#define QUV_TEST_CAPTUREDDATAREADER_H

#include <cstdint>
#include <string>
#include <vector>

namespace quvtest {

typedef std::vector<unsigned char> Bytes;

struct CdRecord {
  std::uint8_t tag = 0;
  std::uint32_t count = 0;  // elements of the record
  Bytes elements;           // the bytes of those elements
};

struct CdDataVector {
  std::uint8_t tag = 0;
  std::vector<CdRecord> records;
};

struct CdContext {
  std::uint8_t tag = 0;
  std::uint32_t count = 0;          // descriptor elements + data vectors
  std::uint32_t descriptorElems = 0;
  Bytes descriptor;                 // the bytes of the descriptor elements
  std::vector<CdDataVector> dataVectors;
};

struct CdContextVector {
  std::uint8_t tag = 0;
  std::vector<CdContext> contexts;
};

struct CdUnit {
  std::size_t length = 0;
  std::uint8_t messageVersion = 0;
  std::uint8_t requestType = 0;
  std::uint8_t responseType = 0;
  std::uint32_t requestNumber = 0;
  std::uint32_t address = 0;
  std::uint32_t octetCount = 0;
  std::uint32_t elementCount = 0;  // C of the 0x8c structure
  std::uint8_t version = 0;
  std::vector<CdContextVector> vectors;
};

CdUnit parseUnit(unsigned char const* apData, std::size_t aLength, std::size_t aUnitSize = 1200);
inline CdUnit parseUnit(Bytes const& acrBytes, std::size_t aUnitSize = 1200) {
  return parseUnit(acrBytes.data(), acrBytes.size(), aUnitSize);
}

std::string hex(Bytes const& acrBytes);
// "0c 00000006 ..." style text without spaces into bytes.
Bytes bytesFromHex(std::string const& acrText);

}  // namespace quvtest

#endif
