// VQCNumericIdCreator: the source of numeric ids behind the system's numeric
// id manager. A concrete creator decides the sequence; the manager serialises
// the calls.
#ifndef VQ_COMMON_NUMERICIDCREATOR_H
#define VQ_COMMON_NUMERICIDCREATOR_H

#include "Log.h"

class VQCNumericIdCreator {
  static constexpr char const* cFile = "backend/common/include/NumericIdCreator";

 public:
  VQCNumericIdCreator() {
    VQ_TRACE("VQCNumericIdCreator", cFile, "Entered");
    VQ_TRACE("VQCNumericIdCreator", cFile, "Left");
  }
  virtual ~VQCNumericIdCreator() {
    VQ_TRACE("~VQCNumericIdCreator", cFile, "Entered");
    VQ_TRACE("~VQCNumericIdCreator", cFile, "Left");
  }

  // The next id of the sequence.
  virtual unsigned int generateId() = 0;
};

#endif
