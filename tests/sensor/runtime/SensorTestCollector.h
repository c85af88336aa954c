// The Collector's side of the sensor's tests: requests built with the
// message layer (as a Collector encodes them) and responses decoded with it,
// plus a quv-sn process in a temporary directory and the two segments seen
// from the sub-agent's side.
#ifndef QUV_TEST_SENSORTESTCOLLECTOR_H
#define QUV_TEST_SENSORTESTCOLLECTOR_H

#include <string>
#include <vector>

#include "Buffer.h"
#include "NapCapability.h"
#include "Pointer.h"
#include "SharedMemoryReaderClient.h"
#include "SharedMemoryWriterClient.h"
#include "SimulatedSan.h"
#include "SnmpHarness.h"
#include "TestSupport.h"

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
// The message with its message-layer version (byte 6) changed.
VQCPointer<VQCBuffer> withVersion(VQCPointer<VQCBuffer> const& message, unsigned char version);

Response decode(VQCPointer<VQCBuffer> const& bytes);
Response decodeHex(std::string const& hex);
std::string hexOf(VQCPointer<VQCBuffer> const& bytes);

// quv-sn in dir, -D false, with the options given, in a simulated SAN of one
// adapter that shows one target with two LUNs (files of the SAN's directory)
// through one port, unless the test writes a scenario of its own.
class Sensor {
 public:
  explicit Sensor(quvtest::TempDir const& dir);
  void start(std::vector<std::string> const& options = {}, std::vector<std::string> const& env = {});
  quvtest::SimulatedSan const& san() const { return mSan; }
  // From the next start on, the sensor's clock (wall and monotonic, and
  // with them every timed wait) runs this many times faster, under
  // libfaketime. False when libfaketime is not installed.
  bool setClockSpeed(unsigned int factor);
  // Waits until the sensor started last logs that it is running (false when
  // it ended first).
  bool waitRunning(int timeoutMs = 10000);
  std::string log() const;
  quvtest::ChildProcess& process() { return mProcess; }

 private:
  quvtest::TempDir const& mDir;
  quvtest::SimulatedSan mSan;
  quvtest::ChildProcess mProcess;
  std::vector<std::string> mClockEnv;
  std::vector<std::string> mPreload;
  // How much of the log earlier runs wrote.
  size_t mLogStart = 0;
};

// The sub-agent's ends of the two segments: a request in, a response out.
class Segments {
 public:
  Segments();
  void send(VQCPointer<VQCBuffer> const& request);
  // The next response, or false when none comes within the seconds.
  bool receive(Response& response, unsigned int seconds = 5);
  // The same, as the bytes that came.
  bool receiveBytes(VQCPointer<VQCBuffer>& bytes, unsigned int seconds = 5);

 private:
  VQCPointer<VQCSharedMemoryWriterClient> mRequests;
  VQCPointer<VQCSharedMemoryReaderClient> mResponses;
};

}  // namespace sensortest

#endif
