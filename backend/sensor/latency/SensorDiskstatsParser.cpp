// Reading /proc/diskstats: whole lines are scanned in place by a scanner of
// our own, with the acceptance rules of the scan format
// "%*d%*d%s%llu%*u%llu%llu%llu%*u%llu%llu", at a fraction of sscanf's cost.
// Names of any length are hashed whole, and only a bounded copy is made for
// the trace line.
#include "SensorDiskstatsParser.h"

#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Clib.h"
#include "DecimalText.h"
#include "ShortCopy.h"
#include "SensorDeviceHash.h"

namespace {
constexpr char const* cFile = "backend/sensor/latency/SensorDiskstatsParser";
// The buffer a parser starts with, and the most it grows to so that the
// whole file comes in one read (a file larger than it is read in pieces).
constexpr size_t cReadBufferSize = 64 * 1024;
constexpr size_t cMaxReadBufferSize = 8 * 1024 * 1024;
// Lines of this length or more are dropped whole, whatever the buffer's size.
constexpr size_t cDroppedLineLength = 64 * 1024;

// The blanks of isspace in the C locale.
inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline char const* skipBlanks(char const* p, char const* acpEnd) {
  while (p != acpEnd && isBlank(*p)) ++p;
  return p;
}

// The number of leading decimal digits in the 8 bytes of aChunk (first
// character in the lowest byte), found without a branch per character.
inline unsigned int leadingDigits(uint64_t aChunk) {
  constexpr uint64_t cOnes = 0x0101010101010101ull;
  // A byte is a digit when its high nibble is 3 and adding 6 keeps it 3.
  uint64_t lHigh = (aChunk & (0xF0 * cOnes)) ^ (0x30 * cOnes);
  uint64_t lPlusSix = ((aChunk + 0x06 * cOnes) & (0xF0 * cOnes)) ^ (0x30 * cOnes);
  uint64_t lOff = lHigh | lPlusSix;  // non-zero bytes: not digits
  // Carries of the addition only reach bytes after a non-digit, which are
  // not looked at. Mark every non-zero byte by its top bit:
  uint64_t lMarks = (((lOff & (0x7F * cOnes)) + 0x7F * cOnes) | lOff) & (0x80 * cOnes);
  return lMarks == 0 ? 8 : static_cast<unsigned int>(__builtin_ctzll(lMarks)) / 8;
}

// The value of the first aCount (1 to 8) digits of aChunk.
inline uint64_t digitsValue(uint64_t aChunk, unsigned int aCount) {
  uint64_t lDigits = (aChunk - 0x3030303030303030ull) << (8 * (8 - aCount));  // leading zeros in front
  lDigits = ((lDigits & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  lDigits = ((lDigits & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return ((lDigits & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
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
  long lConsumed = 0;
  if (acpEnd - p >= 8) {
    // Most counters have at most 8 digits: take them in one piece.
    uint64_t lChunk;
    memcpy(&lChunk, p, sizeof lChunk);
    unsigned int lCount = leadingDigits(lChunk);
    lValue = digitsValue(lChunk, lCount);
    p += lCount;
    lConsumed = lCount;
  }
  bool lOverflow = false;
  // No overflow check per digit until 19 digits, which always fit.
  char const* lpSafeEnd = acpEnd - p > 19 - lConsumed ? p + (19 - lConsumed) : acpEnd;
  for (; p != lpSafeEnd && isDigit(*p); ++p) lValue = lValue * 10 + static_cast<uint64_t>(*p - '0');
  for (; p != acpEnd && isDigit(*p); ++p) {
    lOverflow |= __builtin_mul_overflow(lValue, 10u, &lValue);
    lOverflow |= __builtin_add_overflow(lValue, static_cast<uint64_t>(*p - '0'), &lValue);
  }
  if (lOverflow) {
    arValue = UINT64_MAX;
  } else {
    arValue = lNegative ? 0 - lValue : lValue;
  }
  return p;
}

// Passes over a number whose value is dropped (%*d, %*u): the same
// acceptance, without computing the value.
char const* skipNumber(char const* p, char const* acpEnd) {
  p = skipBlanks(p, acpEnd);
  if (p != acpEnd && (*p == '+' || *p == '-')) ++p;
  if (p == acpEnd || !isDigit(*p)) return 0;
  while (acpEnd - p >= 8) {
    uint64_t lChunk;
    memcpy(&lChunk, p, sizeof lChunk);
    unsigned int lCount = leadingDigits(lChunk);
    p += lCount;
    if (lCount != 8) return p;
  }
  while (p != acpEnd && isDigit(*p)) ++p;
  return p;
}

// Where the text of each number of a line lies, from its first character
// after the blanks to its end, in the order of VQSDiskstatsFields.
struct CNumberSpans {
  char const* mpBegin[6];
  char const* mpEnd[6];
};

#if defined(__SSE2__)
// The kernel's lines in one piece. A line whose first 11 fields lie in its
// first 128 bytes, with spaces alone between them, no other blank or NUL
// before the end of the 11th, and numbers of 1 to 19 digits without a sign,
// scans to what the field-by-field scanner finds in it; its fields are found
// from bit masks of the 128 bytes instead of one character after another.
// Returns false, having stored nothing, for any other line.
class CPlainLine {
 public:
  static constexpr unsigned int cWindow = 128;
  static constexpr unsigned int cFields = 11;

  CPlainLine(char const* acpLine, char const* acpEnd) : mpLine(acpLine), mpEnd(acpEnd) {}

  template <bool kSpans>
  bool scan(VQSDiskstatsFields& arFields, CNumberSpans& arSpans) {
    size_t const lLength = static_cast<size_t>(mpEnd - mpLine);
    if (lLength < 16) return false;
    unsigned int const lWindow = lLength < cWindow ? static_cast<unsigned int>(lLength) : cWindow;
    classify(lWindow);
    // Non-blank bytes; past a line shorter than the window, nothing.
    Bits const lWord = andNot(lowBits(lWindow), mSpaces);
    // A field starts where a non-blank byte follows a blank one and ends
    // (its last byte) where a blank one follows.
    Bits lStarts = andNot(lWord, shiftUp(lWord));
    Bits lLasts = andNot(lWord, shiftDown(lWord));
    unsigned int lBegin[cFields];
    unsigned int lEnd[cFields];
    for (unsigned int lField = 0; lField < cFields; ++lField) {
      if (isEmpty(lStarts)) return false;
      lBegin[lField] = takeLowest(lStarts);
      lEnd[lField] = takeLowest(lLasts) + 1;
    }
    unsigned int const lDone = lEnd[cFields - 1];
    // The 11th field must end inside the window, where the next byte is seen.
    if (lDone == cWindow && lLength > cWindow) return false;
    // No other blank or NUL up to there, and digits alone in the numbers.
    Bits const lUpToDone = lowBits(lDone);
    if (!isEmpty(andBits(mOthers, lUpToDone))) return false;
    Bits const lNotDigits = andNot(lWord, mDigits);
    Bits const lNumbers = andNot(lUpToDone, rangeBits(lBegin[2], lEnd[2]));
    if (!isEmpty(andBits(lNotDigits, lNumbers))) return false;
    // The numbers kept: reads, sectors read, read time, writes, sectors
    // written and write time (those dropped may be of any length).
    static constexpr unsigned int cKept[6] = {3, 5, 6, 7, 9, 10};
    uint64_t lValues[6];
    for (unsigned int lKept = 0; lKept < 6; ++lKept) {
      unsigned int const lField = cKept[lKept];
      unsigned int const lDigits = lEnd[lField] - lBegin[lField];
      if (lDigits > 19) return false;
      lValues[lKept] = value(mpLine + lBegin[lField], lDigits);
    }
    arFields.mpName = mpLine + lBegin[2];
    arFields.mNameLength = lEnd[2] - lBegin[2];
    uint64_t* const lpStored[6] = {&arFields.mReads,  &arFields.mSectorsRead,    &arFields.mReadTime,
                                   &arFields.mWrites, &arFields.mSectorsWritten, &arFields.mWriteTime};
    for (unsigned int lKept = 0; lKept < 6; ++lKept) {
      *lpStored[lKept] = lValues[lKept];
      if constexpr (kSpans) {
        arSpans.mpBegin[lKept] = mpLine + lBegin[cKept[lKept]];
        arSpans.mpEnd[lKept] = mpLine + lEnd[cKept[lKept]];
      }
    }
    return true;
  }

 private:
  // 128 bits, byte i of the window at bit i.
  struct Bits {
    uint64_t mLow;
    uint64_t mHigh;
  };
  static Bits andBits(Bits a, Bits b) { return Bits{a.mLow & b.mLow, a.mHigh & b.mHigh}; }
  static Bits andNot(Bits a, Bits b) { return Bits{a.mLow & ~b.mLow, a.mHigh & ~b.mHigh}; }
  static bool isEmpty(Bits a) { return (a.mLow | a.mHigh) == 0; }
  // Bit i moved to bit i + 1 and to bit i - 1.
  static Bits shiftUp(Bits a) { return Bits{a.mLow << 1, a.mHigh << 1 | a.mLow >> 63}; }
  static Bits shiftDown(Bits a) { return Bits{a.mLow >> 1 | a.mHigh << 63, a.mHigh >> 1}; }
  // Bits 0 to aCount - 1 (aCount up to 128).
  static Bits lowBits(unsigned int aCount) {
    if (aCount >= 128) return Bits{~0ull, ~0ull};
    if (aCount >= 64) return Bits{~0ull, aCount == 64 ? 0 : ~0ull >> (128 - aCount)};
    return Bits{aCount == 0 ? 0 : ~0ull >> (64 - aCount), 0};
  }
  static Bits rangeBits(unsigned int aBegin, unsigned int aEnd) { return andNot(lowBits(aEnd), lowBits(aBegin)); }
  // The lowest bit set, cleared and returned as its position.
  static unsigned int takeLowest(Bits& arBits) {
    if (arBits.mLow != 0) {
      unsigned int const lAt = static_cast<unsigned int>(__builtin_ctzll(arBits.mLow));
      arBits.mLow &= arBits.mLow - 1;
      return lAt;
    }
    unsigned int const lAt = 64 + static_cast<unsigned int>(__builtin_ctzll(arBits.mHigh));
    arBits.mHigh &= arBits.mHigh - 1;
    return lAt;
  }

  // The spaces, the digits, and the other blanks and NULs of the first
  // aWindow (16 to 128) bytes, 16 at a time; a last piece of fewer than 16
  // bytes is read as the 16 that end the line, so nothing past it is read.
  void classify(unsigned int aWindow) {
    __m128i const lSpace = _mm_set1_epi8(' ');
    __m128i const lZero = _mm_set1_epi8('0');
    __m128i const lNine = _mm_set1_epi8(9);
    __m128i const lTab = _mm_set1_epi8('\t');
    __m128i const lFour = _mm_set1_epi8('\r' - '\t');
    __m128i const lNul = _mm_setzero_si128();
    mSpaces = mDigits = mOthers = Bits{0, 0};
    for (unsigned int lAt = 0; lAt < aWindow; lAt += 16) {
      unsigned int lShift = 0;
      char const* lpFrom = mpLine + lAt;
      if (aWindow - lAt < 16) {
        lShift = 16 - (aWindow - lAt);
        lpFrom -= lShift;
      }
      __m128i const lBytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(lpFrom));
      // Unsigned c - '0' <= 9, and c - '\t' <= 4.
      __m128i const lFromZero = _mm_sub_epi8(lBytes, lZero);
      __m128i const lFromTab = _mm_sub_epi8(lBytes, lTab);
      uint64_t const lSpaces = mask(_mm_cmpeq_epi8(lBytes, lSpace)) >> lShift;
      uint64_t const lDigits = mask(_mm_cmpeq_epi8(_mm_min_epu8(lFromZero, lNine), lFromZero)) >> lShift;
      uint64_t const lOthers = mask(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(lFromTab, lFour), lFromTab),
                                                 _mm_cmpeq_epi8(lBytes, lNul))) >>
                               lShift;
      place(mSpaces, lSpaces, lAt);
      place(mDigits, lDigits, lAt);
      place(mOthers, lOthers, lAt);
    }
  }
  static uint64_t mask(__m128i aBytes) {
    return static_cast<uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(aBytes)));
  }
  static void place(Bits& arBits, uint64_t aMask, unsigned int aAt) {
    if (aAt < 64) {
      arBits.mLow |= aMask << aAt;
    } else {
      arBits.mHigh |= aMask << (aAt - 64);
    }
  }

  // The value of aDigits (1 to 19) digits at p: up to 8 digits from one
  // 8-byte read, more from one read per 8 digits.
  uint64_t value(char const* p, unsigned int aDigits) const {
    if (aDigits <= 8) return piece(p, aDigits);
    if (aDigits <= 16) return piece(p, aDigits - 8) * 100000000ull + piece(p + aDigits - 8, 8);
    return piece(p, aDigits - 16) * 10000000000000000ull + piece(p + aDigits - 16, 8) * 100000000ull +
           piece(p + aDigits - 8, 8);
  }
  // The value of aCount (1 to 8) digits at p. The 8 bytes read start at p,
  // or, where fewer than 8 bytes are left in the line, end after the last
  // digit; the line holds at least 16 bytes, so they start in it.
  uint64_t piece(char const* p, unsigned int aCount) const {
    uint64_t lChunk;
    if (mpEnd - p >= 8) {
      memcpy(&lChunk, p, sizeof lChunk);
      return digitsValue(lChunk, aCount);
    }
    memcpy(&lChunk, p + aCount - 8, sizeof lChunk);
    // The bytes before the digits read as '0', so they add nothing.
    uint64_t const lBefore = aCount == 8 ? 0 : ~0ull >> (8 * aCount);
    return digitsValue((lChunk & ~lBefore) | (0x3030303030303030ull & lBefore), 8);
  }

  char const* mpLine;
  char const* mpEnd;
  Bits mSpaces;
  Bits mDigits;
  Bits mOthers;
};
#endif

// VQScanDiskstatsLine; with kSpans, it also keeps where the text of each
// number it stores lies in arSpans, whose other spans it leaves as they are.
template <bool kSpans>
int scanLine(char const* acpLine, char const* acpEnd, VQSDiskstatsFields& arFields, CNumberSpans& arSpans) {
#if defined(__SSE2__)
  if (CPlainLine(acpLine, acpEnd).scan<kSpans>(arFields, arSpans)) return 7;
#endif
  char const* p = skipNumber(acpLine, acpEnd);
  if (p == 0) return 0;
  p = skipNumber(p, acpEnd);
  if (p == 0) return 0;
  p = skipBlanks(p, acpEnd);
  char const* lpName = p;
  // A NUL ends the text, as it ends a C string: it is no digit, sign or
  // blank, so every other field stops there too.
  while (p != acpEnd && !isBlank(*p) && *p != '\0') ++p;
  if (p == lpName) return 0;
  arFields.mpName = lpName;
  arFields.mNameLength = static_cast<size_t>(p - lpName);
  // A kept number, and with kSpans where its text lies.
  auto const lNumber = [&](int aField, uint64_t& arValue) {
    if constexpr (kSpans) {
      char const* const lpBegin = skipBlanks(p, acpEnd);
      p = scanNumber(lpBegin, acpEnd, arValue);
      if (p != 0) {
        arSpans.mpBegin[aField] = lpBegin;
        arSpans.mpEnd[aField] = p;
      }
    } else {
      p = scanNumber(p, acpEnd, arValue);
    }
    return p != 0;
  };
  if (!lNumber(0, arFields.mReads)) return 1;
  if ((p = skipNumber(p, acpEnd)) == 0) return 2;  // reads merged
  if (!lNumber(1, arFields.mSectorsRead)) return 2;
  if (!lNumber(2, arFields.mReadTime)) return 3;
  if (!lNumber(3, arFields.mWrites)) return 4;
  if ((p = skipNumber(p, acpEnd)) == 0) return 5;  // writes merged
  if (!lNumber(4, arFields.mSectorsWritten)) return 5;
  if (!lNumber(5, arFields.mWriteTime)) return 6;
  return 7;
}

// The text of the trace line of a scanned line, as the format
// "%s %llu %llu %llu %llu %llu %llu" writes its fields with the name cut to
// aNameRoom characters: a number whose text in the line is already its
// decimal text (digits alone, no leading zero, at most 19 of them) is copied
// from the line, any other (and one not scanned, whose span is empty) is
// written from its value. apText has room for aNameRoom + 6 * 21 characters;
// returns the length.
size_t traceText(char* apText, size_t aNameRoom, VQSDiskstatsFields const& acrFields, CNumberSpans const& acrSpans) {
  size_t const lNameLength = acrFields.mNameLength < aNameRoom ? acrFields.mNameLength : aNameRoom;
  ShortCopy(apText, acrFields.mpName, lNameLength);
  char* lpAt = apText + lNameLength;
  uint64_t const lcValues[6] = {acrFields.mReads,  acrFields.mSectorsRead,    acrFields.mReadTime,
                                acrFields.mWrites, acrFields.mSectorsWritten, acrFields.mWriteTime};
  for (int lField = 0; lField < 6; ++lField) {
    *lpAt++ = ' ';
    char const* lpDigits = acrSpans.mpBegin[lField];
    size_t const lLength = static_cast<size_t>(acrSpans.mpEnd[lField] - lpDigits);
    if (lLength != 0 && lLength <= 19 && isDigit(*lpDigits) && (*lpDigits != '0' || lLength == 1)) {
      ShortCopy(lpAt, lpDigits, lLength);
      lpAt += lLength;
    } else {
      lpAt += DecimalTextLength(lcValues[lField]);
      DecimalTextBefore(lpAt, lcValues[lField]);
    }
  }
  return static_cast<size_t>(lpAt - apText);
}
}  // namespace

int VQScanDiskstatsLine(char const* acpLine, char const* acpEnd, VQSDiskstatsFields& arFields) {
  CNumberSpans lUnused;
  return scanLine<false>(acpLine, acpEnd, arFields, lUnused);
}

VQCSensorDiskstatsParser::VQCSensorDiskstatsParser(bool aMultipathing, char const* acpPath)
    : VQCSensorUnixCountersProvider(aMultipathing), mPath(cDefaultPath), mReadBuffer(cReadBufferSize), mLineEntries(), mLineEntriesVersion(0), mOpenFailing(false), mFd(-1), mOpened(), mOpenedInProc(false) {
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
  if (mLineEntriesVersion != mCountersVersion) {
    mLineEntries.clear();
    mLineEntriesVersion = mCountersVersion;
  }
  try {
    readFile(LogIsEnabled(VQLL_Trace));
    mOpenFailing = false;
  } catch (VQCOpenFailedEx const& acrException) {
    // Sampling tries again every second: said once until the file opens.
    // A fifo or anything else that is not a regular file is refused here
    // without waiting (the kernel's /proc files are regular files).
    if (!mOpenFailing)
      VQ_LOG(VQLL_Warning, "-W-", "readData", cFile, "%s; the latency counters are not read until it opens",
             acrException.what());
    mOpenFailing = true;
  } catch (VQCCloseFailedEx const&) {
  } catch (VQCReadFailedEx const&) {
    // A read error ends the cycle like a failed open: what was read stays.
  }
  lGuard.unlock();
  VQ_TRACE("readData", cFile, "Left");
}

VQCSensorDiskstatsParser::~VQCSensorDiskstatsParser() { ClibClose(mFd); }

void VQCSensorDiskstatsParser::readFile(bool aTrace) {
  // The file stays open from one cycle to the next and is read from its
  // start each time: a second's sampling costs two reads (the file, and the
  // end of it) and a look at the path instead of an open, its checks and a
  // close. When the path names another file now (replaced, or gone), it is
  // opened again, and refused or reported missing as a first open would be.
  // The kernel's /proc/diskstats cannot be replaced, so its path is not
  // looked at: on a host that sleeps between seconds that look costs more
  // than the two reads.
  if (mFd >= 0 && !mOpenedInProc && !ClibNamesFile(mPath.c_str(), mOpened)) {
    ClibClose(mFd);
    mFd = -1;
  }
  if (mFd < 0) {
    mFd = ClibOpenForReading(mPath.c_str(), &mOpened);
    mOpenedInProc = ClibIsProcFile(mFd);
  }
  char* lpBuffer = mReadBuffer.data();
  size_t const lcCapacity = mReadBuffer.size();
  size_t lHeld = 0;
  // Set while the rest of a line too long to keep is dropped.
  bool lDropping = false;
  size_t lLineNumber = 0;
  unsigned long long lOffset = 0;
  try {
    for (;;) {
      unsigned long lRead = ClibPread(mFd, lpBuffer + lHeld, lcCapacity - lHeld, lOffset);
      lOffset += lRead;
      if (lRead == 0) {
        if (lHeld != 0 && !lDropping) parseDiskstatsLine(lpBuffer, lpBuffer + lHeld, lLineNumber, aTrace);
        break;
      }
      char const* lpStart = lpBuffer;
      char const* lpEnd = lpBuffer + lHeld + lRead;
      while (char const* lpNewline =
                 static_cast<char const*>(memchr(lpStart, '\n', static_cast<size_t>(lpEnd - lpStart)))) {
        if (!lDropping && static_cast<size_t>(lpNewline - lpStart) < cDroppedLineLength)
          parseDiskstatsLine(lpStart, lpNewline, lLineNumber++, aTrace);
        lDropping = false;
        lpStart = lpNewline + 1;
      }
      lHeld = static_cast<size_t>(lpEnd - lpStart);
      if (lHeld >= cDroppedLineLength) {
        lDropping = true;
        lHeld = 0;
      } else if (lDropping) {
        lHeld = 0;
      } else if (lHeld != 0 && lpStart != lpBuffer) {
        memmove(lpBuffer, lpStart, lHeld);
      }
    }
  } catch (...) {
    // Opened afresh next cycle.
    ClibClose(mFd);
    mFd = -1;
    throw;
  }
  // A file that filled the buffer came in pieces, each with its read and the
  // move of a line cut in two: from the next cycle on it comes in one read,
  // with room for a quarter more. Without the memory the pieces stay.
  if (lOffset >= lcCapacity && lcCapacity < cMaxReadBufferSize) {
    size_t lSize = static_cast<size_t>(lOffset + lOffset / 4 + cReadBufferSize - 1) / cReadBufferSize * cReadBufferSize;
    if (lSize > cMaxReadBufferSize) lSize = cMaxReadBufferSize;
    try {
      std::vector<char>(lSize).swap(mReadBuffer);
    } catch (std::bad_alloc const&) {
    }
  }
}

void VQCSensorDiskstatsParser::parseDiskstatsLine(char const* acpLine, char const* acpEnd, size_t aLineNumber,
                                                  bool aTrace) {
  VQSDiskstatsFields lFields = {"", 0, 0, 0, 0, 0, 0, 0};
  int lStored;
  if (!aTrace) {
    lStored = VQScanDiskstatsLine(acpLine, acpEnd, lFields);
  } else {
    CNumberSpans lSpans = {};
    lStored = scanLine<true>(acpLine, acpEnd, lFields, lSpans);
    char lText[cNameBufferSize + 6 * 21];
    size_t const lLength = traceText(lText, cNameBufferSize - 1, lFields, lSpans);
    static VQCLogSite const sSite("-T-", "parseDiskstatsLine", cFile, __LINE__);
    PrintLogTextAtSite(VQLL_Trace, sSite, lText, lLength);
  }
  if (lStored != 7) return;
  size_t lStart = mMultipath == 1 ? gcDiskstatsPseudoNameHashStart : gcDiskstatsNameHashStart;
  uint64_t lHash = VQHashDeviceName(lFields.mpName, lFields.mNameLength, lStart);
  VQCSensorSampleCounters* lpCounters = findCounters(lHash, aLineNumber);
  if (lpCounters == 0) return;
  lpCounters->setValues(lFields.mReads, lFields.mReadTime, lFields.mWrites, lFields.mWriteTime,
                         lFields.mSectorsRead, lFields.mSectorsWritten);
}

VQCSensorSampleCounters* VQCSensorDiskstatsParser::findCounters(uint64_t aHash, size_t aLineNumber) {
  if (aLineNumber < mLineEntries.size()) {
    LineEntry const& lcrEntry = mLineEntries[aLineNumber];
    if (lcrEntry.mKnown && lcrEntry.mHash == aHash) return lcrEntry.mpCounters;
  }
  VQCSensorCountersMap::iterator lIt = mCounters.find(aHash);
  VQCSensorSampleCounters* lpCounters = lIt == mCounters.end() ? 0 : lIt->second.get();
  // The table grows with the file; an allocation failure only costs the
  // search next time.
  try {
    if (aLineNumber >= mLineEntries.size()) mLineEntries.resize(aLineNumber + 1, LineEntry{0, 0, false});
    mLineEntries[aLineNumber] = LineEntry{aHash, lpCounters, true};
  } catch (std::bad_alloc const&) {
  }
  return lpCounters;
}
