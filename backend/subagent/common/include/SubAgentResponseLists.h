// VQCSubAgentResponseLists: the six lists in which the sub-agent keeps the
// sensor's responses until the Collector fetches them, and the ack list of
// GetData answers kept for a resend.
//
// The response thread files into lists 0 to 4 while the SNMP listener thread
// reads, removes and edits; one mutex guards all six, and every operation that
// looks and then changes (file a response, empty a list for a new request,
// drop a trailing end-of-data message) runs under it as one step, so the two
// threads never see a list between the two halves of an update.
#ifndef VQ_SUBAGENT_SUBAGENTRESPONSELISTS_H
#define VQ_SUBAGENT_SUBAGENTRESPONSELISTS_H

#include "Buffer.h"
#include "Mutex.h"
#include "Pointer.h"
#include "VQList.h"

// The lists by index; the names are those of the start-up log lines.
enum VQESubAgentList : unsigned int {
  VQSAL_HandShakeResponse = 0,            // answers to Handshake (1): newest only
  VQSAL_SetLatencyResponse = 1,           // SetLatencyParams (2): newest only
  VQSAL_SetScopeResponse = 2,             // SetScopeParams (3): newest only
  VQSAL_SetCollectionPeriodResponse = 3,  // SetCollectionPeriod (5): newest only
  VQSAL_GetDataResponse = 4,              // GetData (4): in order, bounded
  VQSAL_Awk = 5,                          // GetData answers handed out, kept for a resend
  VQSAL_NumberOfLists = 6
};

class VQCSubAgentResponseLists {
 public:
  // The GetData list never holds more than this many messages.
  static constexpr unsigned int cGetDataLimit = 8192;

  VQCSubAgentResponseLists() {}
  ~VQCSubAgentResponseLists() {}
  VQCSubAgentResponseLists(VQCSubAgentResponseLists const&) = delete;
  VQCSubAgentResponseLists& operator=(VQCSubAgentResponseLists const&) = delete;

  static char const* listName(unsigned int acList);

  // The list that keeps responses to a request type; VQSAL_NumberOfLists for
  // a type that is not relayed (0, 6, 7, 8 and above).
  static unsigned int listOfRequestType(unsigned char acRequestType);

  // Files one response by the request type it answers (response thread).
  // Lists 0 to 3 keep only the newest message; the GetData list drops its
  // oldest message when it is full. Returns false, filing nothing, for a type
  // that has no list.
  bool file(VQCPointer<VQCBuffer> const& acrMessage, unsigned char acRequestType);

  // Empties the list of a request type 1, 2, 3 or 5 before a new request of
  // that type goes to the sensor. Returns the number of messages dropped.
  unsigned int clearForRequest(unsigned char acRequestType);

  // Removes the last message of the GetData list when it is an end-of-data
  // response (response type 24 in byte 10). Returns true when one was removed.
  bool dropTrailingEndOfData();

  // Notes the request number of the GetData now relayed to the sensor (call
  // it before dropTrailingEndOfData). From then on file() drops an end of
  // data that answers another GetData: one of an earlier request that the
  // sensor sends late (it was still queued while the sub-agent was down, or
  // came after the Collector gave up on that fetch) would otherwise end the
  // Collector's walk of this request before this request's own units.
  // Units of an earlier request are still filed: they hold records that the
  // sensor has handed over for good, and each carries its request number.
  void setGetDataNumber(unsigned int acRequestNumber);

  // Single operations, each atomic. front and delist throw VQCNotFoundEx on an
  // empty list; a list index of 6 or more is VQCInvalidEx.
  VQCPointer<VQCBuffer> front(unsigned int acList) const;
  VQCPointer<VQCBuffer> delist(unsigned int acList);
  void enlist(unsigned int acList, VQCPointer<VQCBuffer> const& acrMessage);
  unsigned int size(unsigned int acList) const;
  void clear(unsigned int acList);

 private:
  VQCList<VQCPointer<VQCBuffer>>& __list(unsigned int acList);
  VQCList<VQCPointer<VQCBuffer>> const& __list(unsigned int acList) const;

  mutable VQCMutex mMutex;
  VQCList<VQCPointer<VQCBuffer>> mLists[VQSAL_NumberOfLists];
  bool mHasGetDataNumber = false;  // no GetData relayed since start
  unsigned int mGetDataNumber = 0;
};

#endif
