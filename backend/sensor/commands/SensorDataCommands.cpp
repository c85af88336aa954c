// The data commands' parts that need no feature module: GetData writes its
// reply text into a file, by default in /tmp, which other users share.
#include <cstdio>

#include "Clib.h"
#include "Exceptions.h"
#include "Log.h"
#include "SensorCommands.h"

namespace {

constexpr char const* cFile = "backend/sensor/commands/SensorDataCommands";

[[noreturn]] void sRefuse(char const* acpWhat, std::string const& acrPath, char const* acpWhy) {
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
    if (!acrText.empty()) ClibFwrite(acrText.data(), acrText.size(), 1, lpFile);
  } catch (VQCException const& lcrEx) {
    fclose(lpFile);
    sRefuse("Failed to write to the file ", acrPath, lcrEx.what());
  }
  try {
    ClibFclose(lpFile);
  } catch (VQCException const& lcrEx) {
    sRefuse("Failed to close the file ", acrPath, lcrEx.what());
  }
}
