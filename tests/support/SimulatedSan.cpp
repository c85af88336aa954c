// The simulated SAN's namespace, configuration and child runner for tests.
#include "SimulatedSan.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quvtest {

std::string simulatedVendorLibrary() { return QUV_SIMSAN_VENDOR_LIBRARY; }
std::string simulatedScsiLibrary() { return QUV_SIMSAN_SCSI_LIBRARY; }

// The dynamic linker reads LD_PRELOAD only when a program starts, so setting it here needs an
// execv. That call returns only on failure. In the second run the library is found in LD_PRELOAD,
// which ends the cycle.
void preloadSimulatedScsi(char** argv) {
  char const* lpPreload = ::getenv("LD_PRELOAD");
  std::string const lLibrary = simulatedScsiLibrary();
  if (lpPreload != 0 && std::string(lpPreload).find(lLibrary) != std::string::npos) return;
  ::setenv("LD_PRELOAD", lLibrary.c_str(), 1);
  char const* lpAsan = ::getenv("ASAN_OPTIONS");
  // Options already set stay in front: "a=1" becomes "a=1:verify_asan_link_order=0", while an
  // unset or empty variable gives the option alone, without a leading colon.
  std::string lAsan = std::string(lpAsan ? lpAsan : "") + (lpAsan && *lpAsan ? ":" : "") + "verify_asan_link_order=0";
  ::setenv("ASAN_OPTIONS", lAsan.c_str(), 1);
  ::execv("/proc/self/exe", argv);
  throw std::runtime_error(std::string("cannot run again with the SG_IO library: ") + std::strerror(errno));
}

// The lengths in the prefix are fixed: 0008 for the designator and 000c for it plus its 4-byte
// header. An acrNaa of other than 16 digits would contradict them.
std::string naaDeviceLine(std::string const& acrPath, std::string const& acrNaa) {
  return "device " + acrPath + " vpd83=0083000c01030008" + acrNaa + "\n";
}

std::string scenarioHex(std::vector<unsigned char> const& acrBytes) {
  static char const cDigits[] = "0123456789abcdef";
  std::string lHex;
  for (unsigned char lByte : acrBytes) {
    lHex.push_back(cDigits[lByte >> 4]);
    lHex.push_back(cDigits[lByte & 15]);
  }
  return lHex;
}

std::string standardInquiryHex(std::string const& acrVendor, std::string const& acrProduct,
                               std::string const& acrRevision, std::string const& acrSerial) {
  // Adds a full field of blanks, then cuts to size: "AB" in 8 becomes "AB" and six blanks, and
  // longer text loses its end.
  auto lPad = [](std::string const& acrText, size_t acSize) {
    return (acrText + std::string(acSize, ' ')).substr(0, acSize);
  };
  std::string const lText = lPad(acrVendor, 8) + lPad(acrProduct, 16) + lPad(acrRevision, 4) + lPad(acrSerial, 20);
  std::vector<unsigned char> lData(96, 0);
  // The additional length counts the bytes after byte 4: 96 - 5 = 91. The 48 bytes of text then
  // fill bytes 8 to 55.
  lData[4] = 91;
  std::copy(lText.begin(), lText.end(), lData.begin() + 8);
  return scenarioHex(lData);
}

