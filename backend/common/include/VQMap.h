// VQCMap<K, V, C>: a std::map with guarded access. A missing key, a duplicate
// insert and exhausted memory are the system's exceptions.
#ifndef VQ_COMMON_VQMAP_H
#define VQ_COMMON_VQMAP_H

#include <functional>
#include <map>
#include <new>
#include <utility>

#include "Exceptions.h"
#include "Log.h"

template <class K, class V, class C = std::less<K> >
class VQCMap {
  static constexpr char const* cFile = "backend/common/include/VQMap";

 public:
  typedef std::map<K, V, C> MapType;
  typedef typename MapType::iterator iterator;
  typedef typename MapType::const_iterator const_iterator;

  VQCMap() {}
  ~VQCMap() {}

  void insert(K const& acrKey, V const& acrValue) {
    std::pair<iterator, bool> lResult;
    try {
      lResult = mMap.insert(std::pair<K, V>(acrKey, acrValue));
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
    if (!lResult.second) {
      VQ_LOG(VQLL_Error, "-E-", "insert", cFile, "Element already existed in the map");
      throw VQCExistsEx("Element already exists in map.. can't insert", VQEC_Exists);
    }
  }

  V& get(K const& acrKey) {
    iterator lIt = mMap.find(acrKey);
    if (lIt == mMap.end()) __notFound();
    return lIt->second;
  }

  V const& get(K const& acrKey) const {
    const_iterator lIt = mMap.find(acrKey);
    if (lIt == mMap.end()) __notFound();
    return lIt->second;
  }

  // Copies the value of a present key into arValue; a missing key is the same
  // VQCNotFoundEx as get(key), and leaves arValue as it was.
  void get(K const& acrKey, V& arValue) const { arValue = get(acrKey); }

  // Replaces the value of a present key, else adds the entry. Like insert, an
  // allocation failure becomes the system's exception.
  void set(K const& acrKey, V const& acrValue) {
    iterator lIt = mMap.find(acrKey);
    if (lIt != mMap.end()) {
      lIt->second = acrValue;
      return;
    }
    try {
      mMap.insert(std::pair<K, V>(acrKey, acrValue));
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
  }

  bool hasKey(K const& acrKey) const { return mMap.find(acrKey) != mMap.end(); }

  // The end iterator is refused before anything is read through it.
  void remove(iterator& arPosition) noexcept {
    if (arPosition == mMap.end() || true != this->hasKey((*arPosition).first)) {
      VQAssertionFailed(__LINE__, "remove", cFile, "true == this->hasKey((*position).first)");
    }
    mMap.erase(arPosition);
  }

  void erase(K const& acrKey) noexcept { mMap.erase(acrKey); }

  void clear() noexcept { mMap.clear(); }

  unsigned int size() const { return static_cast<unsigned int>(mMap.size()); }

  iterator find(K const& acrKey) { return mMap.find(acrKey); }
  const_iterator find(K const& acrKey) const { return mMap.find(acrKey); }
  iterator begin() { return mMap.begin(); }
  const_iterator begin() const { return mMap.begin(); }
  iterator end() { return mMap.end(); }
  const_iterator end() const { return mMap.end(); }

 private:
  [[noreturn]] static void __notFound() {
    VQ_LOG(VQLL_Info, "-I-", "get", cFile, "Element does not exist in the map");
    throw VQCNotFoundEx("No element for the key exists in map", VQEC_NotFound);
  }

  MapType mMap;
};

#endif
