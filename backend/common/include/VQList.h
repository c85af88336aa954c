// VQCList<T>: a std::list used as a first-in first-out queue and as an ordered
// collection. An empty front and exhausted memory are the system's exceptions.
#ifndef VQ_COMMON_VQLIST_H
#define VQ_COMMON_VQLIST_H

#include <list>
#include <new>

#include "Exceptions.h"
#include "Log.h"

template <class T>
class VQCList {
  static constexpr char const* cFile = "backend/common/include/VQList";

 public:
  typedef std::list<T> ListType;
  typedef typename ListType::iterator iterator;
  typedef typename ListType::const_iterator const_iterator;

  VQCList() {}
  ~VQCList() {}
  VQCList(VQCList const& acrOther) : mList() { *this = acrOther; }

  void push_back(T const& acrElement) {
    try {
      mList.push_back(acrElement);
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
  }

  T& front() {
    if (mList.empty()) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    return mList.front();
  }
  T const& front() const {
    if (mList.empty()) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    return mList.front();
  }

  void pop_front() {
    if (mList.empty()) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    mList.pop_front();
  }

  bool isEmpty() const { return mList.empty(); }
  // Exchanges the elements of the two lists; nothing is copied.
  void swap(VQCList& arOther) noexcept { mList.swap(arOther.mList); }
  // Moves every element of arOther to the end of this list, in order, and
  // leaves arOther empty; nothing is copied or allocated.
  void splice(VQCList& arOther) noexcept { mList.splice(mList.end(), arOther.mList); }
  unsigned int size() const { return static_cast<unsigned int>(mList.size()); }
  void clear() noexcept { mList.clear(); }

  bool hasElement(T const& acrElement) const {
    VQ_TRACE("hasElement", cFile, "Entered");
    bool lFound = false;
    for (const_iterator lIt = mList.begin(); lIt != mList.end(); ++lIt) {
      if (*lIt == acrElement) {
        lFound = true;
        break;
      }
    }
    VQ_TRACE("hasElement", cFile, "Left");
    return lFound;
  }

  VQCList& operator=(VQCList const& acrOther) {
    if (&acrOther == this) return *this;
    try {
      // Built aside first, so a failure leaves this list as it was.
      ListType lCopy(acrOther.mList);
      mList.swap(lCopy);
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
    return *this;
  }

  // Appends a copy of every element of acrOther, in its order (also when
  // acrOther is this list). Built aside first, so a failure leaves this list as
  // it was.
  void append(VQCList const& acrOther) {
    try {
      ListType lCopy(acrOther.mList);
      mList.splice(mList.end(), lCopy);
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
  }

  iterator begin() { return mList.begin(); }
  const_iterator begin() const { return mList.begin(); }
  iterator end() { return mList.end(); }
  const_iterator end() const { return mList.end(); }

  // Removes the element at the iterator and returns the one after it.
  iterator erase(iterator aPosition) { return mList.erase(aPosition); }
  void push_front(T const& acrElement) {
    try {
      mList.push_front(acrElement);
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
  }
  T& back() {
    if (mList.empty()) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    return mList.back();
  }
  void pop_back() {
    if (mList.empty()) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    mList.pop_back();
  }

 private:
  ListType mList;
};

#endif
