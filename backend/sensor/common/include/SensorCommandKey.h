// VQSSensorCommandKey: the two names of one text command of the sensor, a
// short one ("GDT") and a long one ("GetData"), and VQSCaseBlindLess, the
// order in which the command table keeps and finds names.
//
// Both orders compare whole texts without regard to case (ClibStrcasecmp), so
// they are strict weak orderings: two names are equivalent exactly when they
// differ at most in case, however long they are. Keys are ordered by short
// name, then by long name.
#ifndef VQ_SENSOR_COMMANDKEY_H
#define VQ_SENSOR_COMMANDKEY_H

#include "Clib.h"
#include "VQString.h"

// Orders texts without regard to case.
struct VQSCaseBlindLess {
  bool operator()(VQCString const& acrLeft, VQCString const& acrRight) const {
    return ClibStrcasecmp(acrLeft.get(), acrRight.get()) < 0;
  }
};

struct VQSSensorCommandKey {
  VQSSensorCommandKey() : mShortName(""), mLongName("") {}
  VQSSensorCommandKey(VQCString const& acrShortName, VQCString const& acrLongName)
      : mShortName(acrShortName), mLongName(acrLongName) {}

  bool operator<(VQSSensorCommandKey const& acrRight) const {
    int lShort = ClibStrcasecmp(mShortName.get(), acrRight.mShortName.get());
    if (lShort != 0) return lShort < 0;
    return ClibStrcasecmp(mLongName.get(), acrRight.mLongName.get()) < 0;
  }

  VQCString mShortName;
  VQCString mLongName;
};

#endif
