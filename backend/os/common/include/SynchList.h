// VQCSynchList: a list of VQCPointer<VQCQueueable> paired with a mutex. The
// system object's list operations work on the two fields and hold the mutex
// around every access to the list.
#ifndef VQ_OS_SYNCHLIST_H
#define VQ_OS_SYNCHLIST_H

#include <new>

#include "Mutex.h"
#include "Pointer.h"
#include "Queueable.h"
#include "VQList.h"

class VQCSynchList {
 public:
  typedef VQCList<VQCPointer<VQCQueueable>> ListType;

  // An allocation failure of the mutex is VQCNoMemoryEx "Out of Memory" (2).
  VQCSynchList() : mList(), mMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New) {}

  // Gives up the list's share of every element without locking.
  ~VQCSynchList() { mList.clear(); }

  VQCSynchList(VQCSynchList const&) = delete;
  VQCSynchList& operator=(VQCSynchList const&) = delete;

  // Reach the list only while holding getMutex().
  ListType& getList() { return mList; }
  ListType const& getList() const { return mList; }
  VQCMutex& getMutex() const { return *mMutex; }

 private:
  ListType mList;
  VQCPointer<VQCMutex> mMutex;
};

#endif
