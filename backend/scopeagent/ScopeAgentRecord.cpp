// Records and record lists of the scope agent, and their stream form.
#include "ScopeAgentRecord.h"

#include <new>

#include "EncodableStream.h"
#include "ScopeAgentRecordList.h"

VQCScopeAgentRecord::VQCScopeAgentRecord(VQCPointer<VQCScopeData> const& acrScopeData)
    : mFirstTime(new (std::nothrow) VQCDateTime("."), VQPST_Individual, VQPAT_New),
      mLastTime(new (std::nothrow) VQCDateTime(*mFirstTime), VQPST_Individual, VQPAT_New),
      mOccurrences(1),
      mScopeData(acrScopeData) {}

void VQCScopeAgentRecord::incrementOccurrences() {
  ++mOccurrences;
  // The last time is this record's own object: set in place, no allocation
  // per event.
  *mLastTime = VQCDateTime(".");
}

void VQCScopeAgentRecord::encode(VQCEncodableOutStream& arOut) const {
  arOut << mOccurrences;
  mFirstTime->encode(arOut);
  mLastTime->encode(arOut);
  mScopeData->encode(arOut);
}

void VQCScopeAgentRecordList::encodeRecords(VQCEncodableOutStream& arOut) const {
  std::uint32_t const lCount = mRecords.size();
  arOut << lCount;
  for (auto lIt = mRecords.begin(); lIt != mRecords.end(); ++lIt) (*lIt)->encode(arOut);
}
