// The handlers of the sensor's text commands (signature VQFSensorCommand) and
// the general help text. Commands that need only the process framework:
// SetLogLevel (SLL), BecomeSniffer (BS) and help (H); and the writing of
// GetData's output file.
#ifndef VQ_SENSOR_COMMANDS_H
#define VQ_SENSOR_COMMANDS_H

#include <sstream>
#include <string>

class VQCSystem;

void sHandleSetLogLevel(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleBecomeSniffer(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);
void sHandleHelp(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);

// The general help text.
std::string sGetCommandsHelp();

// GetData's output file when the command names none.
constexpr char const* gcDefaultGetDataFile = "/tmp/SensorGetData";
// Writes the text (without a NUL) as the whole content of the file: a new
// file is private to the user (mode 0600), a link is never followed, and
// only a regular file of this user is written. A failure raises VQCInvalidEx
// with the reply "Failed to open the file <path>\n", "Failed to write to the
// file <path>\n" or "Failed to close the file <path>\n".
void sWriteReplyFile(std::string const& acrPath, std::string const& acrText);

#endif
