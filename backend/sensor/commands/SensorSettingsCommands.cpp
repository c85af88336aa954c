// The text commands that need only the process framework: SetLogLevel (the
// log level), BecomeSniffer (sniff mode) and help. Settings are set in place,
// so each command may be given any number of times.
#include <cctype>
#include <new>

#include "Clib.h"
#include "Exceptions.h"
#include "Log.h"
#include "MultiType.h"
#include "SensorCommands.h"
#include "System.h"
#include "SystemMain.h"

namespace {

constexpr char const* cFile = "backend/sensor/commands/SensorSettingsCommands";

// One help entry. Either name selects it, whatever the case, and its text then replaces the
// general command list in the reply.
struct VQSHelpTopic {
  char const* mLongName;
  char const* mShortName;
  char const* mText;
};

// In the order in which a topic word is compared with them.
VQSHelpTopic const gHelpTopics[] = {
    {"SetLogLevel", "SLL", "SetLogLevel(SLL) - sets the log level\nUsage: SLL <level>\nEg :SLL 255, SetLogLevel 63\n"},
    {"GetCollector", "GC", "GetCollector(GC) - returns the collector IP \nUsage: GetCollector\nEg :GC \n"},
    {"BecomeSniffer", "BS",
     "BecomeSniffer(BS) - makes sensor act as a sniffer of collector.\nUsage: BecomeSniffer\nEg :BS\n"},
    {"StartModule", "ST",
     "StartModule(ST) - starts a module.\nUsage : ST <name> <SearchType> <Base> <Step>\nname - latency or scope\n"
     "The last three options are required only if name is 'latency'\nDefault Values SearchType = 2, Base = 0, "
     "Step = 1\nEg : ST latency, StartModule scope, ST latency 2 1 0\n"},
    {"StopModule", "SP",
     "StopModule(SP) - stops a module.\nUsage : SP <name>\nname - latency or scope\nEg : SP latency, StopModule "
     "scope \n"},
    {"GetData", "GDT",
     "GetData(GDT) - Get Data Request.\nUsage : GetData <type> <file>, GDT\ntype - 'i' for immediate, 'r' for "
     "regular, default is regular. \nfile - file to write to default is /tmp/SensorGetData\nEg : GDT . ., GetData, "
     "GDT i /tmp/abc, GDT . /tmp/abc\n"},
    {"SetCollectionPeriod", "SCP",
     "SetCollectionPeriod(SCP) - Sets the latency data collection period\nUsage : SCP <period>\nperiod - specify "
     "collection period in seconds\n"},
    {"PauseReporting", "PRT", "PauseReporting(PRT) - Pause Reporting Data.\nUsage : PauseReporting\nEg : "
                              "PauseReporting, PRT\n"},
    {"ResumeReporting", "RRT", "ResumeReporting(PRT) - Resume Reporting Data.\nUsage : ResumeReporting\nEg : "
                               "ResumeReporting, RRT\n"},
};

}  // namespace

// Reads one unsigned number of at most acMax and leaves arValue unchanged on failure. Reading
// stops at the first non-digit, so "12abc" yields 12 with "abc" still in the stream; callers that
// care must check what follows.
bool sReadDecimal(std::istringstream& arArgs, unsigned long acMax, unsigned long& arValue) {
  arArgs >> std::ws;
  // Extraction into an unsigned type would accept "-1" and wrap it to a huge value, so a sign is
  // turned away here. At the end of the input peek gives EOF, which is no digit either.
  if (!isdigit(arArgs.peek())) return false;
  unsigned long lValue = 0;
  arArgs >> lValue;
  // A number too large for unsigned long sets the fail state; one that fits but exceeds the limit
  // is caught by the comparison, as 65536 is against 0xFFFF.
  if (arArgs.fail() || lValue > acMax) return false;
  arValue = lValue;
  return true;
}