// Writes the adapter line, then every map line, then every device line. One target with two LUNs
// and two paths gives four device files, t0l0p0 to t0l1p1. The directory must exist already.
GeneratedSan generateSan(std::string const& acrDirectory, unsigned int acTargets, unsigned int acLuns,
                         unsigned int acPaths) {
  GeneratedSan lSan;
  std::string lDirectory = acrDirectory;
  while (lDirectory.size() > 1 && lDirectory.back() == '/') lDirectory.pop_back();
  std::ostringstream lText;
  lText << "adapter simfc-0 2000000000000001 ";
  // The last two digits are 0x10 plus the port index, so port 1 ends in 11. The port= field of the
  // map lines is built from the same sum and has to agree.
  for (unsigned int lPort = 0; lPort < acPaths; ++lPort) lText << (lPort ? "," : "") << "10000000000000" << std::hex
                                                                << (0x10 + lPort) << std::dec;
  lText << "\n";
  std::ostringstream lDevices;
  char lName[256];
  for (unsigned int lTarget = 0; lTarget < acTargets; ++lTarget) {
    for (unsigned int lLun = 0; lLun < acLuns; ++lLun) {
      char lNaa[32];
      // Depends on target and LUN but not on the port, which is what ties the paths of a LUN
      // together: target 1, LUN 2 gives 6006016000010002 on each path.
      std::snprintf(lNaa, sizeof lNaa, "60060160%04x%04x", lTarget, lLun);
      for (unsigned int lPort = 0; lPort < acPaths; ++lPort) {
        std::snprintf(lName, sizeof lName, "%s/t%ul%up%u", lDirectory.c_str(), lTarget, lLun, lPort);
        // Saved while lName is still the bare path; the map fields are appended to the same buffer
        // below, and the device line takes its path from here.
        lSan.mDevices.push_back(lName);
        std::ofstream lFile(lName);
        // map ADAPTER DEVICE BUS TARGET OS_LUN FC_ID TARGET_NODE TARGET_PORT FCP_LUN port=PORT
        std::snprintf(lName + std::strlen(lName), sizeof lName - std::strlen(lName),
                      " 0 %u %u 0x%06x 50060160%08x 50060161%08x 0x%04x000000000000 port=10000000000000%02x", lTarget,
                      lLun, 0x10000 + lTarget, lTarget, lTarget, lLun, 0x10 + lPort);
        // For target 1, LUN 2, port 0 the path is followed by "0 1 2 0x010001 5006016000000001
        // 5006016100000001 0x0002000000000000 port=1000000000000010".
        lText << "map simfc-0 " << lName << "\n";
        lDevices << naaDeviceLine(lSan.mDevices.back(), lNaa);
      }
    }
  }
  lSan.mScenario = lText.str() + lDevices.str();
  return lSan;
}

SimulatedSan::SimulatedSan()
    : mScenario(mDir.file("scenario")), mConf(mDir.file("hba.conf")), mLog(mDir.file("calls")) {
  std::ofstream(mConf) << "quv.simulated " << simulatedVendorLibrary() << "\n";
  writeScenario("");
}

void SimulatedSan::writeScenario(std::string const& acrText) const {
  // Written beside and renamed, so that a reader never sees half a file.
  std::string lTemporary = mScenario + ".new";
  // The unnamed stream is closed at the end of this statement, so no late flush can change the
  // modification time set below.
  std::ofstream(lTemporary) << acrText;
  // The SG_IO library reads the file again when its size or modification
  // time changed. The file system stamps times by the clock tick, so two
  // scenarios of one size written within a tick would look alike: each
  // scenario gets a modification time later than the one before.
  struct timespec lTime;
  ::clock_gettime(CLOCK_REALTIME, &lTime);
  bool const lNotLater = lTime.tv_sec < mLastWritten.tv_sec ||
                         (lTime.tv_sec == mLastWritten.tv_sec && lTime.tv_nsec <= mLastWritten.tv_nsec);
  // Steps one nanosecond past the last stamp, with a carry: 5 s 999999999 ns becomes 6 s 0 ns.
  if (lNotLater) {
    lTime = mLastWritten;
    if (++lTime.tv_nsec == 1000000000L) {
      lTime.tv_nsec = 0;
      ++lTime.tv_sec;
    }
  }
  struct timespec const lTimes[2] = {lTime, lTime};
  // The time is set before the rename, so the new text never appears under the scenario's name
  // with a stamp that is not later.
  if (::utimensat(AT_FDCWD, lTemporary.c_str(), lTimes, 0) != 0 || ::rename(lTemporary.c_str(), mScenario.c_str()) != 0)
    throw std::runtime_error("cannot write the scenario");
  mLastWritten = lTime;
}

// Gives an empty list while there is no log file, since readFile returns empty text for a file it
// cannot open.
std::vector<std::string> SimulatedSan::calls() const {
  std::vector<std::string> lLines;
  std::istringstream lText(readFile(mLog));
  for (std::string lLine; std::getline(lText, lLine);) lLines.push_back(lLine);
  return lLines;
}

// The order matters: only in a private namespace of its own may the process unmount and bind over
// /etc/hba.conf without changing the host's view. That file must exist to be a mount target. The
// process stays in the namespace afterwards.
void SimulatedSan::enter() const {
  if (::unshare(CLONE_NEWNS) != 0) throw std::runtime_error(std::string("unshare: ") + std::strerror(errno));
  // Keep the bind mount from propagating back into the host's namespace.
  if (::mount(0, "/", 0, MS_REC | MS_PRIVATE, 0) != 0)
    throw std::runtime_error(std::string("mount private: ") + std::strerror(errno));
  // An earlier SAN of this process may still sit on hba.conf; its file is gone.
  while (::umount2("/etc/hba.conf", MNT_DETACH) == 0) {
  }
  if (::mount(mConf.c_str(), "/etc/hba.conf", 0, MS_BIND, 0) != 0)
    throw std::runtime_error(std::string("bind hba.conf: ") + std::strerror(errno));
  ::setenv("QUV_SIMSAN_SCENARIO", mScenario.c_str(), 1);
  ::setenv("QUV_SIMSAN_LOG", mLog.c_str(), 1);
}

