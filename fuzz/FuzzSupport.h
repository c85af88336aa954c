// Helpers of the libFuzzer targets: the seeds a target writes from its own
// encoders or fixtures when QUV_FUZZ_SEEDS names a directory (scripts/fuzz.sh
// makes the corpora that way, so that no corpus is kept in the repository),
// and the report of a finding.
#ifndef QUV_FUZZ_FUZZSUPPORT_H
#define QUV_FUZZ_FUZZSUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quvfuzz {

// Writes one seed file into the seed directory.
inline void writeSeed(char const* acpDir, std::string const& acrName, std::string const& acrBytes) {
  std::string const lPath = std::string(acpDir) + "/" + acrName;
  FILE* lpFile = std::fopen(lPath.c_str(), "wb");
  if (lpFile == nullptr) {
    std::perror(lPath.c_str());
    std::exit(2);
  }
  std::fwrite(acrBytes.data(), 1, acrBytes.size(), lpFile);
  std::fclose(lpFile);
}

// When QUV_FUZZ_SEEDS is set, hands its directory to aWrite and ends the
// process: the seed run of scripts/fuzz.sh. Called from LLVMFuzzerInitialize.
template <class F>
void writeSeedsIfAsked(F const& aWrite) {
  char const* lpDir = std::getenv("QUV_FUZZ_SEEDS");
  if (lpDir == nullptr || *lpDir == '\0') return;
  aWrite(lpDir);
  std::exit(0);
}

// A finding: what disagreed, then abort so that libFuzzer keeps the input.
[[noreturn]] inline void finding(char const* acpWhat) {
  std::fprintf(stderr, "Finding: %s\n", acpWhat);
  std::abort();
}

// Reads an input front to back: parts of a 2-byte (big-endian) length and
// that many bytes (fewer at the end of the input), and single bytes (0 past
// the end).
class InputReader {
 public:
  InputReader(unsigned char const* acpData, size_t acSize) : mpData(acpData), mLeft(acSize) {}
  std::vector<unsigned char> part() {
    size_t lLength = size_t(byte()) << 8;
    lLength |= byte();
    if (lLength > mLeft) lLength = mLeft;
    std::vector<unsigned char> lPart(mpData, mpData + lLength);
    mpData += lLength;
    mLeft -= lLength;
    return lPart;
  }
  unsigned char byte() {
    if (mLeft == 0) return 0;
    --mLeft;
    return *mpData++;
  }
  bool empty() const { return mLeft == 0; }

 private:
  unsigned char const* mpData;
  size_t mLeft;
};

// The 2-byte length and the bytes of a part, as InputReader::part reads it.
inline std::string part(std::string const& acrBytes) {
  std::string lPart;
  lPart.push_back(static_cast<char>(acrBytes.size() >> 8));
  lPart.push_back(static_cast<char>(acrBytes.size()));
  return lPart + acrBytes;
}

}  // namespace quvfuzz

#endif
