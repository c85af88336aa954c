// PowerPath detection and the parsing of its device listing.
#include "SensorLinuxPowerPathHandler.h"

#include <cstdio>
#include <cstring>

#include "Log.h"
#include "SensorScsiLunIdentifier.h"

namespace {

char const* const cFile = "backend/sensor/SensorLinuxPowerPathHandler";
char const* const cPgrep = "/usr/bin/pgrep -l emcpd";
char const* const cVersion = "/sbin/powermt version | cut -f7 -d' '";
char const* const cListing = "/sbin/powermt display latency dev=all | grep -E '^Pseudo|^Logical' | sed 's/ \\[.*$//g'";
constexpr int cListingRuns = 5;
constexpr unsigned long cListingPauseMs = 20;
// Versions from this one on are not handled through the listing.
constexpr float cNewestHandledVersion = 5.5f;

bool sBeginsWith(VQCString const& acrLine, char const* acpWord) {
  return std::strncmp(acrLine.get(), acpWord, std::strlen(acpWord)) == 0;
}

// Takes the front line and gives the text after its first "="; false for a
// line without one.
bool sParseOutputLine(VQCList<VQCString>& arLines, VQCString& arOut) {
  VQCString lLine = arLines.front();
  arLines.pop_front();
  char const* lpEqual = std::strchr(lLine.get(), '=');
  if (lpEqual == 0) return false;
  arOut = VQCString(lpEqual + 1);
  return true;
}

void sSkipLine(VQCString const& acrLine) {
  VQ_LOG(VQLL_Warning, "-W-", "__parse", cFile, "Unpaired multipath listing line skipped: '%s'", acrLine.get());
}

}  // namespace

VQCSensorLinuxPowerPathHandler::VQCSensorLinuxPowerPathHandler()
    : mExecutor(new (std::nothrow) VQCShellCommandExecutor, VQPST_Individual, VQPAT_New) {}

VQCSensorLinuxPowerPathHandler::VQCSensorLinuxPowerPathHandler(VQCPointer<VQCCommandExecutor> const& acrExecutor)
    : mExecutor(acrExecutor) {}

void VQCSensorLinuxPowerPathHandler::sense(VQCSensorSystem* apSystem) {
  VQ_TRACE("sense", cFile, "Entered");
  VQ_TRACE("sense", cFile, "Checking if emcpd is running");
  // pgrep prints one line per process and nothing else (the command runner
  // keeps no empty string after the last line end), so one line is one
  // running emcpd.
  VQCList<VQCString> lProcesses;
  mExecutor->execute(cPgrep, lProcesses);
  if (lProcesses.isEmpty()) {
    mActive = false;
    mPseudoDevices.clear();
    VQ_TRACE("sense", cFile, "Left");
    return;
  }
  VQ_TRACE("sense", cFile, "Getting the output of powermt command");
  VQCList<VQCString> lVersion;
  mExecutor->execute(cVersion, lVersion);
  if (__ParsePowerPathVersion(lVersion)) {
    mActive = false;
    VQ_TRACE("sense", cFile, "Left");
    return;
  }
  VQCList<VQCString> lListing;
  for (int lRun = 0; lRun < cListingRuns && lListing.size() < 2; ++lRun) {
    mExecutor->execute(cListing, lListing);
    if (lListing.size() < 2) mExecutor->sleepMs(cListingPauseMs);
  }
  if (lListing.size() < 2) {
    mActive = false;
    mPseudoDevices.clear();
    VQ_TRACE("sense", cFile, "Left");
    return;
  }
  __parse(lListing);
  mActive = true;
  VQ_TRACE("sense", cFile, "Left");
}

bool VQCSensorLinuxPowerPathHandler::__ParsePowerPathVersion(VQCList<VQCString>& arLines) {
  float lVersion = 0.0f;
  // A version command that printed nothing reads as 0.0, as text that does
  // not begin with a number does.
  if (!arLines.isEmpty()) std::sscanf(arLines.front().get(), "%f", &lVersion);
  VQ_LOG(VQLL_Notice, "-N-", "__ParsePowerPathVersion", cFile, "Power path version=%f", double(lVersion));
  return lVersion >= cNewestHandledVersion;
}

void VQCSensorLinuxPowerPathHandler::__parse(VQCList<VQCString>& arLines) {
  while (!arLines.isEmpty()) {
    // Only a "Pseudo" line followed by a "Logical" line is a pair; anything
    // else is reported and dropped, and the next line starts afresh.
    if (!sBeginsWith(arLines.front(), "Pseudo")) {
      sSkipLine(arLines.front());
      arLines.pop_front();
      continue;
    }
    VQCList<VQCString>::iterator lNext = arLines.begin();
    ++lNext;
    if (lNext == arLines.end() || !sBeginsWith(*lNext, "Logical")) {
      sSkipLine(arLines.front());
      arLines.pop_front();
      continue;
    }
    VQCString lPseudoLine = arLines.front();
    VQCString lPseudo;
    if (!sParseOutputLine(arLines, lPseudo)) {
      sSkipLine(lPseudoLine);
      continue;
    }
    VQ_LOG(VQLL_Trace, "-T-", "__parse", cFile, "pseudo device - %s", lPseudo.get());
    VQCString lLogicalLine = arLines.front();
    VQCString lUlid;
    if (!sParseOutputLine(arLines, lUlid)) {
      sSkipLine(lLogicalLine);
      continue;
    }
    lUlid = VQToLower(lUlid);
    VQ_LOG(VQLL_Trace, "-T-", "__parse", cFile, "ulid - %s", lUlid.get());
    if (mPseudoDevices.hasKey(lUlid)) {
      if (mPseudoDevices.get(lUlid) != lPseudo) {
        mPseudoDevices.erase(lUlid);
        mPseudoDevices.insert(lUlid, lPseudo);
      }
    } else {
      mPseudoDevices.insert(lUlid, lPseudo);
    }
  }
}
