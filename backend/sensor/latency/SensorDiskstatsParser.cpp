// Reading /proc/diskstats: whole lines are scanned in place by a scanner of
// our own, with the acceptance rules of the scan format
// "%*d%*d%s%llu%*u%llu%llu%llu%*u%llu%llu", at a fraction of sscanf's cost.
// Names of any length are hashed whole, and only a bounded copy is made for
// the trace line.
#include "SensorDiskstatsParser.h"

#include <cstring>

#include "Clib.h"
#include "SensorDeviceHash.h"

namespace {
constexpr char const* cFile = "backend/sensor/latency/SensorDiskstatsParser";
constexpr size_t cReadBufferSize = 64 * 1024;

// The blanks of isspace in the C locale.
inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline char const* skipBlanks(char const* p, char const* acpEnd) {
  while (p != acpEnd && isBlank(*p)) ++p;
  return p;
}

// One number as strtoull reads it: optional sign, at least one digit;
// a value past 2^64 - 1 saturates and a minus sign negates modulo 2^64.
// Returns 0 when there is no number at p.
char const* scanNumber(char const* p, char const* acpEnd, uint64_t& arValue) {
  p = skipBlanks(p, acpEnd);
  bool lNegative = false;
  if (p != acpEnd && (*p == '+' || *p == '-')) {
    lNegative = *p == '-';
    ++p;
  }
  if (p == acpEnd || !isDigit(*p)) return 0;
  uint64_t lValue = 0;
  bool lOverflow = false;
  for (; p != acpEnd && isDigit(*p); ++p) {
    uint64_t lDigit = static_cast<uint64_t>(*p - '0');
    if (lValue > (UINT64_MAX - lDigit) / 10) lOverflow = true;
    lValue = lValue * 10 + lDigit;
  }
  if (lOverflow) {
    arValue = UINT64_MAX;
  } else {
    arValue = lNegative ? 0 - lValue : lValue;
  }
  return p;
}
}  // namespace

int VQScanDiskstatsLine(char const* acpLine, char const* acpEnd, VQSDiskstatsFields& arFields) {
  // A NUL ends the text, as it ends a C string.
  char const* lpNul = static_cast<char const*>(memchr(acpLine, '\0', static_cast<size_t>(acpEnd - acpLine)));
  if (lpNul != 0) acpEnd = lpNul;
  uint64_t lSkipped;
  char const* p = scanNumber(acpLine, acpEnd, lSkipped);
  if (p == 0) return 0;
  p = scanNumber(p, acpEnd, lSkipped);
  if (p == 0) return 0;
  p = skipBlanks(p, acpEnd);
  char const* lpName = p;
  while (p != acpEnd && !isBlank(*p)) ++p;
  if (p == lpName) return 0;
  arFields.mpName = lpName;
  arFields.mNameLength = static_cast<size_t>(p - lpName);
  // The numbers in line order; 0 marks a field that is read and dropped.
  uint64_t* const lTargets[] = {&arFields.mReads,  &lSkipped, &arFields.mSectorsRead,    &arFields.mReadTime,
                                &arFields.mWrites, &lSkipped, &arFields.mSectorsWritten, &arFields.mWriteTime};
  int lStored = 1;
  for (uint64_t* lpTarget : lTargets) {
    p = scanNumber(p, acpEnd, *lpTarget);
    if (p == 0) break;
    if (lpTarget != &lSkipped) ++lStored;
  }
  return lStored;
}

VQCSensorDiskstatsParser::VQCSensorDiskstatsParser(bool aMultipathing, char const* acpPath)
    : VQCSensorUnixCountersProvider(aMultipathing), mPath(cDefaultPath), mReadBuffer(cReadBufferSize) {
  char const* lpVariable = ClibGetenv(cPathVariable);
  if (acpPath != 0 && acpPath[0] != '\0') {
    mPath = acpPath;
  } else if (lpVariable != 0 && lpVariable[0] != '\0') {
    mPath = lpVariable;
  }
}

