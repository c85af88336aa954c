// A host for the sub-agent's logic in unit tests: real response lists and
// counters, the request channel replaced by a record of what was written.
#ifndef QUV_TEST_SUBAGENTTESTHOST_H
#define QUV_TEST_SUBAGENTTESTHOST_H

#include <functional>
#include <string>
#include <vector>

#include "SubAgent.h"

namespace quvtest {

// A raw message: byte 8 the request type, byte 10 the response type, bytes 12
// to 15 the request number (big-endian), then from byte 16 a tag that names
// the message in the tests, padded with zero bytes to at least a message
// header (33 bytes) or to the length asked for.
inline VQCPointer<VQCBuffer> numbered(unsigned char requestType, unsigned char responseType, unsigned int number,
                                      std::string const& tag, unsigned int length = 0) {
  std::string bytes(16, '\0');
  bytes[6] = 1;  // message-layer version
  bytes[8] = static_cast<char>(requestType);
  bytes[10] = static_cast<char>(responseType);
  for (unsigned int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>(number >> (24 - 8 * i));
  bytes += tag;
  if (length < VQCSubAgent::cMinRequestLength) length = VQCSubAgent::cMinRequestLength;
  if (length > bytes.size()) bytes.resize(length, '\0');
  VQCPointer<VQCBuffer> buffer(new VQCBuffer(static_cast<unsigned int>(bytes.size()), 0));
  buffer->copy(bytes.data(), static_cast<unsigned int>(bytes.size()));
  return buffer;
}

// The same with request number 1.
inline VQCPointer<VQCBuffer> message(unsigned char requestType, unsigned char responseType, std::string const& tag,
                                     unsigned int length = 0) {
  return numbered(requestType, responseType, 1, tag, length);
}

inline std::string tagOf(VQCPointer<VQCBuffer> const& m) {
  if (!(m != 0) || m->getLength() < 16) return "";
  unsigned char const* p = *m;
  std::string s(reinterpret_cast<char const*>(p) + 16, m->getLength() - 16);
  auto x = s.find('\0');
  return x == std::string::npos ? s : s.substr(0, x);
}

class TestHost : public VQCSubAgentHost {
 public:
  TestHost() : notAvailable(message(4, 25, "NA")) {}
  VQCSubAgentResponseLists& getResponseLists() override { return lists; }
  unsigned int getAckNum() override { return ack; }
  void setAckNum(unsigned int a) override { ack = a; }
  unsigned int getPrevAckNum() override { return prev; }
  void setPrevAckNum(unsigned int p) override { prev = p; }
  VQCPointer<VQCBuffer> const& getNotAvailableMessage() override { return noNotAvailable ? empty : notAvailable; }
  unsigned int getMessageVersion(VQCPointer<VQCBuffer> const& request) override {
    if (request->getLength() < 7) throw VQCNapException("Invalid message", VQEC_Invalid);
    return request->byte(6);
  }
  void writeRequest(VQCPointer<VQCBuffer> const& request) override {
    if (failWrite) failWrite();
    unsigned char const* p = *request;
    written.emplace_back(reinterpret_cast<char const*>(p), request->getLength());
  }

  VQCSubAgentResponseLists lists;
  unsigned int ack = 0;
  unsigned int prev = 0;
  VQCPointer<VQCBuffer> notAvailable;
  VQCPointer<VQCBuffer> empty;
  bool noNotAvailable = false;
  // When set, a write raises what the request channel would raise.
  std::function<void()> failWrite;
  std::vector<std::string> written;
};

}  // namespace quvtest

#endif
