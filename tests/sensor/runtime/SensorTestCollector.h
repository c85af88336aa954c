// The Collector's side of the sensor's tests: the messages
// (CollectorMessages.h) as hex, a quv-sn process in a temporary directory
// and a simulated SAN, and the two segments seen from the sub-agent's side.
#ifndef QUV_TEST_SENSORTESTCOLLECTOR_H
#define QUV_TEST_SENSORTESTCOLLECTOR_H

#include <string>
#include <vector>

#include "Buffer.h"
#include "CollectorMessages.h"
#include "Pointer.h"
#include "SharedMemoryReaderClient.h"
#include "SharedMemoryWriterClient.h"
#include "SimulatedSan.h"
#include "SnmpHarness.h"
#include "TestSupport.h"

namespace sensortest {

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
  // libfaketime. False when libfaketime is not installed, and under
  // ThreadSanitizer, which does not combine with it. The clock starts
  // offsetSeconds ahead of the real one.
  bool setClockSpeed(unsigned int factor, long long offsetSeconds = 0);
  // Waits until the sensor started last logs that it is running (false when
  // it ended first).
  bool waitRunning(int timeoutMs = 10000);
  std::string log() const;
  // Waits until the log holds the text. A running sensor writes lines below
  // the error level out in blocks, at the latest every 100 ms.
  bool waitLog(std::string const& text, int timeoutMs = 5000) const;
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
