// libFuzzer target over the SCSI answers the sensor decodes: the Device
// Identification VPD page (0x83) and the standard INQUIRY data, through the
// unique-LUN identification the tree builder runs for every device, and the
// REPORT LUNS answer. The input holds the three answers and a few choices
// (a failure of the device for a command, an earlier id in the LUN-id map):
// the device hands back at most the allocation length the command asks for,
// as a real device does. The identification must end with an id or with
// VQCNotFoundEx; the REPORT LUNS parse must store a mapping only when the
// answer holds every entry it announces. A crash, a sanitizer report, another
// exception or a broken rule is a finding. Built by scripts/fuzz.sh only.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "LunMapping.h"
#include "ScsiInquiry.h"
#include "ScsiIoHandler.h"
#include "SensorScsiLunIdentifier.h"
#include "System.h"

namespace {

typedef std::vector<unsigned char> Bytes;

enum : unsigned char { cInquiry = 0x12, cEvpd = 0x01, cDeviceIdPage = 0x83 };

// What a device answers: the bytes of each INQUIRY, or a failure of it.
struct DeviceAnswers {
  Bytes mPage;
  Bytes mStandard;
  unsigned char mPageFailure = 0;  // 0: none; 1 to 4: the handler's failures
  unsigned char mStandardFailure = 0;
};

[[noreturn]] void sFail(unsigned char acFailure) {
  switch (acFailure) {
    case 1: throw VQCTimeOutEx("Command timed out", ETIMEDOUT);
    case 2: throw VQCNotSupportedEx("Illegal request", VQEC_NotSupported);
    case 3: throw VQCScsiIoctlEx("SG_IO failed", VQEC_Invalid);
    default: throw VQCScsiStatusEx("Check condition", VQEC_Invalid);
  }
}

// A device that answers INQUIRY from the input: at most the allocation
// length, as the SG_IO request reports what the device transferred.
class AnsweringDevice : public VQCScsiIoHandler {
 public:
  AnsweringDevice(VQCSystemInterface* apSystem, DeviceAnswers const& acrAnswers)
      : VQCScsiIoHandler(apSystem), mAnswers(acrAnswers) {}
  void openDevice(VQCString const&, int& arHandle) override { arHandle = 3; }
  void closeDevice(int) override {}
  void sendCommand(int, unsigned char const* acpCdb, unsigned int acCdbLength, unsigned char* apData,
                   unsigned int& arLength, unsigned int) override {
    if (acCdbLength != 6 || acpCdb[0] != cInquiry) quvfuzz::finding("a command other than INQUIRY");
    unsigned int const lAllocation = (unsigned(acpCdb[3]) << 8) | acpCdb[4];
    if (arLength != lAllocation) quvfuzz::finding("a buffer of another size than the allocation length");
    bool const lPage = (acpCdb[1] & cEvpd) != 0;
    if (lPage && acpCdb[2] != cDeviceIdPage) quvfuzz::finding("a VPD page other than 0x83");
    if (lPage ? mAnswers.mPageFailure : mAnswers.mStandardFailure) sFail(lPage ? mAnswers.mPageFailure : mAnswers.mStandardFailure);
    Bytes const& lrAnswer = lPage ? mAnswers.mPage : mAnswers.mStandard;
    unsigned int const lCount = lrAnswer.size() < arLength ? static_cast<unsigned int>(lrAnswer.size()) : arLength;
    if (lCount != 0) std::memcpy(apData, lrAnswer.data(), lCount);
    arLength = lCount;
  }

