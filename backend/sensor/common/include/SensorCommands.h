// The handlers of the sensor's text commands (signature VQFSensorCommand),
// the general help text, the argument readers and the writing of GetData's
// output file.
#ifndef VQ_SENSOR_COMMANDS_H
#define VQ_SENSOR_COMMANDS_H

#include <sstream>
#include <string>

class VQCSystem;

void sHandleSetLogLevel(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleBecomeSniffer(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleHelp(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);

// The commands that need the sensor itself (the system given is its
// VQCSensorSystem): its feature modules, task queue and Collector information.
void sHandleGetData(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandlePauseReporting(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleResumeReporting(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleStartModule(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleSetCollectionPeriod(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleGetCollector(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleSetDummyCollector(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);

// The general help text.
std::string sGetCommandsHelp();

// Reads an unsigned decimal number of at most acMax from the arguments
// (leading blanks skipped). False for no number, a sign, a number past acMax
// or one the stream cannot hold; a sign is refused rather than wrapped round.
bool sReadDecimal(std::istringstream& arArgs, unsigned long acMax, unsigned long& arValue);

// The one number of SetCollectionPeriod and SetDummyCollector, 0 to 65535.
// Anything else raises VQCInvalidEx "Invalid value specified in input".
unsigned short sReadShortArgument(std::istringstream& arArgs, std::string& arReply);

// SetCollectionPeriod's two-line refusal of a period below 60 seconds; empty
// for a period that may be sent on.
std::string sCollectionPeriodRefusal(unsigned int acPeriod);

// GetData's arguments: a type word ("i" immediate, exactly, anything else
// regular) and a file word ("." or none: gcDefaultGetDataFile).
void sParseGetDataArgs(std::istringstream& arArgs, bool& arImmediate, std::string& arPath);

// StartModule latency's optional search type, base and step (all three or
// none; the values hold the defaults on entry). A missing or unreadable one
// raises VQCInvalidEx with "The latency search type specified is invalid",
// "The latency base specified is invalid" or "The latency step specified is
// invalid".
void sProcessStartLatencyParams(std::istringstream& arArgs, unsigned int& arSearchType, unsigned int& arBase,
                                unsigned int& arStep, std::string& arReply);

// GetData's output file when the command names none.
constexpr char const* gcDefaultGetDataFile = "/tmp/SensorGetData";
// Writes the text (without a NUL) as the whole content of the file: a new
// file is private to the user (mode 0600), a link is never followed, and
// only a regular file of this user is written. A failure raises VQCInvalidEx
// with the reply "Failed to open the file <path>\n", "Failed to write to the
// file <path>\n" or "Failed to close the file <path>\n".
void sWriteReplyFile(std::string const& acrPath, std::string const& acrText);

#endif
