// Collector messages: requests encoded with the message layer as a Collector
// encodes them, and responses decoded with it. Used by the sensor's tests and
// by the demo's Collector tool.
#ifndef QUV_TEST_COLLECTORMESSAGES_H
#define QUV_TEST_COLLECTORMESSAGES_H

#include <string>

#include "Buffer.h"
#include "NapCapability.h"
#include "Pointer.h"

namespace sensortest {

// A decoded response.
struct Response {
  unsigned int requestType = 0;
  unsigned int responseType = 0;
  unsigned int requestNumber = 0;
  unsigned int failureCode = 0;         // failure responses
  std::string failureText;              // failure responses
  std::string sender;                   // the sensor's address it carries
  // Handshake responses: the negotiated versions it carries (of 23, 4, 2,
  // 17 and the response message) and the sensor's address.
  bool hasCapability = false;
  int captured = 0, getData = 0, latency = 0, handshake = 0, responseMessage = 0;
  std::string handshakeAddress;         // Handshake responses
};

// The Collector's capability: the default table with versions of the types
// 23, 4 and 2 (0 leaves a type out) and of 17.
VQCPointer<VQCNapCapability> capability(unsigned char captured, unsigned char getData, unsigned char latency,
                                        unsigned char handshake = 1);

// Encoded requests from 10.0.0.9 to 10.0.0.1 (or the recipient given).
VQCPointer<VQCBuffer> handshake(unsigned int number, VQCPointer<VQCNapCapability> const& collectorCapability,
                                char const* recipient = "10.0.0.1");
VQCPointer<VQCBuffer> getData(unsigned int number, unsigned char flags);
VQCPointer<VQCBuffer> pauseReporting(unsigned int number);
VQCPointer<VQCBuffer> resumeReporting(unsigned int number);
VQCPointer<VQCBuffer> setCollectionPeriod(unsigned int number, unsigned int seconds);
VQCPointer<VQCBuffer> setLatencyParams(unsigned int number);
// The whole programming (request version 2).
VQCPointer<VQCBuffer> setLatencyParams(unsigned int number, unsigned char flags, unsigned int period,
                                       unsigned char searchType, unsigned int base, unsigned int step);
VQCPointer<VQCBuffer> setScopeParams(unsigned int number);
// The message with its message-layer version (byte 6) changed.
VQCPointer<VQCBuffer> withVersion(VQCPointer<VQCBuffer> const& message, unsigned char version);

Response decode(VQCPointer<VQCBuffer> const& bytes);
}  // namespace sensortest

#endif
