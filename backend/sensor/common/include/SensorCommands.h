// The handlers of the sensor's text commands (signature VQFSensorCommand) and
// the general help text. Commands that need only the process framework:
// SetLogLevel (SLL), BecomeSniffer (BS) and help (H).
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

#endif
