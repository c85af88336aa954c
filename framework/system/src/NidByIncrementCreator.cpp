#include "NidByIncrementCreator.h"

namespace {
constexpr char const* cFile = "backend/common/include/NidByIncrementCreator";
}

VQCNidByIncrementCreator::~VQCNidByIncrementCreator() {
  VQ_TRACE("~VQCNidByIncrementCreator", cFile, "Entered");
  VQ_TRACE("~VQCNidByIncrementCreator", cFile, "Left");
}

unsigned int VQCNidByIncrementCreator::generateId() {
  unsigned int lId = mNextId;
  // Past the last id of the range the sequence starts again at the first.
  if (mNextId >= mLastId || mNextId < mFirstId) {
    mNextId = mFirstId;
  } else {
    ++mNextId;
  }
  if (lId < mFirstId || lId > mLastId) lId = mFirstId;
  return lId;
}
