// What the tree builder and data manager tests share: the outside parts of
// discovery over the real SG_IO path, a multipath driver with recorded
// outputs, and a small scenario writer for the simulated SAN.
#ifndef QUV_TEST_SANTOPOLOGYTESTUTIL_H
#define QUV_TEST_SANTOPOLOGYTESTUTIL_H

#include <map>
#include <string>
#include <vector>

#include "NapManager.h"
#include "OsExecute.h"
#include "SensorIoTree.h"
#include "SensorIoTreeBuilder.h"
#include "SimulatedSan.h"
#include "System.h"

namespace quvtest {

// Hands out a recorded output per command.
class RecordedExecutor : public VQCCommandExecutor {
 public:
  void execute(char const* acpCommand, VQCList<VQCString>& arLines) override;
  void sleepMs(unsigned long) override {}
  std::map<std::string, std::vector<std::string> > mOutputs;
};

// The SCSI objects over the real SG_IO path, no vendor library, and a
// PowerPath handler whose commands answer from a recorded executor: the
// driver is absent until setPowerPath names pseudo devices.
class DiscoveryParts {
 public:
  DiscoveryParts();
  VQSSensorDiscoveryParts const& get() const { return mParts; }
  // The driver runs and lists these (LUN id as the driver prints it, pseudo device).
  void setPowerPath(std::vector<std::pair<std::string, std::string> > const& acrPseudoDevices);

 private:
  VQCSystemInterface mSystem;
  RecordedExecutor* mpExecutor;
  VQSSensorDiscoveryParts mParts;
};

// A scenario of adapters, mapping entries and NAA-identified devices whose
// files exist in the SAN's directory.
class ScenarioWriter {
 public:
  explicit ScenarioWriter(SimulatedSan const& acrSan) : mrSan(acrSan) {}
  ScenarioWriter& line(std::string const& acrLine);
  // One mapping entry of the adapter: the device file (created), target
  // number and OS LUN; the target's WWNs follow from its number; the device
  // answers with the NAA designator.
  ScenarioWriter& map(std::string const& acrAdapter, std::string const& acrDevice, unsigned int acTarget,
                      unsigned int acOsLun, std::string const& acrNaa, std::string const& acrPort = "");
  std::string device(std::string const& acrName) const { return mrSan.file(acrName); }
  void write() const { mrSan.writeScenario(mText + mDevices); }

 private:
  SimulatedSan const& mrSan;
  std::string mText;
  std::string mDevices;
};

// The message layer with the version 1 handler and response helper.
VQCPointer<VQCNapManager> napManager();

// Target port WWN text of a target number ("5006016100000007").
std::string targetPort(unsigned int acTarget);

// The device names of the tree's active paths, "initiator port|device", sorted.
std::vector<std::string> activePaths(VQCSensorIoTree& arTree);

}  // namespace quvtest

#endif
