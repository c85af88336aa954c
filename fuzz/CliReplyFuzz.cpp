// libFuzzer target over quv-cli's reading of a module's reply: the input's
// first byte chooses how the fifo hands the bytes out (all at once, or in
// parts of 1 to 255 bytes), the rest is what the module wrote on the status
// fifo. The client must read the length, refuse a length of 0 or past the
// limit without reading on, read exactly the stated length and no byte more,
// print exactly the reply's text up to its first NUL, and meet the end of
// the bytes (a module that stopped in the middle) with the fifo's time-out.
// Built by scripts/fuzz.sh only.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CliReply.h"
#include "Exceptions.h"
#include "FuzzSupport.h"

namespace {

// The status fifo: hands out the bytes in parts of at most mPart; after the
// last byte, a read waits in vain and times out, as the fifo's read does.
class BytesReader : public VQCReader {
 public:
  BytesReader(unsigned char const* acpData, size_t acSize, unsigned int acPart)
      : mpData(acpData), mLeft(acSize), mPart(acPart), mTaken(0) {}
  void read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) override {
    arCount = 0;
    unsigned int lLength = arBuffer->getLength();
    if (lLength == 0) return;
    if (mLeft == 0) throw VQCTimeOutEx("No bytes arrived on fifo in time", ETIMEDOUT);
    size_t lCount = lLength < mPart ? lLength : mPart;
    if (lCount > mLeft) lCount = mLeft;
    std::memcpy(static_cast<unsigned char*>(*arBuffer), mpData, lCount);
    mpData += lCount;
    mLeft -= lCount;
    mTaken += lCount;
    arCount = static_cast<unsigned int>(lCount);
  }
  void waitForActivity(unsigned int) override {
    if (mLeft == 0) throw VQCTimeOutEx("No bytes arrived on fifo in time", ETIMEDOUT);
  }
  size_t taken() const { return mTaken; }

 private:
  unsigned char const* mpData;
  size_t mLeft;
  unsigned int mPart;
  size_t mTaken;
};

std::string sReply(std::string const& acrText) {
  std::string lReply = acrText + '\0';
  unsigned int const lLength = static_cast<unsigned int>(lReply.size());
  return std::string(reinterpret_cast<char const*>(&lLength), sizeof lLength) + lReply;
}

void sWriteSeeds(char const* acpDir) {
  // Replies as the sensor's command listener writes them.
  quvfuzz::writeSeed(acpDir, "help", std::string(1, '\0') + sReply("Commands:\n  help\n  status\n  SLL <code>\n"));
  quvfuzz::writeSeed(acpDir, "parts", std::string(1, '\x03') + sReply("Log code set to 255") + sReply("Unknown command"));
  quvfuzz::writeSeed(acpDir, "bad_length", std::string(1, '\x01') + std::string("\0\0\0\0", 4));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quvfuzz::writeSeedsIfAsked(sWriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* acpData, size_t acSize) {
  if (acSize == 0) return 0;
  unsigned int const lPart = acpData[0] == 0 ? 0xFFFFFFFFu : acpData[0];
  unsigned char const* lpBytes = acpData + 1;
  size_t const lSize = acSize - 1;
  BytesReader lReader(lpBytes, lSize, lPart);
  char* lpPrinted = nullptr;
  size_t lPrintedSize = 0;
  FILE* lpOut = open_memstream(&lpPrinted, &lPrintedSize);
  unsigned int lLength = 0;
  bool lTimedOut = false;
  try {
    lLength = VQReadCliReplyLength(lReader);
    if (VQIsCliReplyLengthValid(lLength)) VQReadAndPrintCliReply(lReader, lLength, lpOut);
  } catch (VQCTimeOutEx const&) {
    lTimedOut = true;
  } catch (VQCException const& e) {
    std::fprintf(stderr, "Exception: %s (%u)\n", e.what(), e.getCode());
    quvfuzz::finding("an exception other than the fifo's time-out");
  }
  std::fclose(lpOut);
  std::string const lPrinted(lpPrinted, lPrintedSize);
  std::free(lpPrinted);

  size_t const lStated = lSize < 4 ? 0 : 4 + static_cast<size_t>(lLength);
  if (lTimedOut != (lSize < 4 || (VQIsCliReplyLengthValid(lLength) && lSize < lStated)))
    quvfuzz::finding("a time-out other than at the end of the bytes");
  if (lSize < 4) return 0;
  if (!VQIsCliReplyLengthValid(lLength)) {
    if (lReader.taken() != 4 || !lPrinted.empty()) quvfuzz::finding("a refused length read on or printed");
    return 0;
  }
  size_t const lHeld = lSize < lStated ? lSize - 4 : lLength;
  if (lReader.taken() != 4 + lHeld) quvfuzz::finding("bytes read past the reply");
  std::string const lReply(reinterpret_cast<char const*>(lpBytes + 4), lHeld);
  if (lPrinted != lReply.substr(0, lReply.find('\0'))) quvfuzz::finding("a text printed other than the reply's");
  return 0;
}
