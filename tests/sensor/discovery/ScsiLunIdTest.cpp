// Unique LUN ids through the real SG_IO path: the probe program identifies
// simulated devices whose INQUIRY answers come from the SG_IO library of the
// simulated SAN.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SimulatedSan.h"

namespace {

typedef std::vector<unsigned char> Bytes;
using quvtest::scenarioHex;

// One designation descriptor: code set, association, designator type, bytes.
Bytes sDescriptor(unsigned char acCodeSet, unsigned char acAssociation, unsigned char acType, Bytes const& acrValue) {
  Bytes lBytes(4 + acrValue.size());
  lBytes[0] = acCodeSet;
  lBytes[1] = static_cast<unsigned char>((acAssociation << 4) | acType);
  lBytes[3] = static_cast<unsigned char>(acrValue.size());
  std::copy(acrValue.begin(), acrValue.end(), lBytes.begin() + 4);
  return lBytes;
}
Bytes sText(std::string const& acrText) { return Bytes(acrText.begin(), acrText.end()); }
Bytes sAscii(unsigned char acType, std::string const& acrText) { return sDescriptor(2, 0, acType, sText(acrText)); }
Bytes sBinary(unsigned char acType, Bytes const& acrValue) { return sDescriptor(1, 0, acType, acrValue); }

// A Device Identification page of the descriptors, its length field as given
// (or the true length).
Bytes sPage(std::vector<Bytes> const& acrDescriptors, int acLengthField = -1) {
  Bytes lBody;
  for (Bytes const& lDescriptor : acrDescriptors) lBody.insert(lBody.end(), lDescriptor.begin(), lDescriptor.end());
  unsigned int lLength = acLengthField < 0 ? lBody.size() : static_cast<unsigned int>(acLengthField);
  Bytes lPage(4 + lBody.size());
  lPage[1] = 0x83;
  lPage[2] = static_cast<unsigned char>(lLength >> 8);
  lPage[3] = static_cast<unsigned char>(lLength);
  std::copy(lBody.begin(), lBody.end(), lPage.begin() + 4);
  return lPage;
}

// A block device of this machine that /proc/diskstats lists, "" when none:
// the simulated SAN may place its LUNs on real disks.
std::string sRealBlockDevice() {
  std::ifstream lStats("/proc/diskstats");
  std::string lLine;
  while (std::getline(lStats, lLine)) {
    std::istringstream lFields(lLine);
    std::string lMajor, lMinor, lName;
    lFields >> lMajor >> lMinor >> lName;
    struct stat lStatus;
    std::string lPath = "/dev/" + lName;
    if (::stat(lPath.c_str(), &lStatus) == 0 && S_ISBLK(lStatus.st_mode)) return lPath;
  }
  return "";
}

struct DeviceCase {
  std::string mName;  // a file of the test, or the path of a real device
  std::string mStd;    // std= value
  std::string mVpd83;  // vpd83= value
  char const* mExpected;  // "OK|ulid|old" or "SKIP|reason"
};

TEST(ScsiLunIdTest, TableOfDeviceIdentificationPages) {
  Bytes const lNaa = {0x60, 0x06, 0x01, 0x60, 0xab, 0xcd, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  Bytes const lEui = {0x00, 0xa0, 0xb8, 0x00, 0x00, 0x00, 0x12, 0x34};
  Bytes const lMd5(16, 0x5a);
  std::string const lClariion = quvtest::standardInquiryHex("DGC", "RAID 5", "0531", "CK200");
  std::string const lNetapp = quvtest::standardInquiryHex("NETAPP", "LUN", "0.1", "P3xYz");
  std::string const lEmc = quvtest::standardInquiryHex("EMC", "SYMMETRIX", "5874", "");
  // The EMC rule reads bytes 4 to 19 of a page that names nothing usable:
  // here a descriptor that runs past the page length.
  Bytes lEmcPage = sPage({sBinary(3, {0x60, 0x06, 0x01, 0x60, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0x0F})}, 16);
  lEmcPage[4] = 0x01;
  lEmcPage[5] = 0x03;
  lEmcPage[6] = 0x00;
  lEmcPage[7] = 0x10;

  // A page larger than the first request: vendor-specific designators
  // before the NAA one, more than 4 KiB in all.
  std::vector<Bytes> lLarge(17, sDescriptor(2, 0, 0, Bytes(250, 'v')));
  lLarge.push_back(sAscii(3, "600BIG"));

  std::vector<DeviceCase> const lCases = {
      {"large-page", lClariion, scenarioHex(sPage(lLarge)), "OK|600big|600BIG"},
      {"eui-then-naa", lClariion, scenarioHex(sPage({sBinary(2, lEui), sBinary(3, lNaa)})),
       "OK|60060160abcd00010203040506070809|00a0b80000001234"},
      // A binary NAA designator reads as the LUN id itself: no former id.
      {"binary-naa", lClariion, scenarioHex(sPage({sBinary(3, lNaa)})),
       "OK|60060160abcd00010203040506070809|60060160abcd00010203040506070809"},
      {"lowercase-naa", lClariion, scenarioHex(sPage({sAscii(3, "600a0b80001234")})),
       "OK|600a0b80001234|600a0b80001234"},
      {"t10-and-eui", lClariion, scenarioHex(sPage({sAscii(1, "DGC     LUN0042   "), sBinary(2, lEui)})),
       "OK|DGC     LUN0042|DGC     LUN0042"},
      {"name-and-md5", lClariion, scenarioHex(sPage({sBinary(7, lMd5), sAscii(8, "iqn.2001-04.com.example:lun7")})),
       "OK|iqn.2001-04.com.example:lun7|5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"},
      {"pass-over-and-type-10", lClariion,
       scenarioHex(sPage({sDescriptor(1, 1, 3, lNaa), sBinary(10, lEui), sAscii(1, "T10ONLY")})), "OK|T10ONLY|T10ONLY"},
      {"blank-naa", lClariion, scenarioHex(sPage({sAscii(3, "    "), sBinary(2, lEui)})),
       "OK|00a0b80000001234|00a0b80000001234"},
      {"page-longer-than-returned", lClariion, scenarioHex(sPage({sAscii(1, "CUT")}, 400)), "OK|CUT|CUT"},
      {"vpd-timeout", lClariion, "timeout", "SKIP|Can't get ULID using SCSI"},
      {"vpd-busy", lClariion, "status", "SKIP|Can't get ULID using SCSI"},
      {"vpd-ioctl", lClariion, "ioctl", "SKIP|Can't get ULID using SCSI"},
      {"no-vpd-generic", lClariion, "missing", "OK|dgc:raid 5:0531:ck200|DGC:RAID 5:0531:CK200"},
      {"no-vpd-netapp", lNetapp, "missing", "SKIP|Can't get ULID using SCSI"},
      {"malformed-netapp", lNetapp, scenarioHex(sPage({sAscii(1, "TOOLONG")}, 6)),
       "OK|netapp:lun:0.1:p3xyz|NETAPP:LUN:0.1:P3xYz"},
      {"emc", lEmc, scenarioHex(lEmcPage), "OK|0103001060060160abcd00000000000f|0103001060060160ABCD00000000000F"},
      {"emc-without-page", lEmc, "missing", "SKIP|Can't get ULID using SCSI"},
      {"short-std", scenarioHex(Bytes(20, 0x41)), "missing", "SKIP|Can't get ULID using SCSI"},
      {"naa-again-other-first", lClariion, scenarioHex(sPage({sAscii(1, "OTHERFIRST"), sBinary(3, lNaa)})),
       "OK|60060160abcd00010203040506070809|00a0b80000001234"},
  };

  std::vector<DeviceCase> lAll = lCases;
  std::string const lRealDevice = sRealBlockDevice();
  if (!lRealDevice.empty())
    lAll.push_back({lRealDevice, lClariion, scenarioHex(sPage({sAscii(3, "6006016011AABB")})),
                    "OK|6006016011aabb|6006016011AABB"});

  quvtest::SimulatedSan lSan;
  auto lPathOf = [&](DeviceCase const& acrCase) {
    return acrCase.mName[0] == '/' ? acrCase.mName : lSan.file(acrCase.mName);
  };
  std::ostringstream lScenario;
  std::vector<std::string> lArgv = {QUV_SCSI_PROBE};
  for (DeviceCase const& lCase : lAll) {
    if (lCase.mName[0] != '/') std::ofstream(lPathOf(lCase)) << "not a disk\n";
    lScenario << "device " << lPathOf(lCase) << " std=" << lCase.mStd << " vpd83=" << lCase.mVpd83 << "\n";
    lArgv.push_back(lPathOf(lCase));
  }
  lArgv.push_back(lSan.file("absent"));
  lSan.writeScenario(lScenario.str());

  quvtest::SimulatedSan::Result lResult = lSan.run(lArgv);
  ASSERT_EQ(0, lResult.mStatus) << lResult.mOutput;
  std::map<std::string, std::string> lAnswers;
  std::istringstream lLines(lResult.mOutput);
  for (std::string lLine; std::getline(lLines, lLine);) {
    std::string::size_type lBar = lLine.find('|');
    lAnswers[lLine.substr(0, lBar)] = lLine.substr(lBar + 1);
  }
  for (DeviceCase const& lCase : lAll) EXPECT_EQ(lCase.mExpected, lAnswers[lPathOf(lCase)]) << lCase.mName;
  EXPECT_EQ("SKIP|Cannot open device for Scsi Inquiry", lAnswers[lSan.file("absent")]);

  // A started process sees the same SAN.
  pid_t lChild = lSan.start({QUV_SCSI_PROBE, lSan.file("lowercase-naa")}, lSan.file("started.out"));
  int lStatus = 0;
  ASSERT_EQ(lChild, ::waitpid(lChild, &lStatus, 0));
  EXPECT_EQ(lSan.file("lowercase-naa") + "|OK|600a0b80001234|600a0b80001234\n",
            quvtest::readFile(lSan.file("started.out")));
}

}  // namespace
