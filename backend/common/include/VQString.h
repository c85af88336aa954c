// VQCString: the system's string class. Copies share one text until one of
// them changes: a change to a shared text is made on a private copy first, so
// a text once shared is never written (copy on write). Keys of the topology's
// maps are copies of the objects' identity texts, and so cost no text of their
// own. Positions and sizes are 32-bit with VQCString::npos for no position;
// equality is exact through ClibStrcmp and order is the standard string
// comparison.
#ifndef VQ_COMMON_VQSTRING_H
#define VQ_COMMON_VQSTRING_H

#include <new>
#include <string>

#include "Pointer.h"
#include "StringCompare.h"

class VQCString {
  static constexpr char const* cFile = "backend/common/include/VQString";

 public:
  static constexpr unsigned int npos = 0xFFFFFFFFu;

  // The text and its count in one allocation.
  VQCString(char const* acpString = "") : mString(VQCPointer<std::string>::make(acpString)) {}

  VQCString(VQCString const& acrCopy) : mString() {
    VQ_ASSERT(acrCopy.mString != 0, "acrCopy.mString != 0", "VQCString", cFile);
    mString = acrCopy.mString;
  }

  ~VQCString() {}

  VQCString& operator=(VQCString const& acrCopy) {
    if (&acrCopy == this) return *this;
    mString = acrCopy.mString;
    return *this;
  }

  bool operator==(VQCString const& acrString) const {
    __check("operator==");
    VQ_ASSERT(acrString.mString != 0, "acrString.mString != 0", "operator==", cFile);
    return ClibStrcmp(mString->c_str(), acrString.get()) == 0;
  }

  bool operator==(char const* acpString) const {
    __check("operator==");
    VQ_ASSERT(0 != acpString, "0 != acpString", "operator==", cFile);
    return ClibStrcmp(mString->c_str(), acpString) == 0;
  }

  bool operator<(VQCString const& acrString) const {
    __check("operator<");
    return mString->compare(*acrString.mString) < 0;
  }

  bool operator!=(VQCString const& acrString) const {
    __check("operator!=");
    return ClibStrcmp(mString->c_str(), acrString.get()) != 0;
  }

  VQCString operator+(char const* acpString) const {
    __check("operator+");
    std::string lTemp(*mString);
    lTemp += acpString;
    return VQCString(lTemp.c_str());
  }

  VQCString& operator+=(VQCString const& acrString) {
    __check("operator+=");
    VQ_ASSERT(acrString.mString != 0, "acrString.mString != 0", "operator+=", cFile);
    // Appending an object to itself: the source is kept alive and its size
    // taken first, so the text doubles.
    VQCPointer<std::string> const lSource(acrString.mString);
    __own();
    mString->append(*lSource, 0, lSource->size());
    return *this;
  }

  VQCString& operator+=(char const* acpString) {
    __check("operator+=");
    VQ_ASSERT(acpString != 0, "acpString != 0", "operator+=", cFile);
    std::string lCopy(acpString);
    __own();
    *mString += lCopy;
    return *this;
  }

  char const* get() const {
    __check("get");
    return mString->c_str();
  }
  char const* get() {
    __check("get");
    return mString->c_str();
  }

  // Sets arResult to at most acCount characters from acPos; arResult may be
  // this very object. A position beyond the text is VQCInvalidEx (6).
  void substr(VQCString& arResult, unsigned int acPos, unsigned int acCount) const {
    __check("substr");
    if (acPos > mString->size()) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
    VQCPointer<std::string> lNew(
        new (std::nothrow) std::string(*mString, static_cast<std::string::size_type>(acPos),
                                       acCount == npos ? std::string::npos : static_cast<std::string::size_type>(acCount)),
        VQPST_Individual, VQPAT_New);
    arResult.mString = lNew;
  }

  unsigned int find(char const* acpString, unsigned int acPos = 0) const {
    __check("find");
    return __cut(mString->find(acpString, acPos));
  }

  unsigned int find_first_of(char acChar, unsigned int acPos = 0) const {
    __check("find_first_of");
    return __cut(mString->find_first_of(acChar, acPos));
  }

  unsigned int find_first_not_of(char const* acpString, unsigned int acPos = 0) const {
    __check("find_first_not_of");
    return __cut(mString->find_first_not_of(acpString, acPos));
  }

  unsigned int find_last_not_of(char const* acpString) const {
    __check("find_last_not_of");
    return __cut(mString->find_last_not_of(acpString));
  }

  bool isEmpty() const {
    __check("isEmpty");
    return mString->empty();
  }

  unsigned int size() const {
    __check("size");
    return static_cast<unsigned int>(mString->size());
  }

 private:
  void __check(char const* acpMethod) const { VQ_ASSERT(mString != 0, "mString != 0", acpMethod, cFile); }

  // Before a change: a text shared with another copy is copied first.
  void __own() {
    if (mString.useCount() > 1) {
      VQCPointer<std::string> lOwn = VQCPointer<std::string>::make(*mString);
      mString = lOwn;
    }
  }

  static unsigned int __cut(std::string::size_type acPos) {
    return acPos == std::string::npos ? npos : static_cast<unsigned int>(acPos);
  }

  VQCPointer<std::string> mString;
};

#endif
