/*
 * Sorts the sensor's responses into one list per kind and hands them out again. file() picks the
 * list from the request type: GetData responses queue up to a limit, while for the other known
 * types a new response replaces the old one. The remaining methods work on a list by its number or
 * prepare the lists for a new request. The lists and the current GetData number are shared between
 * threads and guarded by mMutex, which the public methods take and the __list helpers expect to be
 * held.
 */
#include "SubAgentResponseLists.h"

#include "Exceptions.h"
#include "Log.h"
#include "SubAgentNapV1Hacker.h"

namespace {
char const* const cFile = "backend/subagent/SubAgentResponseLists";

struct VQSListRule {
  char const* name;               // name of the list in the start-up log
  char const* replaceLine;        // logged when a newer response replaces an older one
  char const* addLine;            // trace line when a response is filed
};

// The rows are indexed by list number, so their order must follow the VQSAL_ constants. GetData
// has no replace text because it queues, and the last row has no texts because no request type
// leads file() to it.
VQSListRule const gcRules[VQSAL_NumberOfLists] = {
    {"HandShakeResponse", "HandShake Queue not empty, so removing the existing one", "Adding an element to handShake Queue"},
    {"SetLatencyResponse", "SetLatency Queue not empty, so removing the existing one", "Adding an element Latency Queue"},
    {"SetScopeResponse", "SetScope Queue not empty, so removing the existing one", "Adding an element to Scope Queue"},
    {"SetCollectionPeriodResponse", "SetCollection Period Queue not empty, so removing the existing one",
     "Adding an element To SetCollection Period Queue"},
    {"GetDataResponse", "", "Adding an element to GetData Queue"},
    {"Awk", "", ""}};
}  // namespace

char const* VQCSubAgentResponseLists::listName(unsigned int acList) {
  // A number past the end gives an empty name instead of a read beyond the table.
  return acList < VQSAL_NumberOfLists ? gcRules[acList].name : "";
}

// Type numbers and list numbers do not run in step: going by the rows of gcRules, type 4 leads to
// list 4 but type 5 to list 3. VQSAL_NumberOfLists, one past the last valid index, stands for "no
// list", and callers must test for it before indexing.
unsigned int VQCSubAgentResponseLists::listOfRequestType(unsigned char acRequestType) {
  switch (acRequestType) {
    case 1: return VQSAL_HandShakeResponse;
    case 2: return VQSAL_SetLatencyResponse;
    case 3: return VQSAL_SetScopeResponse;
    case 4: return VQSAL_GetDataResponse;
    case 5: return VQSAL_SetCollectionPeriodResponse;
    default: return VQSAL_NumberOfLists;
  }
}

// False means that the type was unknown. True means the message was dealt with, which includes an
// outdated end of data that was dropped on purpose.
bool VQCSubAgentResponseLists::file(VQCPointer<VQCBuffer> const& acrMessage, unsigned char acRequestType) {
  unsigned int const lList = listOfRequestType(acRequestType);
  if (lList == VQSAL_NumberOfLists) {
    VQ_LOG(VQLL_Notice, "-N-", "file", cFile, "Unknown Type in the response message, ignoring");
    return false;
  }
  VQCMutexGuard lGuard(mMutex);
  VQCList<VQCPointer<VQCBuffer>>& lrList = mLists[lList];
  if (lList == VQSAL_GetDataResponse) {
    unsigned int lNumber = 0;
    // Only an end of data whose number can be read and differs from the current one is dropped.
    // With current request 8, the end of request 7 goes, since it would look like the end of 8.
    // Data messages, unreadable numbers and messages arriving before any number was set are still
    // queued.
    if (mHasGetDataNumber &&
        VQCSubAgentNapV1Hacker::getResponseType(acrMessage) == VQCSubAgentNapV1Hacker::cEndOfData &&
        VQCSubAgentNapV1Hacker::getRequestNumber(acrMessage, lNumber) && lNumber != mGetDataNumber) {
      VQ_LOG(VQLL_Notice, "-N-", "file", cFile,
             "Dropped the end of data of GetData request %u: the current GetData request is %u", lNumber,
             mGetDataNumber);
      return true;
    }
    // Making room before the append keeps the queue from growing past cGetDataLimit here; the
    // oldest message is the one lost.
    if (lrList.size() >= cGetDataLimit) {
      VQ_LOG(VQLL_Notice, "-N-", "file", cFile,
             "Limit on GetDataQueue reached %u, removing the front, add new message at end", lrList.size());
      lrList.pop_front();
    }
  } else if (!lrList.isEmpty()) {
    VQ_LOG(VQLL_Error, "-E-", "file", cFile, "%s", gcRules[lList].replaceLine);
    // These requests have one answer each, so a leftover would be taken for the reply to a later
    // request.
    lrList.clear();
  }
  VQ_TRACE("file", cFile, gcRules[lList].addLine);
  lrList.push_back(acrMessage);
  return true;
}

