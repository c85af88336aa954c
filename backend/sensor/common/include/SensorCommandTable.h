// VQCSensorCommandTable: the sensor's text commands by name, and the parsing
// of one received command line.
//
// Every command has a short and a long name; a command word finds its entry
// when it equals either name without regard to case. The entries are kept
// under their keys, and every name of every entry is also kept in an index
// ordered case-blind, so a lookup is one search of a strict weak ordering and
// finds every name, however long.
#ifndef VQ_SENSOR_COMMANDTABLE_H
#define VQ_SENSOR_COMMANDTABLE_H

#include <map>
#include <sstream>
#include <string>

#include "SensorCommandKey.h"
#include "VQString.h"

class VQCSystem;

// A command's handler: reads its arguments from the stream (positioned after
// the command word) and writes its reply. It refuses a command by raising
// VQCInvalidEx (code 6) whose message is the text the operator is to see.
typedef void (*VQFSensorCommand)(VQCSystem* apSystem, std::istringstream& arArgs, std::string& arReply);

class VQCSensorCommandTable {
 public:
  VQCSensorCommandTable() {}
  VQCSensorCommandTable(VQCSensorCommandTable const&) = delete;
  VQCSensorCommandTable& operator=(VQCSensorCommandTable const&) = delete;

  // Enters a command under its two names. A name that an entry already has
  // (in any case) leaves the table unchanged and returns false, so filling a
  // table twice adds nothing.
  bool insert(char const* acpShortName, char const* acpLongName, VQFSensorCommand apHandler);
  // The handler whose short or long name equals the word without regard to
  // case; 0 when there is none.
  VQFSensorCommand find(VQCString const& acrWord) const;
  unsigned int size() const { return (unsigned int)mCommands.size(); }

  // Parses one received command (the bytes up to the first NUL, at most
  // acCount) and runs its handler, which writes the reply. A word that names
  // no command raises VQCInvalidEx with the reply "The command task <word> is
  // invalid\n".
  void process(VQCSystem* apSystem, unsigned char const* acpBytes, unsigned int acCount, std::string& arReply) const;

 private:
  std::map<VQSSensorCommandKey, VQFSensorCommand> mCommands;
  std::map<VQCString, VQSSensorCommandKey, VQSCaseBlindLess> mNames;
};

#endif
