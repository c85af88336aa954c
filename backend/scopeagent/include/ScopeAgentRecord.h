// VQCScopeAgentRecord: one consolidated record: how often the event was seen,
// when first and last, and its scope data (event, event data, target names).
#ifndef VQ_SCOPEAGENT_SCOPEAGENTRECORD_H
#define VQ_SCOPEAGENT_SCOPEAGENTRECORD_H

#include <cstdint>

#include "DateTime.h"
#include "Pointer.h"
#include "ScopeData.h"

class VQCEncodableOutStream;

class VQCScopeAgentRecord {
 public:
  // One occurrence, first and last time now.
  explicit VQCScopeAgentRecord(VQCPointer<VQCScopeData> const& acrScopeData);
  virtual ~VQCScopeAgentRecord() {}

  virtual VQCPointer<VQCScopeData>& getScopeData() { return mScopeData; }
  virtual VQCPointer<VQCScopeData> const& getScopeData() const { return mScopeData; }

  // One more occurrence, last seen now.
  void incrementOccurrences();
  // u32 occurrences, first time, last time, scope data.
  void encode(VQCEncodableOutStream& arOut) const;

  std::uint32_t getOccurrences() const { return mOccurrences; }
  VQCDateTime const& getFirstTime() const { return *mFirstTime; }
  VQCDateTime const& getLastTime() const { return *mLastTime; }

 private:
  VQCPointer<VQCDateTime> mFirstTime;
  VQCPointer<VQCDateTime> mLastTime;
  std::uint32_t mOccurrences;
  VQCPointer<VQCScopeData> mScopeData;
};

#endif
