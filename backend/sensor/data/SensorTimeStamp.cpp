/*
 * Holds a single 32-bit time as a record's timing detail, and encodes, compares and prints it.
 * Comparisons include equality, so a stamp is not after itself.
 */
#include "SensorTimeStamp.h"

#include <cstdio>

#include "Log.h"
#include "SensorCapturedDataStream.h"

VQCSensorTimeStamp::VQCSensorTimeStamp(std::uint32_t acTime) : mTime(acTime) {
  // 0 stands for now, so a stamp of time 0 itself cannot be made.
  if (mTime == 0) {
    VQCDateTime lNow(".");
    mTime = static_cast<std::uint32_t>(lNow.getTime());
  }
}

void VQCSensorTimeStamp::encode(VQCSensorCapturedDataStream& arStream) {
  logEncoded(mTime);
  arStream << mTime;
}

void VQCSensorTimeStamp::logEncoded(std::uint32_t acTime) {
  VQ_LOG_AT_SITE(VQLL_Info, "-I-", "encode", "backend/sensor/SensorTimeStamp", "Encoded time: %ds",
                 static_cast<int>(acTime));
}

bool VQCSensorTimeStamp::isNotAfter(VQCPointer<VQCDateTime> const& acrTime) const {
  return mTime <= acrTime->getTime();
}

bool VQCSensorTimeStamp::isNotAfter(VQCPointer<VQCSensorTimingDetail> const& acrOther) const {
  // The other detail must be a time stamp as well, since its mTime is read.
  VQCPointer<VQCSensorTimeStamp> lOther(acrOther);
  return mTime <= lOther->mTime;
}

void VQCSensorTimeStamp::addStringForm(char* apBuffer) const { std::sprintf(apBuffer, "TS='%u' ", mTime); }
