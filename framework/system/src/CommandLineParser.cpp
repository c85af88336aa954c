/*
 * Turns the argument vector into a map from option text to value, guided by descriptions copied at
 * construction. parse fills the map, and the lookups read it afterwards. A flag is stored with an
 * empty value, so hasArgument is the way to test for one. A bad argument ends parse with an
 * exception, while options read before it stay in the map.
 */
#include "CommandLineParser.h"

#include <cstdio>
#include <cstring>

#include "Exceptions.h"

VQCCommandLineParser::VQCCommandLineParser(VQCVector<VQSCommandLineArgumentDesc> const& acrDescs)
    : mDescs(acrDescs.numberOfElements()), mArguments() {
  for (unsigned int lIndex = 0; lIndex < acrDescs.numberOfElements(); ++lIndex) mDescs.add(acrDescs.get(lIndex));
}

VQCCommandLineParser::~VQCCommandLineParser() {}

void VQCCommandLineParser::parse(int argc, char** argv) {
  for (int lIndex = 1; lIndex < argc; ++lIndex) {
    char const* lpArgument = argv[lIndex];
    VQSCommandLineArgumentDesc const* lpDesc = 0;
    for (unsigned int lDesc = 0; lDesc < mDescs.numberOfElements(); ++lDesc) {
      VQSCommandLineArgumentDesc const& lrDesc = mDescs.get(lDesc);
      // The whole text must match: "-b60" is not "-b" and counts as unknown. The first matching
      // description wins.
      if (strncmp(lrDesc.option, lpArgument, sizeof lrDesc.option) == 0) {
        lpDesc = &lrDesc;
        break;
      }
    }
    char lMessage[VQCException::cMessageSize];
    if (lpDesc == 0) {
      snprintf(lMessage, sizeof lMessage, "Unknown option '%s'", lpArgument);
      throw VQCInvalidEx(lMessage, VQEC_Invalid);
    }
    VQCString lValue("");
    if (lpDesc->kind == VQCLA_Value) {
      if (lIndex + 1 >= argc) {
        snprintf(lMessage, sizeof lMessage, "Option %s needs a value", lpArgument);
        throw VQCInvalidEx(lMessage, VQEC_Invalid);
      }
      // Stepping the index here keeps the loop from reading the value as an option: in "-b 60 -v"
      // it goes from 1 to 2, then on to 3. The value is taken as it stands, even one starting with
      // '-'.
      lValue = VQCString(argv[++lIndex]);
    }
    mArguments.set(VQCString(lpArgument), lValue);
  }
}

VQCString VQCCommandLineParser::getArgument(VQCString const& acrOption) const {
  if (!mArguments.hasKey(acrOption)) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
  return mArguments.get(acrOption);
}

bool VQCCommandLineParser::hasArgument(VQCString const& acrOption) const { return mArguments.hasKey(acrOption); }
