// VQCPointer<T>: the owning, reference-counted smart pointer of the system.
// All copies of a pointer share one object and one count; the holder whose
// release brings the count to zero destroys both, the count object first.
// A pointer made from an object the caller allocated has a separately
// allocated count; VQCPointer<T>::make allocates the count together with the
// object in one block (one allocation instead of two, as for the many small
// records a daemon holds). VQCPointer<T>::inBlock holds an object whose maker
// placed it and its count in a larger block; the count's release function
// gives them back. Misuse (dereferencing, copying or comparing an empty pointer,
// operator-> on an array, a failed conversion) is a fatal assertion.
//
// A pointer is two words: the object's address, and the count's address with
// the size type and the allocation kind in the three low bits that the
// count's 8-byte alignment leaves free. The daemons hold millions of pointers
// (two in every data record), so the third word these two bytes would round
// up to is worth saving; reading them needs no access to the count.
#ifndef VQ_COMMON_POINTER_H
#define VQ_COMMON_POINTER_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "Exceptions.h"
#include "Log.h"
#include "ReferenceCount.h"

enum VQEPointerSizeType : unsigned char { VQPST_Individual = 1, VQPST_Array = 2 };
enum VQEPointerAllocType : unsigned char { VQPAT_New = 1, VQPAT_Malloc = 2, VQPAT_WithCount = 3, VQPAT_InBlock = 4 };

template <class T>
class VQCPointer {
  template <class U>
  friend class VQCPointer;

  static constexpr char const* cFile = "backend/common/include/Pointer";

 public:
  VQCPointer() : mPointer(0), mCountAndTypes(0) {}

