/*
 * Keeps a period as two 32-bit times, each with a companion value. The companions go out in
 * version 2 streams only, so encode, encodeSize and numEncodedElements must test the version
 * alike. Comparisons look at the end alone.
 */
#include "SensorTimePeriod.h"

#include <cstdio>

#include "SensorCapturedDataStream.h"

void VQCSensorTimePeriod::setBegin(VQCPointer<VQCDateTime> const& acrTime) {
  mBegin = static_cast<std::uint32_t>(acrTime->getTime());
  mBeginCompanion = acrTime->getShortField();
}

void VQCSensorTimePeriod::setEnd(VQCPointer<VQCDateTime> const& acrTime) {
  mEnd = static_cast<std::uint32_t>(acrTime->getTime());
  mEndCompanion = acrTime->getShortField();
}

std::uint32_t VQCSensorTimePeriod::encodeSize(VQCSensorCapturedDataStream& arStream) {
  // Comes to 5 for each element that numEncodedElements reports: 4 in version 2, otherwise 2.
  return arStream.getVersion() == 2 ? 20 : 10;
}

void VQCSensorTimePeriod::encode(VQCSensorCapturedDataStream& arStream) {
  if (arStream.getVersion() == 2) {
    arStream << mBegin << mBeginCompanion << mEnd << mEndCompanion;
  } else {
    arStream << mBegin << mEnd;
  }
}

std::uint32_t VQCSensorTimePeriod::numEncodedElements(VQCSensorCapturedDataStream& arStream) {
  return arStream.getVersion() == 2 ? 4 : 2;
}

bool VQCSensorTimePeriod::isNotAfter(VQCPointer<VQCDateTime> const& acrTime) const {
  // A period from 10 to 20 is after 15, although it began earlier, and not after 20.
  return mEnd <= acrTime->getTime();
}

bool VQCSensorTimePeriod::isNotAfter(VQCPointer<VQCSensorTimingDetail> const& acrOther) const {
  // The other detail must be a period too, as its mEnd is read.
  VQCPointer<VQCSensorTimePeriod> lOther(acrOther);
  return mEnd <= lOther->mEnd;
}

void VQCSensorTimePeriod::addStringForm(char* apBuffer) const {
  std::sprintf(apBuffer, "BEG='%u' END='%u' ", mBegin, mEnd);
}
