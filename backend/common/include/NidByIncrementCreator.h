// VQCNidByIncrementCreator: numeric ids counted up from the first to the last
// id of a range, starting again at the first after the last.
#ifndef VQ_COMMON_NIDBYINCREMENTCREATOR_H
#define VQ_COMMON_NIDBYINCREMENTCREATOR_H

#include "Log.h"
#include "NumericIdCreator.h"

class VQCNidByIncrementCreator : public VQCNumericIdCreator {
  static constexpr char const* cFile = "backend/common/include/NidByIncrementCreator";

 public:
  VQCNidByIncrementCreator(unsigned int acFirstId, unsigned int acLastId)
      : VQCNumericIdCreator(), mFirstId(acFirstId), mLastId(acLastId), mNextId(acFirstId) {
    VQ_TRACE("VQCNidByIncrementCreator", cFile, "Entered");
    VQ_TRACE("VQCNidByIncrementCreator", cFile, "Left");
  }
  ~VQCNidByIncrementCreator() override;

  unsigned int generateId() override;

  unsigned int getFirstId() const { return mFirstId; }
  unsigned int getLastId() const { return mLastId; }
  unsigned int getNextId() const { return mNextId; }

 private:
  unsigned int mFirstId;
  unsigned int mLastId;
  unsigned int mNextId;
};

#endif
