// VQCNumericIdManager: the system's source of numeric ids. The ids come from
// the installed creator; ids given back are handed out again before new ones.
// Every operation is serialised by the manager's mutex.
#ifndef VQ_SYSTEM_NUMERICIDMANAGER_H
#define VQ_SYSTEM_NUMERICIDMANAGER_H

#include "Mutex.h"
#include "NumericIdCreator.h"
#include "Pointer.h"
#include "VQList.h"

class VQCNumericIdManager {
 public:
  VQCNumericIdManager();
  virtual ~VQCNumericIdManager();

  void setCreator(VQCPointer<VQCNumericIdCreator> const& acrCreator) { mCreator = acrCreator; }

  // The next id: a returned one if there is one, else the creator's next.
  // VQCNotFoundEx when no creator is installed.
  virtual unsigned int generate();
  // Gives an id back for reuse.
  virtual void giveBack(unsigned int acId);

 private:
  VQCPointer<VQCNumericIdCreator> mCreator;
  VQCList<unsigned int> mReturned;
  VQCMutex mMutex;
};

#endif
