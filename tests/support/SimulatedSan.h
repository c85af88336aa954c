// Running code against the simulated SAN (docs/simulated-san.md). libHBAAPI
// reads the fixed /etc/hba.conf, so the SAN lives in a private mount
// namespace in which a bind-mounted hba.conf names the simulated vendor
// library. Needs root (the tests run as root).
#ifndef QUV_TEST_SIMULATED_SAN_H
#define QUV_TEST_SIMULATED_SAN_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace quvtest {

// The built libraries of the simulated SAN.
std::string simulatedVendorLibrary();
std::string simulatedScsiLibrary();

// A scenario file and an hba.conf in a temporary directory of its own.
class SimulatedSan {
 public:
  SimulatedSan();
  // Replaces the scenario; the vendor library reads it at load and refresh,
  // the SG_IO library whenever the file has changed.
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

 private:
  [[noreturn]] void execInSan(std::vector<std::string> const& acrArgv, int acOutFd) const;

  TempDir mDir;
  std::string mScenario;
  std::string mConf;
  std::string mLog;
};

}  // namespace quvtest

#endif