// Runs in the forked child and ends it with _exit, so that the parent's exit handlers and buffered
// output are not run twice. Status 126 means the SAN could not be entered, 127 that execv failed.
// There is no PATH search, so the first argument must be a path.
void SimulatedSan::execInSan(std::vector<std::string> const& acrArgv, int acOutFd) const {
  try {
    enter();
  } catch (std::exception const& lEx) {
    ::dprintf(2, "%s\n", lEx.what());
    ::_exit(126);
  }
  for (std::string const& lEntry : environment()) {
    // Splits at the first equals sign only, because a value such as that of ASAN_OPTIONS contains
    // more of them.
    size_t const lEquals = lEntry.find('=');
    ::setenv(lEntry.substr(0, lEquals).c_str(), lEntry.substr(lEquals + 1).c_str(), 1);
  }
  ::dup2(acOutFd, 1);
  std::vector<char*> lArgs;
  for (std::string const& lArg : acrArgv) lArgs.push_back(const_cast<char*>(lArg.c_str()));
  lArgs.push_back(0);
  ::execv(lArgs[0], lArgs.data());
  ::_exit(127);
}

pid_t SimulatedSan::start(std::vector<std::string> const& acrArgv, std::string const& acrOutputPath) const {
  // Close-on-exec drops this descriptor in the new program; the copy that dup2 makes as standard
  // output does not inherit the flag and stays open.
  int lOut = ::open(acrOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (lOut < 0) throw std::runtime_error("cannot create " + acrOutputPath);
  pid_t lChild = ::fork();
  if (lChild == 0) execInSan(acrArgv, lOut);
  ::close(lOut);
  if (lChild < 0) throw std::runtime_error("fork");
  return lChild;
}

// The shell takes the word after its script as $0, here the hba.conf, and the rest as "$@", so
// paths with blanks need no quoting. If the mount fails, argv is not run.
std::vector<std::string> SimulatedSan::command(std::vector<std::string> const& acrArgv) const {
  std::vector<std::string> lCommand = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                       "mount --bind \"$0\" /etc/hba.conf && exec \"$@\"", mConf};
  lCommand.insert(lCommand.end(), acrArgv.begin(), acrArgv.end());
  return lCommand;
}

std::vector<std::string> SimulatedSan::environment(std::vector<std::string> const& acrPreload) const {
  // The preloaded library comes ahead of a sanitizer runtime; allow that.
  std::string lPreload = simulatedScsiLibrary();
  for (std::string const& lLibrary : acrPreload) lPreload += " " + lLibrary;
  char const* lpAsan = ::getenv("ASAN_OPTIONS");
  std::string lAsan = std::string(lpAsan ? lpAsan : "") + (lpAsan && *lpAsan ? ":" : "") + "verify_asan_link_order=0";
  return {"QUV_SIMSAN_SCENARIO=" + mScenario, "QUV_SIMSAN_LOG=" + mLog, "LD_PRELOAD=" + lPreload,
          "ASAN_OPTIONS=" + lAsan};
}

// Reads to the end of output before waiting, since a child blocked on a full pipe would never
// exit. The parent must close its own write end first, or the read would never see that end.
SimulatedSan::Result SimulatedSan::run(std::vector<std::string> const& acrArgv) const {
  int lPipe[2];
  if (::pipe2(lPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t lChild = ::fork();
  if (lChild < 0) throw std::runtime_error("fork");
  if (lChild == 0) execInSan(acrArgv, lPipe[1]);
  ::close(lPipe[1]);
  Result lResult{-1, ""};
  char lChunk[4096];
  for (;;) {
    ssize_t lCount = ::read(lPipe[0], lChunk, sizeof lChunk);
    if (lCount > 0) {
      lResult.mOutput.append(lChunk, static_cast<size_t>(lCount));
    } else if (lCount == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(lPipe[0]);
  int lStatus = 0;
  while (::waitpid(lChild, &lStatus, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal leaves the status at -1.
  if (WIFEXITED(lStatus)) lResult.mStatus = WEXITSTATUS(lStatus);
  return lResult;
}

}  // namespace quvtest
