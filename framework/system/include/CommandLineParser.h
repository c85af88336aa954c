// Option descriptions and the option parser of the daemons' command lines.
#ifndef VQ_SYSTEM_COMMANDLINEPARSER_H
#define VQ_SYSTEM_COMMANDLINEPARSER_H

#include <cstring>

#include "VQMap.h"
#include "VQString.h"
#include "VQVector.h"

// Kinds of option.
enum VQECommandLineArgumentKind : unsigned char {
  VQCLA_Flag = 1,     // an option without value
  VQCLA_Value = 2     // an option that takes the next argument as its value
};

// One option description: the kind, then the option text ("-d"), NUL
// terminated and zero filled.
struct VQSCommandLineArgumentDesc {
  unsigned char kind;
  char option[128];
};

// Appends the description of one option, its text zero filled.
inline void VQAddCommandLineArgumentDesc(VQCVector<VQSCommandLineArgumentDesc>& arDescs, unsigned char acKind,
                                         char const* acpOption) {
  VQSCommandLineArgumentDesc lDesc;
  std::memset(&lDesc, 0, sizeof lDesc);
  lDesc.kind = acKind;
  std::strncpy(lDesc.option, acpOption, sizeof lDesc.option - 1);
  arDescs.add(lDesc);
}

// Appends the options every daemon takes, in the order of their help:
// -h -v -s -D -l -d -c, then the daemon's own flag when it has one, then -b.
inline void VQAddDaemonArgumentDescs(VQCVector<VQSCommandLineArgumentDesc>& arDescs, char const* acpExtraFlag) {
  VQAddCommandLineArgumentDesc(arDescs, 1, "-h");
  VQAddCommandLineArgumentDesc(arDescs, 1, "-v");
  VQAddCommandLineArgumentDesc(arDescs, 1, "-s");
  VQAddCommandLineArgumentDesc(arDescs, 2, "-D");
  VQAddCommandLineArgumentDesc(arDescs, 2, "-l");
  VQAddCommandLineArgumentDesc(arDescs, 2, "-d");
  VQAddCommandLineArgumentDesc(arDescs, 2, "-c");
  if (acpExtraFlag != 0) VQAddCommandLineArgumentDesc(arDescs, 1, acpExtraFlag);
  VQAddCommandLineArgumentDesc(arDescs, 2, "-b");
}

class VQCCommandLineParser {
 public:
  explicit VQCCommandLineParser(VQCVector<VQSCommandLineArgumentDesc> const& acrDescs);
  virtual ~VQCCommandLineParser();

  // Reads the arguments after the program name. An option that is not
  // described, or one that takes a value and has none, raises VQCInvalidEx
  // naming it. An option given twice keeps its last value.
  void parse(int argc, char** argv);

  // The value of the option ("" for a flag); VQCNotFoundEx when it was not
  // given.
  VQCString getArgument(VQCString const& acrOption) const;
  bool hasArgument(VQCString const& acrOption) const;

 private:
  VQCVector<VQSCommandLineArgumentDesc> mDescs;
  VQCMap<VQCString, VQCString> mArguments;
};

#endif
