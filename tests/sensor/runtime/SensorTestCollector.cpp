// The Collector's side of the sensor's tests.
#include "SensorTestCollector.h"

#include "Exceptions.h"
#include "ProtocolHelper.h"

namespace sensortest {

// Copies the decoded bytes into a buffer of exactly their count, because decode reads a VQCBuffer
// and not a string.
Response decodeHex(std::string const& hex) {
  std::string const bytes = quvtest::fromHex(hex);
  VQCPointer<VQCBuffer> b(new VQCBuffer(static_cast<unsigned int>(bytes.size()), 0));
  unsigned char* p = *b;
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = static_cast<unsigned char>(bytes[i]);
  return decode(b);
}

// The length is passed explicitly, so zero bytes inside the message do not cut the hex short.
std::string hexOf(VQCPointer<VQCBuffer> const& bytes) {
  unsigned char const* p = *bytes;
  return quvtest::toHex(std::string(reinterpret_cast<char const*>(p), bytes->getLength()));
}

// Keeps a reference to dir, not a copy, so the directory object must outlive this one.
Sensor::Sensor(quvtest::TempDir const& dir) : mDir(dir) {
  mSan.writeScenario(quvtest::generateSan(mSan.file(""), 1, 2, 1).mScenario);
}

bool Sensor::setClockSpeed(unsigned int factor, long long offsetSeconds) {
#ifdef __SANITIZE_THREAD__
  // libfaketime calls the C library's condition wait past ThreadSanitizer's,
  // which then takes the mutex a wait released for one locked twice.
  return false;
#endif
  if (std::string(QUV_FAKETIME_LIBRARY).empty()) return false;
  mPreload = {QUV_FAKETIME_LIBRARY};
  // A negative offset brings its own sign from to_string: factor 10 gives "+0 x10" for offset 0
  // and "-30 x10" for offset -30.
  mClockEnv = {"FAKETIME=" + std::string(offsetSeconds < 0 ? "" : "+") + std::to_string(offsetSeconds) + " x" +
               std::to_string(factor)};
  return true;
}

void Sensor::start(std::vector<std::string> const& options, std::vector<std::string> const& env) {
  std::vector<std::string> argv = {QUV_SN_PROGRAM, "-D", "false"};
  argv.insert(argv.end(), options.begin(), options.end());
  std::vector<std::string> e = mSan.environment(mPreload);
  e.push_back("VQ_QUV_SENSOR_DIR=" + mDir.path());
  e.insert(e.end(), mClockEnv.begin(), mClockEnv.end());
  e.insert(e.end(), env.begin(), env.end());
  // Measured before the process starts; taken afterwards, it could already include the new run's
  // own lines, and waitRunning would search past them.
  mLogStart = quvtest::readFile(mDir.file("log/quv-sn.log")).size();
  mProcess.start(mSan.command(argv), e, mDir.file("quv-sn.out"));
}

bool Sensor::waitRunning(int timeoutMs) {
  bool const ok = quvtest::waitFor(
      [&] {
        // An ended process stops the wait early instead of using up the timeout; the check after
        // the wait turns that into false.
        if (!mProcess.running()) return true;
        return quvtest::readFile(mDir.file("log/quv-sn.log")).find("quv-sn is running", mLogStart) !=
               std::string::npos;
      },
      timeoutMs);
  return ok && mProcess.running();
}

std::string Sensor::log() const {
  return quvtest::readFile(mDir.file("log/quv-sn.log")) + quvtest::readFile(mDir.file("quv-sn.out"));
}

// Searches the whole log and the program's output, so a line from an earlier run in the same
// directory matches too, unlike in waitRunning.
bool Sensor::waitLog(std::string const& text, int timeoutMs) const {
  return quvtest::waitFor([&] { return log().find(text) != std::string::npos; }, timeoutMs);
}

Segments::Segments()
    : mRequests(new VQCSharedMemoryWriterClient(0xdead, 2048)),
      mResponses(new VQCSharedMemoryReaderClient(0xbeef, 2048)) {
  mRequests->open();
  mResponses->open();
}

void Segments::send(VQCPointer<VQCBuffer> const& request) {
  VQCProtocolHelper helper;
  helper.write(VQCPointer<VQCWriter>(mRequests), request, 0);
}

bool Segments::receiveBytes(VQCPointer<VQCBuffer>& bytes, unsigned int seconds) {
  VQCProtocolHelper helper;
  try {
    // Only this wait is inside the try: a timeout becomes false with bytes untouched, while an
    // exception from the read below reaches the caller.
    helper.waitForActivity(*mResponses, seconds);
  } catch (VQCTimeOutEx const&) {
    return false;
  }
  helper.read(VQCPointer<VQCReader>(mResponses), bytes, 0);
  return true;
}

// On false, response keeps its old value, so callers must check the result before using it.
bool Segments::receive(Response& response, unsigned int seconds) {
  VQCPointer<VQCBuffer> bytes;
  if (!receiveBytes(bytes, seconds)) return false;
  response = decode(bytes);
  return true;
}

}  // namespace sensortest
