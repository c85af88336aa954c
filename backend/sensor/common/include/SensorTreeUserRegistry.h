// VQCSensorTreeUserRegistry: the tree users in registration order. Filled once
// during start-up and only read afterwards, so it needs no lock; users are
// never removed. The three walks over it (initial tree, each refresh, each
// commit) are members here so that every caller tells the users alike.
#ifndef VQ_SENSOR_SENSORTREEUSERREGISTRY_H
#define VQ_SENSOR_SENSORTREEUSERREGISTRY_H

#include "Pointer.h"
#include "SensorIoTreeUser.h"
#include "VQList.h"

class VQCSensorTreeUserRegistry {
 public:
  typedef VQCList<VQCPointer<VQCSensorIoTreeUser> > UserList;

  VQCSensorTreeUserRegistry() {}
  virtual ~VQCSensorTreeUserRegistry() {}

  // Appends the user; an allocation failure is VQCNoMemoryEx (2).
  void add(VQCPointer<VQCSensorIoTreeUser> const& acrUser) { mUsers.push_back(acrUser); }
  UserList::iterator begin() { return mUsers.begin(); }
  UserList::iterator end() { return mUsers.end(); }
  unsigned int size() const { return mUsers.size(); }

  // handleInitial of every user, in order; an exception passes to the caller.
  void handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree);
  // handleDelta of every user, in order, also for an empty delta.
  void handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta);
  // When the tree's tryLock succeeds: commitDelta of every user, in order,
  // then the tree is unlocked (also when a user throws). Returns false, and
  // tells nobody, while a refresh holds the tree.
  bool commitDelta(VQCSensorIoTree& arTree);

 private:
  UserList mUsers;
};

#endif
