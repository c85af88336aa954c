// The data and control commands' parts that need no feature module: the
// arguments of GetData and StartModule, and GetData's reply file, by default
// in /tmp, which other users share.
#include <cstdio>

#include "Clib.h"
#include "Exceptions.h"
#include "Log.h"
#include "SensorCommands.h"

namespace {

constexpr char const* cFile = "backend/sensor/commands/SensorDataCommands";

[[noreturn]] void sRefuseArgument(char const* acpText, std::string& arReply) {
  VQ_LOG(VQLL_Error, "-E-", "sProcessStartLatencyParams", cFile, "%s", acpText);
  arReply = acpText;
  throw VQCInvalidEx(acpText, VQEC_Invalid);
}

// One of the latency numbers: present, readable, and not the end of the line.
unsigned int sLatencyNumber(std::istringstream& arArgs, char const* acpRefusal, std::string& arReply) {
  unsigned long lValue = 0;
  // The number must be followed by at least one more character. A line ending right after the 0 of
  // "2 1 0" is refused, while a trailing blank or newline lets it pass.
  if (!sReadDecimal(arArgs, 0xFFFFFFFFul, lValue) || arArgs.eof()) sRefuseArgument(acpRefusal, arReply);
  return (unsigned int)lValue;
}

[[noreturn]] void sRefuse(char const* acpWhat, std::string const& acrPath, char const* acpWhy) {
  // The exception names only the action and the path; the underlying reason goes to the log alone.
  std::string lReply = std::string(acpWhat) + acrPath + "\n";
  VQ_LOG(VQLL_Error, "-E-", "sWriteReplyFile", cFile, "%s%s: %s", acpWhat, acrPath.c_str(), acpWhy);
  throw VQCInvalidEx(lReply.c_str(), VQEC_Invalid);
}

}  // namespace

void sWriteReplyFile(std::string const& acrPath, std::string const& acrText) {
  FILE* lpFile = 0;
  try {
    lpFile = ClibFopen(acrPath.c_str(), VQFM_Write);
  } catch (VQCException const& lcrEx) {
    sRefuse("Failed to open the file ", acrPath, lcrEx.what());
  }
  try {
    // Writing the whole text as one item makes a short write count as a failure. Empty text skips
    // the call because fwrite returns 0 for a size of 0, and the file stays empty.
    if (!acrText.empty()) ClibFwrite(acrText.data(), acrText.size(), 1, lpFile);
  } catch (VQCException const& lcrEx) {
    // Plain fclose releases the handle without throwing, so the write failure stays the one
    // reported.
    fclose(lpFile);
    sRefuse("Failed to write to the file ", acrPath, lcrEx.what());
  }
  try {
    // Buffered bytes may reach the disk only here, so a full disk can first show up at the close.
    ClibFclose(lpFile);
  } catch (VQCException const& lcrEx) {
    sRefuse("Failed to close the file ", acrPath, lcrEx.what());
  }
}

void sParseGetDataArgs(std::istringstream& arArgs, bool& arImmediate, std::string& arPath) {
  std::string lType = ".";
  std::string lFile = ".";
  std::string lWord;
  if (arArgs >> lWord) {
    lType = lWord;
    if (arArgs.good() && arArgs >> lWord) lFile = lWord;
  }
  // Exact, case-sensitive match: "i" is immediate, while "I", "r", "." or no word at all means
  // regular.
  arImmediate = lType == "i";
  arPath = lFile == "." ? gcDefaultGetDataFile : lFile;
}

void sProcessStartLatencyParams(std::istringstream& arArgs, unsigned int& arSearchType, unsigned int& arBase,
                                unsigned int& arStep, std::string& arReply) {
  arArgs >> std::ws;
  // Blank arguments leave the three outputs untouched, so the caller must have set its defaults
  // beforehand.
  if (arArgs.eof()) {
    VQ_LOG(VQLL_Trace, "-T-", "sProcessStartLatencyParams", cFile, "Using default latency params");
    return;
  }
  unsigned int lSearchType = sLatencyNumber(arArgs, "The latency search type specified is invalid", arReply);
  unsigned int lBase = sLatencyNumber(arArgs, "The latency base specified is invalid", arReply);
  unsigned int lStep = sLatencyNumber(arArgs, "The latency step specified is invalid", arReply);
  // Assigned only after all three numbers parsed, so a refusal never leaves a partly changed set.
  arSearchType = lSearchType;
  arBase = lBase;
  arStep = lStep;
}
