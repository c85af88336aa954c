// Running code against the simulated SAN (docs/simulated-san.md). libHBAAPI
// reads the fixed /etc/hba.conf, so the SAN lives in a private mount
// namespace in which a bind-mounted hba.conf names the simulated vendor
// library. Needs root (the tests run as root).
#ifndef QUV_TEST_SIMULATED_SAN_H
#define QUV_TEST_SIMULATED_SAN_H

#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace quvtest {

// The built libraries of the simulated SAN.
std::string simulatedVendorLibrary();
std::string simulatedScsiLibrary();

// For a test or benchmark program that does SCSI I/O in its own process:
// runs the program again, with the same arguments, with the SG_IO library
// preloaded, unless it already is. Call first thing in main.
void preloadSimulatedScsi(char** argv);

// A generated SAN of one adapter "simfc-0" with one port per path: every
// target port shows every LUN through every port, each path its own device
// file under the directory, the LUN's paths sharing its NAA designator.
struct GeneratedSan {
  std::string mScenario;
  std::vector<std::string> mDevices;  // created by generateSan
};
GeneratedSan generateSan(std::string const& acrDirectory, unsigned int acTargets, unsigned int acLuns,
                         unsigned int acPaths);
// The scenario lines of the device at the path with an NAA designator of 16
// hexadecimal digits.
std::string naaDeviceLine(std::string const& acrPath, std::string const& acrNaa);
// Bytes as the scenario writes them, two hexadecimal digits a byte.
std::string scenarioHex(std::vector<unsigned char> const& acrBytes);
// Standard INQUIRY data in the scenario's hexadecimal: the additional
// length, then vendor, product, revision and serial in their fixed widths.
std::string standardInquiryHex(std::string const& acrVendor, std::string const& acrProduct,
                               std::string const& acrRevision, std::string const& acrSerial);

// A scenario file and an hba.conf in a temporary directory of its own.
class SimulatedSan {
 public:
  SimulatedSan();
  // Replaces the scenario; the vendor library reads it at load and refresh,
  // the SG_IO library whenever the file has changed (each scenario written
  // gets a later modification time than the one before).
  void writeScenario(std::string const& acrText) const;
  std::string const& scenarioPath() const { return mScenario; }
  // Every load, free, open and close the vendor library saw, one per line.
  std::vector<std::string> calls() const;
  std::string file(std::string const& acrName) const { return mDir.file(acrName); }

  // Moves the calling process into a private mount namespace with the SAN's
  // hba.conf and points the vendor library at the scenario. The process must
  // still be single-threaded; raises std::runtime_error on failure.
  void enter() const;

  // Runs argv in a child process that enters the SAN and preloads the SG_IO
  // library; returns its exit status (-1 when it did not exit normally) and
  // what it wrote to standard output.
  struct Result {
    int mStatus;
    std::string mOutput;
  };
  Result run(std::vector<std::string> const& acrArgv) const;
  // Starts argv the same way (a daemon, say, with -D false) with its standard
  // output in the file; the caller waits for or stops the returned process.
  pid_t start(std::vector<std::string> const& acrArgv, std::string const& acrOutputPath) const;

  // For a caller that starts the process itself (ChildProcess, a script):
  // the command line that enters a private mount namespace with the SAN's
  // hba.conf and then runs argv in that same process (unshare, sh, exec),
  // and the environment entries it needs, with the SG_IO library and any
  // further libraries preloaded.
  std::vector<std::string> command(std::vector<std::string> const& acrArgv) const;
  std::vector<std::string> environment(std::vector<std::string> const& acrPreload = {}) const;

 private:
  [[noreturn]] void execInSan(std::vector<std::string> const& acrArgv, int acOutFd) const;

  TempDir mDir;
  std::string mScenario;
  std::string mConf;
  std::string mLog;
  mutable struct timespec mLastWritten = {0, 0};  // of the last scenario
};

}  // namespace quvtest

#endif
