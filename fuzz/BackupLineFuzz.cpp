// libFuzzer target over the lines of the Collector backup file
// ("collector-data") that a starting sensor replays: the input is the file,
// split into lines as the replay reads it (fgets into the replay's line
// buffer), each line's kind read by parseBackupFileLine and a latency line's
// programming by VQReadLatencyBackupLine. The kind must be the line's first
// word exactly; a latency programming that is read must be the one the line
// holds (no value changed on the way), and the line the latency module
// writes for it must read back as the same programming. Built by
// scripts/fuzz.sh only.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "NapTypes.h"
#include "SensorLatencyFeatureModule.h"
#include "SensorSystem.h"
#include "SensorWorker.h"

namespace {

// The first blank-separated word of a C string.
std::string sFirstWord(char const* acpLine) {
  while (*acpLine != '\0' && std::isspace(static_cast<unsigned char>(*acpLine))) ++acpLine;
  char const* lpEnd = acpLine;
  while (*lpEnd != '\0' && !std::isspace(static_cast<unsigned char>(*lpEnd))) ++lpEnd;
  return std::string(acpLine, lpEnd);
}

void sCheckLine(char const* acpLine) {
  unsigned char const lKind = parseBackupFileLine(acpLine);
  std::string const lWord = sFirstWord(acpLine);
  unsigned char const lExpected =
      lWord == "LATENCY_EN" ? VQRT_SetLatencyParams : lWord == "SCOPE_EN" ? VQRT_SetScopeParams : 0;
  if (lKind != lExpected) quvfuzz::finding("a backup-file line taken for another kind than its first word names");
  if (lKind != VQRT_SetLatencyParams) return;

  uint8_t lSearchType = 0;
  uint32_t lBase = 0;
  uint32_t lStep = 0;
  if (!VQReadLatencyBackupLine(acpLine, lSearchType, lBase, lStep)) return;
  // The values as the line holds them.
  unsigned int lHeld[3] = {0, 0, 0};
  if (std::sscanf(acpLine, "%*s%*s%u%*s%u%*s%u", &lHeld[0], &lHeld[1], &lHeld[2]) != 3 || lHeld[0] != lSearchType ||
      lHeld[1] != lBase || lHeld[2] != lStep)
    quvfuzz::finding("a latency line replayed with other values than it holds");
  // The line the latency module writes for this programming.
  char lWritten[VQCSensorSystem::cCollectorLineSize];
  std::snprintf(lWritten, sizeof lWritten, "LATENCY_EN SearchType: %d Base: %d Step: %d\n", lSearchType, lBase, lStep);
  uint8_t lSearchType2 = 0;
  uint32_t lBase2 = 0;
  uint32_t lStep2 = 0;
  if (parseBackupFileLine(lWritten) != VQRT_SetLatencyParams ||
      !VQReadLatencyBackupLine(lWritten, lSearchType2, lBase2, lStep2) || lSearchType2 != lSearchType ||
      lBase2 != lBase || lStep2 != lStep)
    quvfuzz::finding("the written latency line does not read back as its programming");
}

void sWriteSeeds(char const* acpDir) {
  // Files as the feature modules write them.
  quvfuzz::writeSeed(acpDir, "latency", "LATENCY_EN SearchType: 1 Base: 0 Step: 1000\n");
  quvfuzz::writeSeed(acpDir, "both", "SCOPE_EN\nLATENCY_EN SearchType: 2 Base: 100 Step: 2\n");
  quvfuzz::writeSeed(acpDir, "scope", "SCOPE_EN\n");
  quvfuzz::writeSeed(acpDir, "large", "LATENCY_EN SearchType: 1 Base: -1 Step: 2147483647\nSCOPE_EN\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetCode(VQLL_Assert);
  quvfuzz::writeSeedsIfAsked(sWriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* acpData, size_t acSize) {
  if (acSize == 0) return 0;
  // The file as the replay reads it: fgets into its line buffer.
  std::string lFile(reinterpret_cast<char const*>(acpData), acSize);
  FILE* lpFile = fmemopen(&lFile[0], lFile.size(), "r");
  if (lpFile == nullptr) return 0;
  char lLine[VQCSensorSystem::cCollectorLineSize];
  std::memset(lLine, 0, sizeof lLine);
  while (std::fgets(lLine, sizeof lLine, lpFile) != nullptr) sCheckLine(lLine);
  std::fclose(lpFile);
  return 0;
}
