// The sensor's command table: entries by their two names, found case-blind,
// and the parsing of a command line into its word and arguments.
#include "SensorCommandTable.h"

#include <cstring>

#include "Exceptions.h"
#include "Log.h"

namespace {
constexpr char const* cFile = "backend/sensor/commands/SensorCommandTable";
}

bool VQCSensorCommandTable::insert(char const* acpShortName, char const* acpLongName, VQFSensorCommand apHandler) {
  VQCString lShortName(acpShortName);
  VQCString lLongName(acpLongName);
  if (mNames.count(lShortName) != 0 || mNames.count(lLongName) != 0) return false;
  VQSSensorCommandKey lKey(lShortName, lLongName);
  mCommands[lKey] = apHandler;
  mNames[lShortName] = lKey;
  mNames[lLongName] = lKey;
  return true;
}

VQFSensorCommand VQCSensorCommandTable::find(VQCString const& acrWord) const {
  auto lName = mNames.find(acrWord);
  if (lName == mNames.end()) return 0;
  return mCommands.at(lName->second);
}

void VQCSensorCommandTable::process(VQCSystem* apSystem, unsigned char const* acpBytes, unsigned int acCount,
                                    std::string& arReply) const {
  char const* lpText = reinterpret_cast<char const*>(acpBytes);
  // A blank after the text makes a number or word at the very end of the
  // line end before the end of the input, which the handlers' argument tests
  // rely on.
  std::string lLine(lpText, strnlen(lpText, acCount));
  lLine += " ";
  std::istringstream lArgs(lLine);
  std::string lWord;
  lArgs >> lWord;
  VQ_LOG(VQLL_Info, "-I-", "sProcessCmdLine", cFile, "The command task is %s", lWord.c_str());
  VQFSensorCommand lpHandler = find(VQCString(lWord.c_str()));
  if (lpHandler == 0) {
    arReply = "The command task " + lWord + " is invalid\n";
    VQ_LOG(VQLL_Error, "-E-", "sProcessCmdLine", cFile, "The command task %s is invalid", lWord.c_str());
    throw VQCInvalidEx(arReply.c_str(), VQEC_Invalid);
  }
  lpHandler(apSystem, lArgs, arReply);
}