unsigned int VQCSubAgentResponseLists::clearForRequest(unsigned char acRequestType) {
  unsigned int const lList = listOfRequestType(acRequestType);
  // Relies on the four single-answer lists coming first. GetData and unknown types have higher
  // numbers, so they return 0 and nothing is cleared.
  if (lList > VQSAL_SetCollectionPeriodResponse) return 0;
  VQCMutexGuard lGuard(mMutex);
  // Counted before the clear, as the size is 0 afterwards.
  unsigned int const lDropped = mLists[lList].size();
  mLists[lList].clear();
  return lDropped;
}

// Looks at the newest message alone; an end of data further forward stays. The result tells
// whether one was removed.
bool VQCSubAgentResponseLists::dropTrailingEndOfData() {
  VQCMutexGuard lGuard(mMutex);
  VQCList<VQCPointer<VQCBuffer>>& lrList = mLists[VQSAL_GetDataResponse];
  if (lrList.isEmpty()) return false;
  if (VQCSubAgentNapV1Hacker::getResponseType(lrList.back()) != VQCSubAgentNapV1Hacker::cEndOfData) return false;
  lrList.pop_back();
  VQ_LOG(VQLL_Notice, "-N-", "dropTrailingEndOfData", cFile, "Removed the EOD message from the response list");
  return true;
}

void VQCSubAgentResponseLists::setGetDataNumber(unsigned int acRequestNumber) {
  VQCMutexGuard lGuard(mMutex);
  // From the first call on, file() compares the number of an end of data with this one. Flag and
  // number change under one lock, so file() cannot see one without the other.
  mHasGetDataNumber = true;
  mGetDataNumber = acRequestNumber;
}

VQCPointer<VQCBuffer> VQCSubAgentResponseLists::front(unsigned int acList) const {
  VQCMutexGuard lGuard(mMutex);
  // The message stays in the list; the caller gets its own pointer to it, which remains usable
  // after the lock is released.
  return __list(acList).front();
}

// Reading and removing happen under one lock, so two callers cannot be given the same message.
VQCPointer<VQCBuffer> VQCSubAgentResponseLists::delist(unsigned int acList) {
  VQCMutexGuard lGuard(mMutex);
  VQCList<VQCPointer<VQCBuffer>>& lrList = __list(acList);
  VQCPointer<VQCBuffer> lFront = lrList.front();
  lrList.pop_front();
  return lFront;
}

// Appends as is: neither the GetData limit nor the replace rule of file() applies here.
void VQCSubAgentResponseLists::enlist(unsigned int acList, VQCPointer<VQCBuffer> const& acrMessage) {
  VQCMutexGuard lGuard(mMutex);
  __list(acList).push_back(acrMessage);
}

// The figure holds for the moment of the call; another thread may file or remove a message right
// after.
unsigned int VQCSubAgentResponseLists::size(unsigned int acList) const {
  VQCMutexGuard lGuard(mMutex);
  return __list(acList).size();
}

void VQCSubAgentResponseLists::clear(unsigned int acList) {
  VQCMutexGuard lGuard(mMutex);
  __list(acList).clear();
}

// Takes no lock itself, so call it with mMutex held. A bad list number throws before the array is
// touched, and the caller's guard releases the lock on the way out.
VQCList<VQCPointer<VQCBuffer>>& VQCSubAgentResponseLists::__list(unsigned int acList) {
  if (acList >= VQSAL_NumberOfLists) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  return mLists[acList];
}

VQCList<VQCPointer<VQCBuffer>> const& VQCSubAgentResponseLists::__list(unsigned int acList) const {
  if (acList >= VQSAL_NumberOfLists) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  return mLists[acList];
}