unsigned short sReadShortArgument(std::istringstream& arArgs, std::string& arReply) {
  unsigned long lValue = 0;
  // Besides the range 0 to 65535, good() demands a character after the number: "300" ending the
  // input is refused, "300" followed by a newline is accepted.
  if (!sReadDecimal(arArgs, 0xFFFFul, lValue) || !arArgs.good()) {
    arReply = "Invalid value specified in input";
    VQ_LOG(VQLL_Error, "-E-", "sReadShortArgument", cFile, "Invalid value specified in input");
    throw VQCInvalidEx(arReply.c_str(), VQEC_Invalid);
  }
  return (unsigned short)lValue;
}

// An empty result means the period is accepted. 60 passes, while 59 gives the two-line error text,
// so callers test for emptiness.
std::string sCollectionPeriodRefusal(unsigned int acPeriod) {
  if (acPeriod >= 60) return "";
  return "Error: Invalid period specified: " + std::to_string(acPeriod) + " seconds\n" +
         "Period cannot be less than: " + "60" + " seconds\n";
}

// This list is written by hand and not built from gHelpTopics, so a new command has to be added in
// both places.
std::string sGetCommandsHelp() {
  return "Sensor Commands:\nSetLogLevel (SLL) \nGetCollector (GC) \nBecomeSniffer(BS) \nStopModule(SP) \n"
         "StartModule(ST)\nGetData(GDT) \nPauseReporting(PRT) \nResumereporting(RRT)\nSetCollectionPeriod(SCP) \n"
         "Help(H) \nParenthesis shows short forms of commands.\nCommands(including the short forms) are case "
         "insensitive\nFor info for a command type 'help <command>' or 'h <command>'\nEg : Help sll, h "
         "dumplatency\n";
}

void sHandleSetLogLevel(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  unsigned long lLevel = 0;
  // The limit is the 32-bit maximum, so the casts to unsigned int below lose nothing. A refusal
  // throws before either the setting or the log code changes.
  if (!sReadDecimal(arArgs, 0xFFFFFFFFul, lLevel)) {
    VQ_LOG(VQLL_Error, "-E-", "sHandleSetLogLevel", cFile, "The log level specified is invalid");
    arReply = "The log level specified is invalid";
    throw VQCInvalidEx(arReply.c_str(), VQEC_Invalid);
  }
  VQ_LOG(VQLL_Info, "-I-", "sHandleSetLogLevel", cFile, "Changing the log level to %lu", lLevel);
  VQCPointer<VQCMultiType> lValue(new (std::nothrow) VQCMultiType((unsigned int)lLevel), VQPST_Individual,
                                  VQPAT_New);
  // The level is kept in two places, the system's settings and the logging code. Both must be
  // updated together, or they would disagree about the current level.
  apSystem->setSetting("DebugLevel", lValue);
  setLogCode((unsigned int)lLevel);
  arReply = "Set the log level to " + std::to_string(lLevel) + "\n";
}

void sHandleBecomeSniffer(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  VQ_LOG(VQLL_Notice, "-N-", "sHandleBecomeSniffer", cFile, "Making sensor run in sniffer mode.");
  // The setting is stored as a signed char holding 1. Arguments are ignored, and repeating the
  // command stores the same value again.
  VQCPointer<VQCMultiType> lValue(new (std::nothrow) VQCMultiType((signed char)1), VQPST_Individual, VQPAT_New);
  apSystem->setSetting("SniffCollector", lValue);
  arReply = "Set the SENSOR to sniff COLLECTOR \n";
}

void sHandleHelp(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply) {
  std::string lTopic;
  arArgs >> lTopic;
  // The general list is the fallback reply, and it stays when no topic matches, so an unknown word
  // is not an error.
  arReply = sGetCommandsHelp();
  // Stops when there is no topic word, and also when the word ends the input with nothing after
  // it: "sll" needs a trailing blank or newline to reach the lookup.
  if (!arArgs.good()) return;
  for (VQSHelpTopic const& lcrTopic : gHelpTopics) {
    if (ClibStrcasecmp(lTopic.c_str(), lcrTopic.mLongName) == 0 ||
        ClibStrcasecmp(lTopic.c_str(), lcrTopic.mShortName) == 0) {
      arReply = lcrTopic.mText;
      return;
    }
  }
}
