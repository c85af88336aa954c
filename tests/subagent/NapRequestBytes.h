// The bytes of a Collector request as the tests and the benchmark send it: the
// 33-byte message header (request number 7) and filler up to the length.
#ifndef QUV_TEST_NAPREQUESTBYTES_H
#define QUV_TEST_NAPREQUESTBYTES_H

#include <string>

#include "NapUnitHeader.h"

namespace quvtest {

inline std::string request(unsigned char type, unsigned int length = 40, unsigned char version = 1) {
  VQSNapUnitHeader header;
  header.mMessageVersion = version;
  header.mRequestType = type;
  header.mResponseType = 0;
  header.mRequestNumber = 7;
  header.mOctetCount = length - gcNapBodyOffset;
  header.mBodyVersion = 1;
  unsigned char head[gcNapUnitHeaderSize];
  VQNapWriteUnitHeader(head, header);
  std::string bytes(reinterpret_cast<char const*>(head), sizeof head);
  bytes.resize(length, '\x11');
  return bytes;
}

}  // namespace quvtest

#endif
