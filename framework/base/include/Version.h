// VQCVersion: a version of four numbers, held as its text "a.b.c.d".
#ifndef VQ_FRAMEWORK_VERSION_H
#define VQ_FRAMEWORK_VERSION_H

#include "VQString.h"

class VQCVersion {
 public:
  VQCVersion(unsigned int acMajor, unsigned int acMinor, unsigned int acRevision, unsigned int acBuild);

  // A reference to the text held in the object, e.g. "2.3.0.5".
  VQCString const& getVersion() const { return mVersion; }

 private:
  VQCString mVersion;
};

#endif
