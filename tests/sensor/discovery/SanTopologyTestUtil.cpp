// Helpers of the tree builder and data manager tests.
#include "SanTopologyTestUtil.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "NapV1MessageHandler.h"
#include "NapV1ResponseHelper.h"
#include "ScsiInquiry.h"
#include "ScsiIoHandlerLinux.h"
#include "SensorFcInitiator.h"
#include "SensorLinuxPowerPathHandler.h"
#include "SensorLogicalIoPath.h"

namespace quvtest {

namespace {

// Builds the fixtures for discovery tests: canned command outputs, SCSI objects, a message manager
// and scenario text, plus a reader that flattens a tree into comparable strings. The command
// strings here are lookup keys, so they must equal character for character what the PowerPath
// handler passes to execute. setPowerPath fills the outputs under these keys, and the handler
// picks them up at its next run.
char const* const cPgrep = "/usr/bin/pgrep -l emcpd";
char const* const cVersion = "/sbin/powermt version | cut -f7 -d' '";
char const* const cListing = "/sbin/powermt display latency dev=all | grep -E '^Pseudo|^Logical' | sed 's/ \\[.*$//g'";

}  // namespace

// A command without a recorded output yields an empty list, since operator[] inserts an empty
// vector. That is how the driver appears absent before setPowerPath is called.
void RecordedExecutor::execute(char const* acpCommand, VQCList<VQCString>& arLines) {
  arLines.clear();
  for (std::string const& lLine : mOutputs[acpCommand]) arLines.push_back(VQCString(lLine.c_str()));
}

// The raw mpExecutor pointer reaches the same object the handler is given, so outputs can still be
// changed after construction. The SCSI objects receive the address of mSystem, which is declared
// before mParts and therefore destroyed after it.
DiscoveryParts::DiscoveryParts() : mpExecutor(new RecordedExecutor) {
  VQCPointer<VQCCommandExecutor> lExecutor(mpExecutor, VQPST_Individual, VQPAT_New);
  mParts.mScsiIoHandler =
      VQCPointer<VQCScsiIoHandler>(new (std::nothrow) VQCScsiIoHandlerLinux(&mSystem), VQPST_Individual, VQPAT_New);
  mParts.mScsiInquiry =
      VQCPointer<VQCScsiInquiry>(new (std::nothrow) VQCScsiInquiry(&mSystem), VQPST_Individual, VQPAT_New);
  mParts.mMultipathHandler = VQCPointer<VQCSensorMultipathHandler>(
      new (std::nothrow) VQCSensorLinuxPowerPathHandler(lExecutor), VQPST_Individual, VQPAT_New);
}

void DiscoveryParts::setPowerPath(std::vector<std::pair<std::string, std::string> > const& acrPseudoDevices) {
  mpExecutor->mOutputs[cPgrep] = {"1234 emcpd", ""};
  mpExecutor->mOutputs[cVersion] = {"5.3.1"};
  std::vector<std::string>& lrListing = mpExecutor->mOutputs[cListing];
  // Clearing makes a second call replace the earlier devices instead of adding to them.
  lrListing.clear();
  for (auto const& lrPair : acrPseudoDevices) {
    // The pseudo line goes first because the handler pairs it with the logical line that follows;
    // the input pair holds them the other way round.
    lrListing.push_back("Pseudo name=" + lrPair.second);
    lrListing.push_back("Logical device ID=" + lrPair.first);
  }
}

VQCPointer<VQCNapManager> napManager() {
  VQCPointer<VQCNapManager> lManager(new (std::nothrow) VQCNapManager, VQPST_Individual, VQPAT_New);
  lManager->addMessageHandler(
      1, VQCPointer<VQCNapMessageHandler>(new (std::nothrow) VQCNapV1MessageHandler, VQPST_Individual, VQPAT_New));
  lManager->addResponseHelper(
      1, VQCPointer<VQCNapResponseHelper>(new (std::nothrow) VQCNapV1ResponseHelper, VQPST_Individual, VQPAT_New));
  return lManager;
}

std::string targetPort(unsigned int acTarget) {
  // Eight fixed digits, up to eight from the number and the terminating NUL: target 26 gives
  // 500601610000001a.
  char lText[17];
  std::snprintf(lText, sizeof lText, "50060161%08x", acTarget);
  return lText;
}

ScenarioWriter& ScenarioWriter::line(std::string const& acrLine) {
  mText += acrLine + "\n";
  return *this;
}

ScenarioWriter& ScenarioWriter::map(std::string const& acrAdapter, std::string const& acrDevice, unsigned int acTarget,
                                    unsigned int acOsLun, std::string const& acrNaa, std::string const& acrPort) {
  std::string const lPath = device(acrDevice);
  // Append mode creates a missing file but leaves the content of an existing one alone.
  std::ofstream(lPath, std::ios::app).flush();
  char lEntry[256];
  // Target 2 with OS LUN 1 gives " 0 2 1 0x010002 5006016000000002 5006016100000002
  // 0x0001000000000000".
  std::snprintf(lEntry, sizeof lEntry, " 0 %u %u 0x%06x 50060160%08x %s 0x%04x000000000000", acTarget, acOsLun,
                0x10000 + acTarget, acTarget, targetPort(acTarget).c_str(), acOsLun);
  mText += "map " + acrAdapter + " " + lPath + lEntry + (acrPort.empty() ? "" : " port=" + acrPort) + "\n";
  // Device lines are collected apart from the map lines, and write() puts them after all of mText.
  mDevices += naaDeviceLine(lPath, acrNaa);
  return *this;
}

std::vector<std::string> activePaths(VQCSensorIoTree& arTree) {
  std::vector<std::string> lPaths;
  for (auto lIt = arTree.beginIoPaths(); lIt != arTree.endIoPaths(); ++lIt) {
    // The reference cast throws std::bad_cast if a path is of another type, which fails the test.
    VQCSensorLogicalIoPath const& lrPath = dynamic_cast<VQCSensorLogicalIoPath const&>(*lIt->second);
    std::string lInitiator = lIt->first.get();
    lInitiator = lInitiator.substr(0, lInitiator.find('|'));
    // A key such as "a.b|c" is first cut to "a.b" and then to "b". Without a dot, npos + 1 wraps
    // to 0 and the whole text stays.
    lInitiator = lInitiator.substr(lInitiator.find('.') + 1);
    std::string lDevice = lrPath.getDeviceName().get();
    lPaths.push_back(lInitiator + "|" + lDevice.substr(lDevice.rfind('/') + 1));
  }
  // Sorting makes the result independent of the tree's key order, so tests can compare against a
  // literal list.
  std::sort(lPaths.begin(), lPaths.end());
  return lPaths;
}

}  // namespace quvtest