void VQCSensorDiskstatsParser::readData() {
  VQ_TRACE("readData", cFile, "Entered");
  VQCMutexGuard lGuard(*mMutex);
  try {
    readFile();
  } catch (VQCOpenFailedEx const&) {
  } catch (VQCCloseFailedEx const&) {
  } catch (VQCReadFailedEx const&) {
    // A read error ends the cycle like a failed open: what was read stays.
  }
  lGuard.unlock();
  VQ_TRACE("readData", cFile, "Left");
}

void VQCSensorDiskstatsParser::readFile() {
  FILE* lpFile = ClibFopen(mPath.c_str(), VQFM_Read);
  char* lpBuffer = mReadBuffer.data();
  size_t const lcCapacity = mReadBuffer.size();
  size_t lHeld = 0;
  // Set while the rest of a line longer than the whole buffer is dropped.
  bool lDropping = false;
  try {
    for (;;) {
      unsigned long lRead = ClibFread(lpBuffer + lHeld, lcCapacity - lHeld, lpFile);
      if (lRead == 0) {
        if (lHeld != 0 && !lDropping) parseDiskstatsLine(lpBuffer, lpBuffer + lHeld);
        break;
      }
      char const* lpStart = lpBuffer;
      char const* lpEnd = lpBuffer + lHeld + lRead;
      while (char const* lpNewline =
                 static_cast<char const*>(memchr(lpStart, '\n', static_cast<size_t>(lpEnd - lpStart)))) {
        if (!lDropping) parseDiskstatsLine(lpStart, lpNewline);
        lDropping = false;
        lpStart = lpNewline + 1;
      }
      lHeld = static_cast<size_t>(lpEnd - lpStart);
      if (lHeld == lcCapacity) {
        lDropping = true;
        lHeld = 0;
      } else if (lDropping) {
        lHeld = 0;
      } else if (lHeld != 0 && lpStart != lpBuffer) {
        memmove(lpBuffer, lpStart, lHeld);
      }
    }
  } catch (...) {
    fclose(lpFile);
    throw;
  }
  ClibFclose(lpFile);
}

void VQCSensorDiskstatsParser::parseDiskstatsLine(char const* acpLine, char const* acpEnd) {
  VQSDiskstatsFields lFields = {"", 0, 0, 0, 0, 0, 0, 0};
  int lStored = VQScanDiskstatsLine(acpLine, acpEnd, lFields);
  if (LogIsEnabled(VQLL_Trace)) {
    char lName[cNameBufferSize] = {};
    memcpy(lName, lFields.mpName, lFields.mNameLength < sizeof lName ? lFields.mNameLength : sizeof lName - 1);
    VQ_LOG(VQLL_Trace, "-T-", "parseDiskstatsLine", cFile, "%s %llu %llu %llu %llu %llu %llu", lName,
           static_cast<unsigned long long>(lFields.mReads), static_cast<unsigned long long>(lFields.mSectorsRead),
           static_cast<unsigned long long>(lFields.mReadTime), static_cast<unsigned long long>(lFields.mWrites),
           static_cast<unsigned long long>(lFields.mSectorsWritten),
           static_cast<unsigned long long>(lFields.mWriteTime));
  }
  if (lStored != 7) return;
  size_t lStart = mMultipath == 1 ? gcDiskstatsPseudoNameHashStart : gcDiskstatsNameHashStart;
  uint64_t lHash = VQHashDeviceName(lFields.mpName, lFields.mNameLength, lStart);
  VQCSensorCountersMap::iterator lIt = mCounters.find(lHash);
  if (lIt == mCounters.end()) return;
  lIt->second->setValues(lFields.mReads, lFields.mReadTime, lFields.mWrites, lFields.mWriteTime,
                         lFields.mSectorsRead, lFields.mSectorsWritten);
}
