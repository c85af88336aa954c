// VQCQueue<T>: a first-in first-out queue of many small elements, such as the
// data records a dataset keeps by the thousand. Its elements lie in a
// std::deque (blocks of 512 bytes, no node of their own: a list node costs 32
// bytes of heap beside its element), and the deque is held only while the
// queue has elements: an empty deque already takes about 600 bytes, and most
// queues of the sensor's I/O objects are empty most of the time. An empty
// front and exhausted memory are the system's exceptions, as for VQCList.
#ifndef VQ_COMMON_VQQUEUE_H
#define VQ_COMMON_VQQUEUE_H

#include <deque>
#include <memory>
#include <new>

#include "Exceptions.h"

template <class T>
class VQCQueue {
  typedef std::deque<T> DequeType;

 public:
  typedef typename DequeType::const_iterator const_iterator;

  VQCQueue() {}
  VQCQueue(VQCQueue const&) = delete;
  VQCQueue& operator=(VQCQueue const&) = delete;

  void push_back(T const& acrElement) {
    try {
      if (!mDeque) mDeque.reset(new DequeType());
      mDeque->push_back(acrElement);
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
  }

  T& front() {
    if (isEmpty()) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    return mDeque->front();
  }
  T const& front() const {
    if (isEmpty()) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    return mDeque->front();
  }

  // Removes the oldest element; the last one takes the deque with it.
  void pop_front() {
    if (isEmpty()) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    mDeque->pop_front();
    if (mDeque->empty()) mDeque.reset();
  }

  bool isEmpty() const { return !mDeque; }
  unsigned int size() const { return mDeque ? static_cast<unsigned int>(mDeque->size()) : 0; }
  void clear() noexcept { mDeque.reset(); }

  const_iterator begin() const { return mDeque ? mDeque->cbegin() : sEmpty().cbegin(); }
  const_iterator end() const { return mDeque ? mDeque->cend() : sEmpty().cend(); }

 private:
  // What an empty queue iterates over.
  static DequeType const& sEmpty() {
    static DequeType const sDeque;
    return sDeque;
  }

  std::unique_ptr<DequeType> mDeque;
};

#endif
