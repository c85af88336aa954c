// The reading of a reply on quv-cli's status fifo, apart from the client's
// loop so that the reply's decoding is driven alone (fuzz/CliReplyFuzz.cpp).
#include "CliReply.h"

#include <cstring>
#include <new>

#include "LocalBuffer.h"
#include "Log.h"
#include "Pointer.h"

namespace {

constexpr char const* cFile = "backend/cli/CommonCli";

// Reads exactly acLength bytes into apData.
void sReadExactly(VQCReader& arReader, unsigned char* apData, unsigned int acLength) {
  unsigned int lTotal = 0;
  while (lTotal < acLength) {
    VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCLocalBuffer(apData + lTotal, acLength - lTotal),
                                  VQPST_Individual, VQPAT_New);
    unsigned int lCount = 0;
    arReader.read(lBuffer, lCount);
    VQ_LOG(VQLL_Trace, "-T-", "sReadExactly", cFile, "Read '%u' bytes from status pipe", lCount);
    lTotal += lCount;
  }
}

}  // namespace

unsigned int VQReadCliReplyLength(VQCReader& arReader) {
  unsigned int lLength = 0;
  sReadExactly(arReader, reinterpret_cast<unsigned char*>(&lLength), sizeof lLength);
  return lLength;
}

// The reply goes into a buffer one byte longer, so that the text ends in a
// NUL whatever the peer sent.
void VQReadAndPrintCliReply(VQCReader& arReader, unsigned int acLength, FILE* apOut) {
  VQCPointer<VQCBuffer> lReply(new (std::nothrow) VQCBuffer(acLength + 1, 0), VQPST_Individual, VQPAT_New);
  unsigned char* lpData = *lReply;
  unsigned int lTotal = 0;
  bool lTextEnded = false;
  while (lTotal < acLength) {
    VQ_LOG(VQLL_Trace, "-T-", "sReadAndPrintReply", cFile, "Going to read data from the status pipe");
    VQCPointer<VQCBuffer> lPart(new (std::nothrow) VQCLocalBuffer(lpData + lTotal, acLength - lTotal),
                                VQPST_Individual, VQPAT_New);
    unsigned int lCount = 0;
    arReader.read(lPart, lCount);
    VQ_LOG(VQLL_Trace, "-T-", "sReadAndPrintReply", cFile, "Read '%u' bytes from status pipe", lCount);
    if (!lTextEnded) {
      char const* lpText = reinterpret_cast<char const*>(lpData + lTotal);
      size_t lTextLength = strnlen(lpText, lCount);
      fwrite(lpText, 1, lTextLength, apOut);
      fflush(apOut);
      lTextEnded = lTextLength < lCount;
    }
    lTotal += lCount;
  }
}
