// VQCScopeAgentConsolidator: the scope agent's collection state and the rules
// that fold events into records, free of the daemon and of the vendor library
// so that tests drive it directly. It holds, under one mutex (the system
// mutex): the pending record (the newest record, which a following event of
// the same kind may still extend), the record list of each board, the
// registered targets and each kind's last identity values. The collected
// event-data size is atomic: the callbacks read it without the mutex.
//
// The system object owns one; the vendor-library callbacks hand events to
// processScopeEvent, and GetScopeData takes the lists with handOverRecordLists.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTCONSOLIDATOR_H
#define VQ_SCOPEAGENT_SCOPEAGENTCONSOLIDATOR_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "CallbackEventData.h"
#include "Mutex.h"
#include "Pointer.h"
#include "ScopeAgentRecordList.h"
#include "ScopeAgentTarget.h"
#include "ScopeData.h"
#include "VQMap.h"

class VQCScopeAgentConsolidator {
 public:
  // The fixed limit on the event data collected between two GetScopeData.
  static constexpr std::uint32_t cTotalEventDataLimit = 262144;
  // Number of kinds with identity values (the per-kind rules).
  static constexpr unsigned int cNumberOfRules = 13;

  VQCScopeAgentConsolidator();
  virtual ~VQCScopeAgentConsolidator() {}

  VQCScopeAgentConsolidator(VQCScopeAgentConsolidator const&) = delete;
  VQCScopeAgentConsolidator& operator=(VQCScopeAgentConsolidator const&) = delete;

  // The system mutex.
  void lock() { mMutex.lock(); }
  void unlock() { mMutex.unlock(); }
  VQCMutex& getMutex() { return mMutex; }

  // --- event processing (callback threads; each takes the mutex itself)
  // Checks the board's record list, then consolidates the event (an RSCN
  // page by page). Exceptions pass on to the callback.
  void processScopeEvent(VQCCallbackEventData const& acrData);
  void consolidateEvents(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId, std::uint8_t const* apData,
                         std::uint32_t aLength);
  void consolidateRscnEvent(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId, std::uint32_t aPage);

  // --- GetScopeData (command thread; takes the mutex itself)
  // Files the pending record, hands every list over in board order, makes an
  // empty list for each of the acAdapters boards and restarts the collected
  // size; events after it go to the new lists.
  void handOverRecordLists(std::uint32_t acAdapters, std::vector<VQCPointer<VQCScopeAgentRecordList> >& arLists);

  // --- targets (RegisterTargets; each takes the mutex itself). The first
  // target under an address or port WWN stays; answers whether it was added.
  bool addFcTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget);
  bool addWwpnTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget);
  // Lookups; the caller holds the mutex. VQCNotFoundEx when absent.
  VQCPointer<VQCScopeAgentTarget>& getFcTarget(std::uint32_t aFcAddress) { return mFcTargets.get(aFcAddress); }
  VQCPointer<VQCScopeAgentTarget>& getWwpnTarget(std::uint64_t aKey) { return mWwpnTargets.get(aKey); }
  // The port-WWN key: the 8 bytes copied unchanged into a u64.
  static std::uint64_t wwpnKey(std::uint8_t const* apWwn);

  // --- record lists and the pending record; the caller holds the mutex.
  // createRecordLists raises VQCExistsEx for a board that has a list.
  void createRecordLists(std::uint32_t acAdapters);
  void clearRecordLists() { mRecordLists.clear(); }
  bool hasRecordList(std::uint32_t aBoardId) const { return mRecordLists.hasKey(aBoardId); }
  VQCPointer<VQCScopeAgentRecordList>& getRecordList(std::uint32_t aBoardId) { return mRecordLists.get(aBoardId); }
  unsigned int getNumberOfRecordLists() const { return mRecordLists.size(); }

  void setPrevScopeData(std::uint32_t aBoardId, VQCPointer<VQCScopeData> const& acrScopeData);
  // Files the pending record and lets go of it.
  void clearPrevScopeData();
  bool hasPrevScopeData() const { return mHasPrevScopeData; }
  VQCPointer<VQCScopeData>& getPrevScopeData() { return mPrevScopeData; }
  VQCPointer<VQCScopeAgentRecord>& getPrevRecord() { return mPrevRecord; }
  std::uint32_t getPrevBoardId() const { return mPrevBoardId; }
  void incrementPrevRecordOccurrences() { mPrevRecord->incrementOccurrences(); }
  bool canAppendToPrevScopeData(std::uint32_t aLength) const {
    return static_cast<std::uint32_t>(mPrevScopeData->eventDataSize() + aLength) < getScopeDataLimit();
  }
  void appendToPrevScopeData(std::uint8_t const* apBytes, std::uint32_t aLength);

  // --- sizes and limits (atomic: read without the mutex)
  std::uint32_t getScopeDataLimit() const { return mScopeDataLimit.load(std::memory_order_relaxed); }
  void setScopeDataLimit(std::uint32_t aLimit) { mScopeDataLimit.store(aLimit, std::memory_order_relaxed); }
  std::uint32_t getCollectedSize() const { return mCollectedSize.load(std::memory_order_relaxed); }
  void resetCollectedSize() { mCollectedSize.store(0, std::memory_order_relaxed); }
  // True (with a log line) once the collected size reached the total limit.
  bool isTotalLimitOnScopeDataReached() const;

  // One kind's identity values of its last record.
  struct VQSIdentity {
    std::uint8_t mWwn4[8];
    std::uint8_t mWwn12[8];
    std::uint32_t mValueA;
    std::uint32_t mValueB;
  };

 private:
  void __processRscnEvent(std::uint32_t aBoardId, std::uint8_t const* apData, std::uint32_t aLength,
                          VQCPointer<VQCScopeEvent> const& acrEvent);
  bool __isNewEvent(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId) const;
  void __consolidateByRule(unsigned int acRule, VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId,
                           std::uint8_t const* apData, bool aNew);
  void __consolidateGenericEvents(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId, bool aNew);
  void __newRecord(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId, std::uint8_t const* apImage,
                   std::uint32_t aLength, VQCScopeAgentTarget* apTarget);
  VQCScopeAgentTarget* __findWwpnTarget(std::uint8_t const* apWwn);
  VQCScopeAgentTarget* __findFcTarget(std::uint32_t aFcAddress);

  VQCMutex mMutex;
  std::atomic<std::uint32_t> mScopeDataLimit;
  std::atomic<std::uint32_t> mCollectedSize;
  bool mHasPrevScopeData;
  VQCPointer<VQCScopeData> mPrevScopeData;
  VQCPointer<VQCScopeAgentRecord> mPrevRecord;
  std::uint32_t mPrevBoardId;
  VQCMap<std::uint32_t, VQCPointer<VQCScopeAgentRecordList> > mRecordLists;
  VQCMap<std::uint32_t, VQCPointer<VQCScopeAgentTarget> > mFcTargets;
  VQCMap<std::uint64_t, VQCPointer<VQCScopeAgentTarget> > mWwpnTargets;
  VQSIdentity mLastIdentity[cNumberOfRules];
  std::uint32_t mLastRscnPage;
};

#endif