 private:
  DeviceAnswers const& mAnswers;
};

void sIdentify(DeviceAnswers const& acrAnswers, bool aFirstBuild, std::string const& acrKnownId) {
  VQCSystemInterface lSystem;
  VQCPointer<VQCScsiIoHandler> lHandler(new (std::nothrow) AnsweringDevice(&lSystem, acrAnswers), VQPST_Individual,
                                        VQPAT_New);
  VQCPointer<VQCScsiInquiry> lInquiry(new (std::nothrow) VQCScsiInquiry(&lSystem), VQPST_Individual, VQPAT_New);
  VQCSensorScsiLunIdentifier lIdentifier(lHandler, lInquiry);
  VQCMap<VQCString, VQCString> lLunIds;
  if (!acrKnownId.empty()) lLunIds.insert(VQCString(acrKnownId.c_str()), VQCString("old"));
  VQCString lUniqueId;
  VQCString lOldUniqueId;
  try {
    lIdentifier.getScsiUniqueLunId(VQCString("/dev/sdz"), lUniqueId, lOldUniqueId, aFirstBuild, lLunIds);
  } catch (VQCNotFoundEx const&) {
    return;
  }
  if (lUniqueId.isEmpty()) quvfuzz::finding("a device identified by an empty unique LUN id");
}

void sReportLuns(Bytes const& acrAnswer) {
  VQCLunMappings lMappings;
  VQCString const lKey("20000000aa0000011000000000000001");
  // Exactly the answer's bytes: a read past them is seen.
  unsigned char* lpExact = new unsigned char[acrAnswer.size() + 1];
  if (!acrAnswer.empty()) std::memcpy(lpExact, acrAnswer.data(), acrAnswer.size());
  unsigned int const lLength = static_cast<unsigned int>(acrAnswer.size());
  VQProcessReportLunsResponse(lpExact, lLength, lKey, lMappings);
  if (lMappings.hasKey(lKey)) {
    unsigned int const lListLength = (unsigned(lpExact[0]) << 24) | (unsigned(lpExact[1]) << 16) |
                                     (unsigned(lpExact[2]) << 8) | lpExact[3];
    VQCLunMapping& lrMapping = *lMappings.get(lKey);
    if (lrMapping.getNumLuns() != lListLength / 8 || 8 + 8 * lrMapping.getNumLuns() > lLength)
      quvfuzz::finding("a REPORT LUNS mapping of other LUNs than the answer holds");
    for (unsigned int i = 0; i < lrMapping.getNumLuns(); ++i) {
      std::uint64_t const lLun = (std::uint64_t(lpExact[8 + 8 * i]) << 8) | lpExact[9 + 8 * i];
      if (lrMapping[i] != lLun) quvfuzz::finding("a REPORT LUNS entry read wrongly");
    }
  }
  delete[] lpExact;
}

// ---- seeds, made as a device makes its answers

Bytes sDescriptor(unsigned char acCodeSet, unsigned char acAssociation, unsigned char acType, std::string const& acrValue) {
  Bytes lBytes = {acCodeSet, static_cast<unsigned char>((acAssociation << 4) | acType), 0,
                  static_cast<unsigned char>(acrValue.size())};
  lBytes.insert(lBytes.end(), acrValue.begin(), acrValue.end());
  return lBytes;
}

Bytes sPage(std::vector<Bytes> const& acrDescriptors) {
  Bytes lBody;
  for (Bytes const& lDescriptor : acrDescriptors) lBody.insert(lBody.end(), lDescriptor.begin(), lDescriptor.end());
  Bytes lPage = {0, cDeviceIdPage, static_cast<unsigned char>(lBody.size() >> 8), static_cast<unsigned char>(lBody.size())};
  lPage.insert(lPage.end(), lBody.begin(), lBody.end());
  return lPage;
}

Bytes sStandard(std::string const& acrText) {
  Bytes lData(8, 0);
  lData[4] = 91;
  lData.insert(lData.end(), acrText.begin(), acrText.end());
  lData.resize(96, ' ');
  return lData;
}

Bytes sReportLunsAnswer(unsigned int acCount) {
  Bytes lAnswer = {0, 0, static_cast<unsigned char>((8 * acCount) >> 8), static_cast<unsigned char>(8 * acCount), 0, 0, 0, 0};
  for (unsigned int i = 0; i < acCount; ++i) {
    Bytes lEntry = {0, static_cast<unsigned char>(i), 0, 0, 0, 0, 0, 0};
    lAnswer.insert(lAnswer.end(), lEntry.begin(), lEntry.end());
  }
  return lAnswer;
}

// The input layout the target reads: three answers, each a 2-byte length and
// its bytes, then the choices (page failure, standard failure, first build,
// an id known already), one byte each.
std::string sInput(Bytes const& acrPage, Bytes const& acrStandard, Bytes const& acrLuns, std::string const& acrChoices) {
  return quvfuzz::part(std::string(acrPage.begin(), acrPage.end())) +
         quvfuzz::part(std::string(acrStandard.begin(), acrStandard.end())) +
         quvfuzz::part(std::string(acrLuns.begin(), acrLuns.end())) + acrChoices;
}

void sWriteSeeds(char const* acpDir) {
  std::string const lNaa = std::string("\x60\x06\x01\x60\x12\x34\x56\x78\x9a\xbc\xde\xf0\x12\x34\x56\x78", 16);
  std::string const lNone(4, '\0');
  quvfuzz::writeSeed(acpDir, "naa", sInput(sPage({sDescriptor(1, 0, 3, lNaa)}), sStandard("VENDOR  PRODUCT"), sReportLunsAnswer(4), lNone));
  quvfuzz::writeSeed(acpDir, "t10_eui_port",
                     sInput(sPage({sDescriptor(1, 1, 3, lNaa), sDescriptor(2, 0, 1, "VENDOR  ARRAY0001  "),
                                   sDescriptor(1, 0, 2, std::string("\x00\x11\x22\x33\x44\x55\x66\x77", 8)),
                                   sDescriptor(3, 0, 8, std::string("iqn.2001-04.com.example:lun0\0\0\0\0", 32))}),
                            sStandard("VENDOR  PRODUCT         0001SERIAL01"), sReportLunsAnswer(1), lNone));
  quvfuzz::writeSeed(acpDir, "emc_no_page",
                     sInput(Bytes(), sStandard("EMC     SYMMETRIX       5876"), sReportLunsAnswer(256),
                            std::string("\x02\x00\x00\x00", 4)));
  quvfuzz::writeSeed(acpDir, "netapp", sInput(sPage({}), sStandard("NETAPP  LUN             8200"), Bytes(8, 0),
                                              std::string("\x02\x00\x01\x00", 4)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetCode(VQLL_Assert);
  quvfuzz::writeSeedsIfAsked(sWriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* acpData, size_t acSize) {
  quvfuzz::InputReader lInput(acpData, acSize);
  DeviceAnswers lAnswers;
  lAnswers.mPage = lInput.part();
  lAnswers.mStandard = lInput.part();
  Bytes const lLuns = lInput.part();
  lAnswers.mPageFailure = lInput.byte() % 5;
  lAnswers.mStandardFailure = lInput.byte() % 5;
  bool const lFirstBuild = (lInput.byte() & 1) != 0;
  bool const lKnown = (lInput.byte() & 1) != 0;
  try {
    sIdentify(lAnswers, lFirstBuild, lKnown ? "60060160123456789abcdef012345678" : "");
    sReportLuns(lLuns);
  } catch (VQCException const& e) {
    std::fprintf(stderr, "Unexpected exception: %s (%u)\n", e.what(), e.getCode());
    quvfuzz::finding("an exception the callers do not handle");
  }
  return 0;
}
