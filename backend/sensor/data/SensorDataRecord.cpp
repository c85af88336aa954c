#include "SensorDataRecord.h"

#include <cstring>

std::uint32_t VQCSensorDataRecord::encodeSize(VQCSensorCapturedDataStream& arStream) {
  return mTimingDetail->encodeSize(arStream) + mData->encodeSize(arStream);
}

void VQCSensorDataRecord::encode(VQCSensorCapturedDataStream& arStream) {
  mTimingDetail->encode(arStream);
  mData->encode(arStream);
}

std::uint32_t VQCSensorDataRecord::numEncodedElements(VQCSensorCapturedDataStream& arStream) {
  return mTimingDetail->numEncodedElements(arStream) + mData->numEncodedElements(arStream);
}

std::uint32_t VQCSensorDataRecord::getFeatureType() const { return mData->getFeatureType(); }

void VQCSensorDataRecord::addStringForm(char* apBuffer) {
  mTimingDetail->addStringForm(apBuffer);
  mData->addStringForm(apBuffer + std::strlen(apBuffer));
}

std::uint32_t VQCSensorDataRecord::size() const { return mData->size() + mTimingDetail->size(); }
