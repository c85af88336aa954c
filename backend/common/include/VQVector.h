// VQCVector<T>: a std::vector addressed by a bounds-checked 32-bit index.
#ifndef VQ_COMMON_VQVECTOR_H
#define VQ_COMMON_VQVECTOR_H

#include <new>
#include <stdexcept>
#include <vector>

#include "Exceptions.h"

// Turns the standard vector's failures into the framework's own exceptions: an allocation that
// fails becomes VQCNoMemoryEx, a bad index VQCInvalidEx. Elements are appended at the end and read
// or changed in place through get, to which both subscript operators forward. An append may move
// the storage, so a reference obtained from get must not be kept across add or addDefault.
template <class T>
class VQCVector {
 public:
  // Reserves room only and leaves the vector empty: after acCapacity 8, get(0) still throws until
  // something is appended. A capacity beyond the vector's maximum size counts as an invalid value,
  // not as lack of memory.
  explicit VQCVector(unsigned int acCapacity) {
    try {
      mVector.reserve(acCapacity);
    } catch (std::length_error const&) {
      throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
  }
  ~VQCVector() {}

  void add(T const& acrElement) {
    try {
      mVector.push_back(acrElement);
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
  }

  // Appends a default element: for a pointer an empty one, which add cannot
  // take because an empty pointer is never copied.
  void addDefault() {
    try {
      mVector.emplace_back();
    } catch (std::bad_alloc const&) {
      throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    }
  }

  T& get(unsigned int acIndex) {
    try {
      return mVector.at(acIndex);
    } catch (std::out_of_range const&) {
      throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
    }
  }
  T const& get(unsigned int acIndex) const {
    try {
      return mVector.at(acIndex);
    } catch (std::out_of_range const&) {
      throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
    }
  }
  T& operator[](unsigned int acIndex) { return get(acIndex); }
  T const& operator[](unsigned int acIndex) const { return get(acIndex); }

  unsigned int numberOfElements() const { return static_cast<unsigned int>(mVector.size()); }
  unsigned int capacity() const { return static_cast<unsigned int>(mVector.capacity()); }

 private:
  std::vector<T> mVector;
};

#endif
