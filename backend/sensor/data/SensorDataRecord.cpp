#include "SensorDataRecord.h"

#include <cstring>

#include "SensorTimeStamp.h"

namespace {

// Calls acDo with the record's timing detail: the one it holds or, for a
// record that holds none, the time stamp of its time, made on the stack.
template <class Do>
auto sWithDetail(VQCPointer<VQCSensorTimingDetail> const& acrHeld, std::uint32_t acTime, Do acDo) {
  // A record without a detail needs a nonzero mTime: a stamp built from 0 reads the clock, and the
  // answer would change from call to call.
  if (acrHeld != 0) return acDo(*acrHeld);
  VQCSensorTimeStamp lStamp(acTime);
  return acDo(lStamp);
}

}  // namespace

std::uint32_t VQCSensorDataRecord::encodeSize(VQCSensorCapturedDataStream& arStream) {
  return sWithDetail(mTimingDetail, mTime,
                     [&](VQCSensorTimingDetail& arDetail) { return arDetail.encodeSize(arStream); }) +
         mData->encodeSize(arStream);
}

void VQCSensorDataRecord::encode(VQCSensorCapturedDataStream& arStream) {
  sWithDetail(mTimingDetail, mTime, [&](VQCSensorTimingDetail& arDetail) { arDetail.encode(arStream); });
  mData->encode(arStream);
}

std::uint32_t VQCSensorDataRecord::numEncodedElements(VQCSensorCapturedDataStream& arStream) {
  return sWithDetail(mTimingDetail, mTime,
                     [&](VQCSensorTimingDetail& arDetail) { return arDetail.numEncodedElements(arStream); }) +
         mData->numEncodedElements(arStream);
}

std::uint32_t VQCSensorDataRecord::getFeatureType() const { return mData->getFeatureType(); }

void VQCSensorDataRecord::addStringForm(char* apBuffer) {
  sWithDetail(mTimingDetail, mTime, [&](VQCSensorTimingDetail& arDetail) { arDetail.addStringForm(apBuffer); });
  // The detail's text ends in a null, and the payload's text starts on it. No length is passed, so
  // the caller's buffer must have room for both.
  mData->addStringForm(apBuffer + std::strlen(apBuffer));
}

std::uint32_t VQCSensorDataRecord::size() const {
  return mData->size() +
         sWithDetail(mTimingDetail, mTime, [](VQCSensorTimingDetail& arDetail) { return arDetail.size(); });
}

VQCPointer<VQCSensorTimingDetail> VQCSensorDataRecord::getTimingDetail() const {
  // Makes a new stamp on each call and does not keep it, so two calls give different objects with
  // the same time.
  if (mTimingDetail == 0) return VQCPointer<VQCSensorTimingDetail>(VQCPointer<VQCSensorTimeStamp>::make(mTime));
  return mTimingDetail;
}

bool VQCSensorDataRecord::isNotAfter(VQCPointer<VQCDateTime> const& acrTime) const {
  return sWithDetail(mTimingDetail, mTime,
                     [&](VQCSensorTimingDetail& arDetail) { return arDetail.isNotAfter(acrTime); });
}