  // Explicit: a raw pointer never turns into an owner by accident, so a
  // comparison with a raw pointer always takes operator== / operator!= below.
  explicit VQCPointer(T* apPointer, VQEPointerSizeType acSizeType = VQPST_Individual,
                      VQEPointerAllocType acAllocType = VQPAT_New)
      : VQCPointer() {
    if (apPointer == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    VQCReferenceCount* lpCount = new (std::nothrow) VQCReferenceCount(1);
    if (lpCount == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    _init(apPointer, lpCount, acSizeType, acAllocType);
  }

  // A new T built from the arguments, in one block with its count. Running
  // out of memory raises VQCNoMemoryEx; an exception of T's constructor
  // leaves nothing allocated.
  template <class... A>
  static VQCPointer make(A&&... aArgs) {
    void* lpBlock = ::operator new(sBlockSize, std::nothrow);
    if (lpBlock == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    VQCReferenceCount* lpCount = new (lpBlock) VQCReferenceCount(1);
    T* lpObject;
    try {
      lpObject = new (static_cast<unsigned char*>(lpBlock) + sObjectOffset) T(static_cast<A&&>(aArgs)...);
    } catch (...) {
      lpCount->~VQCReferenceCount();
      ::operator delete(lpBlock);
      throw;
    }
    VQCPointer lPointer;
    lPointer._init(lpObject, lpCount, VQPST_Individual, VQPAT_WithCount);
    return lPointer;
  }

  // The first holder of an object that lives with its count (started at 1)
  // in a block of its maker; the last release calls the count's release
  // function instead of deleting anything.
  static VQCPointer inBlock(T* apObject, VQCBlockReferenceCount* apCount) {
    VQ_ASSERT(0 != apObject && 0 != apCount, "0 != apObject && 0 != apCount", "inBlock", cFile);
    VQCPointer lPointer;
    lPointer._init(apObject, apCount, VQPST_Individual, VQPAT_InBlock);
    return lPointer;
  }

  VQCPointer(VQCPointer const& acrCopy) : VQCPointer() {
    VQ_ASSERT(0 != acrCopy.mPointer, "0 != acrCopy.mPointer", "VQCPointer", cFile);
    VQ_ASSERT(0 != acrCopy._count(), "0 != acrCopy.mReferenceCount", "VQCPointer", cFile);
    mPointer = acrCopy.mPointer;
    mCountAndTypes = acrCopy.mCountAndTypes;
    _count()->increment();
  }

  template <class U>
  VQCPointer(VQCPointer<U> const& acrCopy) : VQCPointer() {
    VQ_ASSERT(0 != acrCopy.mPointer, "0 != acrCopy.mPointer", "VQCPointer", cFile);
    VQ_ASSERT(0 != acrCopy._count(), "0 != acrCopy.mReferenceCount", "VQCPointer", cFile);
    T* lPointer = __convert(acrCopy.mPointer);
    VQ_ASSERT(0 != lPointer, "0 != lPointer", "VQCPointer", cFile);
    mPointer = lPointer;
    mCountAndTypes = acrCopy.mCountAndTypes;
    _count()->increment();
  }

  ~VQCPointer() {
    if (mPointer != 0 && mCountAndTypes != 0) {
      if (_count()->decrement() == 0) _releaseMemory();
    }
    mPointer = 0;
    mCountAndTypes = 0;
  }

  // The new share is taken before the old one is given up, so that an
  // assignment from something the old object owns (p = p->next) is safe.
  void operator=(VQCPointer const& acrCopy) {
    VQ_ASSERT(0 != acrCopy.mPointer, "0 != acrCopy.mPointer", "operator=", cFile);
    VQ_ASSERT(0 != acrCopy._count(), "0 != acrCopy.mReferenceCount", "operator=", cFile);
    if (&acrCopy == this) return;
    acrCopy._count()->increment();
    VQCPointer lOld;
    lOld.mPointer = mPointer;
    lOld.mCountAndTypes = mCountAndTypes;
    mPointer = acrCopy.mPointer;
    mCountAndTypes = acrCopy.mCountAndTypes;
    // lOld gives up the old share when it goes out of scope.
  }

  template <class U>
  void operator=(VQCPointer<U> const& acrCopy) {
    VQ_ASSERT(0 != acrCopy.mPointer, "0 != acrCopy.mPointer", "operator=", cFile);
    VQ_ASSERT(0 != acrCopy._count(), "0 != acrCopy.mReferenceCount", "operator=", cFile);
    T* lPointer = __convert(acrCopy.mPointer);
    VQ_ASSERT(0 != lPointer, "0 != lPointer", "operator=", cFile);
    acrCopy._count()->increment();
    VQCPointer lOld;
    lOld.mPointer = mPointer;
    lOld.mCountAndTypes = mCountAndTypes;
    mPointer = lPointer;
    mCountAndTypes = acrCopy.mCountAndTypes;
  }

  T& operator*() {
    __checkHeld("operator*");
    if (_sizeType() != VQPST_Individual && _sizeType() != VQPST_Array) {
      VQAssertionFailed(__LINE__, "operator*", cFile, "false");
    }
    return *mPointer;
  }
  T& operator*() const {
    __checkHeld("operator*");
    if (_sizeType() != VQPST_Individual && _sizeType() != VQPST_Array) {
      VQAssertionFailed(__LINE__, "operator*", cFile, "false");
    }
    return *mPointer;
  }

  T* operator->() {
    __checkHeld("operator->");
    VQ_ASSERT(VQPST_Individual == _sizeType(), "VQPST_Individual == mSizeType", "operator->", cFile);
    return mPointer;
  }
  T* operator->() const {
    __checkHeld("operator->");
    VQ_ASSERT(VQPST_Individual == _sizeType(), "VQPST_Individual == mSizeType", "operator->", cFile);
    return mPointer;
  }

  T* get() const {
    __checkHeld("get");
    return mPointer;
  }

  bool operator==(VQCPointer const& acrRight) const {
    VQ_ASSERT((0 != mPointer) && (0 != acrRight.mPointer), "(0 != mPointer) && (0 != acrRight.mPointer)", "operator==",
              cFile);
    VQ_ASSERT((0 != mCountAndTypes) && (0 != acrRight.mCountAndTypes),
              "(0 != mReferenceCount) && (0 != acrRight.mReferenceCount)", "operator==", cFile);
    return mPointer == acrRight.mPointer;
  }

  // No assertion: comparing with 0 tells whether the pointer holds an object.
  bool operator==(T const* acpPointer) const { return mPointer == acpPointer; }
  bool operator!=(T const* acpPointer) const { return mPointer != acpPointer; }

  // The number of holders, for diagnostics and tests; 0 for an empty pointer.
  unsigned int useCount() const { return mCountAndTypes ? _count()->get() : 0; }

 private:
  // The low bits of mCountAndTypes: the allocation kind less one, and the
  // array bit.
  static constexpr std::uintptr_t cAllocBits = 3;
  static constexpr std::uintptr_t cArrayBit = 4;
  static constexpr std::uintptr_t cTypeBits = cAllocBits | cArrayBit;
  static_assert(alignof(VQCReferenceCount) > cTypeBits, "the count's alignment leaves the type bits free");

  void _init(T* apPointer, VQCReferenceCount* apCount, VQEPointerSizeType acSizeType, VQEPointerAllocType acAllocType) {
    VQ_ASSERT(acAllocType >= VQPAT_New && acAllocType <= VQPAT_InBlock,
              "acAllocType >= VQPAT_New && acAllocType <= VQPAT_InBlock", "_init", cFile);
    VQ_ASSERT(acSizeType == VQPST_Individual || acSizeType == VQPST_Array,
              "acSizeType == VQPST_Individual || acSizeType == VQPST_Array", "_init", cFile);
    mPointer = apPointer;
    mCountAndTypes = reinterpret_cast<std::uintptr_t>(apCount) | (std::uintptr_t(acAllocType) - 1) |
                     (acSizeType == VQPST_Array ? cArrayBit : 0);
  }

  VQCReferenceCount* _count() const { return reinterpret_cast<VQCReferenceCount*>(mCountAndTypes & ~cTypeBits); }
  VQEPointerSizeType _sizeType() const {
    if (mCountAndTypes == 0) return VQEPointerSizeType(0);
    return (mCountAndTypes & cArrayBit) ? VQPST_Array : VQPST_Individual;
  }
  VQEPointerAllocType _allocType() const {
    if (mCountAndTypes == 0) return VQEPointerAllocType(0);
    return VQEPointerAllocType((mCountAndTypes & cAllocBits) + 1);
  }

  void __checkHeld(char const* acpMethod) const {
    VQ_ASSERT(0 != mPointer, "0 != mPointer", acpMethod, cFile);
    VQ_ASSERT(0 != mCountAndTypes, "0 != mReferenceCount", acpMethod, cFile);
  }

  // The block of make: the count at its start, the object after it.
  static constexpr std::size_t sObjectOffset =
      (sizeof(VQCReferenceCount) + alignof(T) - 1) / alignof(T) * alignof(T);
  static constexpr std::size_t sBlockSize = sObjectOffset + sizeof(T);

  // Whether a U* may be turned into a T* by static_cast (T derives from U,
  // not through a virtual base).
  template <class U, class = void>
  struct SStaticDowncast : std::false_type {};
  template <class U>
  struct SStaticDowncast<U, std::void_t<decltype(static_cast<T*>(std::declval<U*>()))> > : std::true_type {};

  // An upcast is implicit. A downcast of an object that is exactly a T (the
  // usual case: a queue element taken out as the buffer it was put in as)
  // needs no search of the class hierarchy, which dynamic_cast would make;
  // anything else is left to dynamic_cast.
  template <class U>
  static T* __convert(U* apSource) {
    if constexpr (std::is_base_of<T, U>::value || std::is_same<T, U>::value) {
      return apSource;
    } else if constexpr (SStaticDowncast<U>::value) {
      if (typeid(*apSource) == typeid(T)) return static_cast<T*>(apSource);
      return dynamic_cast<T*>(apSource);
    } else {
      return dynamic_cast<T*>(apSource);
    }
  }

  // Destroys the count object, then the held object.
  void _releaseMemory() {
    VQCReferenceCount* const lpReferenceCount = _count();
    VQEPointerSizeType const lSizeType = _sizeType();
    VQEPointerAllocType const lAllocType = _allocType();
    mCountAndTypes = 0;
    if (lAllocType == VQPAT_InBlock) {
      VQCBlockReferenceCount* lpCount = static_cast<VQCBlockReferenceCount*>(lpReferenceCount);
      mPointer = 0;
      lpCount->release();
      return;
    }
    if (lAllocType == VQPAT_WithCount) {
      // The count starts the block that holds both; the object's (virtual)
      // destructor runs before the block is given back.
      void* lpBlock = lpReferenceCount;
      lpReferenceCount->~VQCReferenceCount();
      mPointer->~T();
      mPointer = 0;
      ::operator delete(lpBlock);
      return;
    }
    if (lpReferenceCount != 0) delete lpReferenceCount;
    if (lAllocType == VQPAT_New) {
      if (lSizeType == VQPST_Individual) {
        if (mPointer != 0) {
          delete mPointer;
          mPointer = 0;
        }
      } else if (lSizeType == VQPST_Array) {
        if (mPointer != 0) {
          delete[] mPointer;
          mPointer = 0;
        }
      } else {
        VQAssertionFailed(__LINE__, "_releaseMemory", cFile, "false");
      }
    } else if (lAllocType == VQPAT_Malloc) {
      if (mPointer != 0) {
        free(const_cast<typename std::remove_const<T>::type*>(mPointer));
        mPointer = 0;
      }
    } else {
      VQAssertionFailed(__LINE__, "_releaseMemory", cFile, "false");
    }
  }

  T* mPointer;
  // The count's address | (allocation kind - 1) | (array ? cArrayBit : 0);
  // 0 in an empty pointer.
  std::uintptr_t mCountAndTypes;
};

#endif
