// Thread 7 of quv-sn: rediscovers the I/O topology once per period (1200
// seconds in the sensor), tells the tree users what changed and has the data
// manager apply the changes to the tree.
#ifndef VQ_SENSOR_SENSORTREEREFRESHER_H
#define VQ_SENSOR_SENSORTREEREFRESHER_H

#include "ConditionTimedWaitThreadComponent.h"
#include "Mutex.h"
#include "Pointer.h"

class VQCSensorDataManager;
class VQCSensorTreeUserRegistry;

void* TreeRefresherThread(void* lpArgs);

class VQCSensorTreeRefresher : public VQCConditionTimedWaitThreadComponent {
 public:
  static constexpr char const* cName = "TreeRefresherThread";

  VQCSensorTreeRefresher(VQCSystemInterface* apSystem, unsigned int aWaitTime);
  ~VQCSensorTreeRefresher() override;

  bool isEnabled();
  // Enables refreshes and ends the current wait, so that a refresh follows
  // at once.
  void enable();
  // The thread keeps waking each period and refreshes nothing.
  void disable();

  // One refresh: gather, build under the tree's refresh lock, tell the tree
  // users, apply a delta that is not empty, release what was gathered. The
  // tree is unlocked on every way out; an exception goes to the caller.
  static void refresh(VQCSensorDataManager& arManager, VQCSensorTreeUserRegistry& arUsers);

 private:
  bool mEnabled;
  VQCPointer<VQCMutex> mEnabledMutex;
};

#endif
