// VQCScopeAgentRecordList: the filed records of one adapter (board), oldest
// first, until GetScopeData hands the list over.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTRECORDLIST_H
#define VQ_SCOPEAGENT_SCOPEAGENTRECORDLIST_H

#include <cstdint>

#include "Pointer.h"
#include "ScopeAgentRecord.h"
#include "VQList.h"

class VQCScopeAgentRecordList {
 public:
  explicit VQCScopeAgentRecordList(std::uint32_t aBoardId) : mBoardId(aBoardId) {}
  virtual ~VQCScopeAgentRecordList() {}

  void addRecord(VQCPointer<VQCScopeAgentRecord> const& acrRecord) { mRecords.push_back(acrRecord); }
  // u32 number of records, then each record front to back.
  void encodeRecords(VQCEncodableOutStream& arOut) const;
  std::uint32_t getNumberOfRecords() const { return mRecords.size(); }
  std::uint32_t getBoardId() const { return mBoardId; }
  void clear() { mRecords.clear(); }
  VQCList<VQCPointer<VQCScopeAgentRecord> > const& getRecords() const { return mRecords; }

 private:
  VQCList<VQCPointer<VQCScopeAgentRecord> > mRecords;
  std::uint32_t mBoardId;
};

#endif
