#include "SensorDataRecord.h"

#include <cstring>

#include "SensorTimeStamp.h"

// The records that hold no timing detail object write, print and count the
// time stamp of their time, made on the stack.

std::uint32_t VQCSensorDataRecord::encodeSize(VQCSensorCapturedDataStream& arStream) {
  if (mTimingDetail == 0) return VQCSensorTimeStamp(mTime).encodeSize(arStream) + mData->encodeSize(arStream);
  return mTimingDetail->encodeSize(arStream) + mData->encodeSize(arStream);
}

void VQCSensorDataRecord::encode(VQCSensorCapturedDataStream& arStream) {
  if (mTimingDetail == 0) {
    VQCSensorTimeStamp(mTime).encode(arStream);
  } else {
    mTimingDetail->encode(arStream);
  }
  mData->encode(arStream);
}

std::uint32_t VQCSensorDataRecord::numEncodedElements(VQCSensorCapturedDataStream& arStream) {
  if (mTimingDetail == 0)
    return VQCSensorTimeStamp(mTime).numEncodedElements(arStream) + mData->numEncodedElements(arStream);
  return mTimingDetail->numEncodedElements(arStream) + mData->numEncodedElements(arStream);
}

std::uint32_t VQCSensorDataRecord::getFeatureType() const { return mData->getFeatureType(); }

void VQCSensorDataRecord::addStringForm(char* apBuffer) {
  if (mTimingDetail == 0) {
    VQCSensorTimeStamp(mTime).addStringForm(apBuffer);
  } else {
    mTimingDetail->addStringForm(apBuffer);
  }
  mData->addStringForm(apBuffer + std::strlen(apBuffer));
}

std::uint32_t VQCSensorDataRecord::size() const {
  if (mTimingDetail == 0) return mData->size() + VQCSensorTimeStamp(mTime).size();
  return mData->size() + mTimingDetail->size();
}

VQCPointer<VQCSensorTimingDetail> VQCSensorDataRecord::getTimingDetail() const {
  if (mTimingDetail == 0) return VQCPointer<VQCSensorTimingDetail>(VQCPointer<VQCSensorTimeStamp>::make(mTime));
  return mTimingDetail;
}

bool VQCSensorDataRecord::isNotAfter(VQCPointer<VQCDateTime> const& acrTime) const {
  if (mTimingDetail == 0) return mTime <= acrTime->getTime();
  return mTimingDetail->isNotAfter(acrTime);
}
