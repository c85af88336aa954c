// VQCSynchQueue: a first-in first-out queue of VQCPointer<VQCQueueable> whose
// every operation runs under the queue's own mutex, for exactly one list
// operation. The mutex is released on every way out of an operation.
#ifndef VQ_OS_SYNCHQUEUE_H
#define VQ_OS_SYNCHQUEUE_H

#include <new>

#include "Mutex.h"
#include "Pointer.h"
#include "Queueable.h"
#include "VQList.h"

class VQCSynchQueue {
 public:
  // An allocation failure of the mutex is VQCNoMemoryEx "Out of Memory" (2).
  VQCSynchQueue() : mQueue(), mMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New) {}

  // Gives up the queue's share of every element; no lock is taken, so no
  // other thread may use the queue any more.
  virtual ~VQCSynchQueue() { mQueue.clear(); }

  VQCSynchQueue(VQCSynchQueue const&) = delete;
  VQCSynchQueue& operator=(VQCSynchQueue const&) = delete;

  // The oldest element, which stays in the queue. A copy of the pointer (a
  // share of its own) is handed out, so it stays valid when another thread
  // takes the element out. An empty queue is VQCNotFoundEx "Not Found" (8).
  virtual VQCPointer<VQCQueueable> front() {
    VQCMutexGuard lGuard(*mMutex);
    VQCPointer<VQCQueueable> lFront(mQueue.front());
    lGuard.unlock();
    return lFront;
  }

  virtual VQCPointer<VQCQueueable> front() const {
    VQCMutexGuard lGuard(*mMutex);
    VQCPointer<VQCQueueable> lFront(mQueue.front());
    lGuard.unlock();
    return lFront;
  }

  // Takes the oldest element out; the caller's copy keeps it alive.
  virtual VQCPointer<VQCQueueable> dequeue() {
    VQCMutexGuard lGuard(*mMutex);
    VQCPointer<VQCQueueable> lFront(mQueue.front());
    mQueue.pop_front();
    lGuard.unlock();
    return lFront;
  }

  // Appends a new share of the item at the back. Exhausted memory is
  // VQCNoMemoryEx (2) with the queue unchanged.
  virtual void enqueue(VQCPointer<VQCQueueable> const& acrItem) {
    VQCMutexGuard lGuard(*mMutex);
    mQueue.push_back(acrItem);
    lGuard.unlock();
  }

  virtual bool isEmpty() {
    VQCMutexGuard lGuard(*mMutex);
    bool lEmpty = mQueue.isEmpty();
    lGuard.unlock();
    return lEmpty;
  }

  virtual unsigned int size() {
    VQCMutexGuard lGuard(*mMutex);
    unsigned int lSize = mQueue.size();
    lGuard.unlock();
    return lSize;
  }

  // Removes every element. Raises nothing: a failure of the lock itself ends
  // the process.
  virtual void clear() noexcept {
    mMutex->lock();
    mQueue.clear();
    mMutex->unlock();
  }

 private:
  VQCList<VQCPointer<VQCQueueable>> mQueue;
  VQCPointer<VQCMutex> mMutex;
};

#endif
