/*
 * Extends the common record with a count of occurrences, which goes ahead of the timing detail and
 * the payload. Each output method adds the count's share to the base class's result, so a change
 * to what encode writes must be matched in encodeSize and numEncodedElements. decode replaces
 * count, timing detail and payload together.
 */
#include "SensorScopeRecord.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "DateTime.h"
#include "EncodableStream.h"
#include "SensorCapturedDataStream.h"
#include "SensorScopeData.h"
#include "SensorTimePeriod.h"

std::uint32_t VQCSensorScopeRecord::encodeSize(VQCSensorCapturedDataStream& arStream) {
  return VQCSensorDataRecord::encodeSize(arStream) + 5;
}

void VQCSensorScopeRecord::encode(VQCSensorCapturedDataStream& arStream) {
  arStream << mOccurrences;
  VQCSensorDataRecord::encode(arStream);
}

std::uint32_t VQCSensorScopeRecord::numEncodedElements(VQCSensorCapturedDataStream& arStream) {
  return VQCSensorDataRecord::numEncodedElements(arStream) + 1;
}

void VQCSensorScopeRecord::addStringForm(char* apBuffer) {
  std::sprintf(apBuffer, "OCC=%u ", mOccurrences);
  VQCSensorDataRecord::addStringForm(apBuffer + std::strlen(apBuffer));
}

std::uint32_t VQCSensorScopeRecord::size() const { return VQCSensorDataRecord::size() + 4; }

void VQCSensorScopeRecord::decode(VQCEncodableInStream& arIn) {
  // Read into locals and assigned at the end, so an input that fails midway leaves the record as
  // it was.
  std::uint32_t lOccurrences = 0;
  arIn >> lOccurrences;
  VQCPointer<VQCDateTime> lFirst(new (std::nothrow) VQCDateTime("."), VQPST_Individual, VQPAT_New);
  VQCPointer<VQCDateTime> lLast(new (std::nothrow) VQCDateTime("."), VQPST_Individual, VQPAT_New);
  lFirst->decode(arIn);
  lLast->decode(arIn);
  VQCPointer<VQCSensorTimePeriod> lPeriod(new (std::nothrow) VQCSensorTimePeriod(), VQPST_Individual, VQPAT_New);
  // The period copies the time values out, so lFirst and lLast are not needed after these calls.
  lPeriod->setBegin(lFirst);
  lPeriod->setEnd(lLast);
  VQCPointer<VQCSensorScopeData> lData(new (std::nothrow) VQCSensorScopeData(), VQPST_Individual, VQPAT_New);
  // The qualified name calls VQCScopeData's own decode, bypassing any override.
  lData->VQCScopeData::decode(arIn);
  mOccurrences = lOccurrences;
  mTimingDetail = lPeriod;
  mData = lData;
}
