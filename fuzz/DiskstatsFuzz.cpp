// libFuzzer target over the /proc/diskstats line scanner, against sscanf with
// the documented format of a diskstats line,
// "%*d%*d%s%llu%*u%llu%llu%llu%*u%llu%llu" (major, minor, name, reads,
// merged, sectors read, read time, writes, merged, sectors written, write
// time). The input is split into lines as the parser splits the file; each
// line is scanned from a buffer of exactly its length, so that a read past it
// is seen. A line that one accepts and the other refuses, or that both accept
// with different fields, is a finding. Built by scripts/fuzz.sh only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SensorDiskstatsParser.h"

namespace {

void sCompareLine(char const* acpLine, size_t acLength) {
  std::vector<char> lExact(acpLine, acpLine + acLength);
  VQSDiskstatsFields lFields = {"", 0, 0, 0, 0, 0, 0, 0};
  int const lStored = VQScanDiskstatsLine(lExact.data(), lExact.data() + lExact.size(), lFields);

  // sscanf reads a C string: the line up to its first NUL.
  std::string const lText(acpLine, acLength);
  std::vector<char> lName(acLength + 1, '\0');
  unsigned long long lReads = 0, lSectorsRead = 0, lReadTime = 0, lWrites = 0, lSectorsWritten = 0, lWriteTime = 0;
  int const lItems = std::sscanf(lText.c_str(), "%*d%*d%s%llu%*u%llu%llu%llu%*u%llu%llu", lName.data(), &lReads,
                                 &lSectorsRead, &lReadTime, &lWrites, &lSectorsWritten, &lWriteTime);
  if ((lItems == 7) != (lStored == 7)) quvfuzz::finding("the scanner and sscanf disagree on accepting a line");
  if (lStored != 7) return;
  bool const lSame = std::string(lName.data()) == std::string(lFields.mpName, lFields.mNameLength) &&
                     lReads == lFields.mReads && lSectorsRead == lFields.mSectorsRead &&
                     lReadTime == lFields.mReadTime && lWrites == lFields.mWrites &&
                     lSectorsWritten == lFields.mSectorsWritten && lWriteTime == lFields.mWriteTime;
  if (!lSame) quvfuzz::finding("the scanner and sscanf read different fields from a line");
}

void sWriteSeeds(char const* acpDir) {
  // Lines of the kernels' layouts (14, 18 and 20 fields; the old partition
  // line of 4 counters), as the kernel writes them.
  quvfuzz::writeSeed(acpDir, "sda_14", "   8       0 sda 17925 5329 1106054 10472 24561 28418 1053392 34384 0 13588 44860\n");
  quvfuzz::writeSeed(acpDir, "sdb_18",
                     "   8      16 sdb 151235 43291 9874521 98234 871234 231123 38123456 1234567 0 456789 1398123 0 0 0 0\n");
  quvfuzz::writeSeed(acpDir, "nvme_20",
                     " 259       0 nvme0n1 2201459 54 185735618 395811 7329856 5243441 339113090 7598931 0 4154396 "
                     "8199113 23951 0 61483224 1876 458101 202495\n");
  quvfuzz::writeSeed(acpDir, "partition_old", "   8    1 sda1 35486 38030 38030 38030\n");
  quvfuzz::writeSeed(acpDir, "several",
                     " 253       3 dm-3 8828 0 466074 4056 16405 0 131240 49724 0 9260 53780 0 0 0 0 0 0\n"
                     "   8       0 sde 99999999999999999999999 2 3 4 5 6 7 18446744073709551615 0 0 0\n"
                     "+8 -0 sdd +1 2 -3 4 5 6 7 8\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quvfuzz::writeSeedsIfAsked(sWriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* acpData, size_t acSize) {
  char const* lpText = reinterpret_cast<char const*>(acpData);
  char const* lpEnd = lpText + acSize;
  while (lpText != lpEnd) {
    char const* lpNewline = static_cast<char const*>(std::memchr(lpText, '\n', static_cast<size_t>(lpEnd - lpText)));
    char const* lpLineEnd = lpNewline != nullptr ? lpNewline : lpEnd;
    sCompareLine(lpText, static_cast<size_t>(lpLineEnd - lpText));
    lpText = lpNewline != nullptr ? lpNewline + 1 : lpEnd;
  }
  return 0;
}
