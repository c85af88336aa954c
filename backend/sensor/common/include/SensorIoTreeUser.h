// VQCSensorIoTreeUser: a component that keeps its own state per target, LUN or
// path and so must learn the topology once (handleInitial, at start-up) and
// then every change of it (handleDelta, on the refresher's thread under the
// refresh lock, before the delta is applied to the tree, also for an empty
// delta). commitDelta comes after each collection under a successful
// tryLock: drop what was kept only for objects that are gone.
#ifndef VQ_SENSOR_SENSORIOTREEUSER_H
#define VQ_SENSOR_SENSORIOTREEUSER_H

#include "Pointer.h"

class VQCSensorIoTree;
class VQCSensorIoTreeDelta;

class VQCSensorIoTreeUser {
 public:
  VQCSensorIoTreeUser() {}
  virtual ~VQCSensorIoTreeUser() {}
  virtual void handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) = 0;
  virtual void handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) = 0;
  virtual void commitDelta() = 0;
};

#endif
