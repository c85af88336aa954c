// VQCSensorMultipathHandler: which multipath pseudo device stands for a SCSI
// LUN. A map from the LUN's unique identifier (lower case) to the pseudo
// device name, reloaded by sense() at the start of every tree build.
#ifndef QUV_SENSOR_SENSORMULTIPATHHANDLER_H
#define QUV_SENSOR_SENSORMULTIPATHHANDLER_H

#include "VQMap.h"
#include "VQString.h"

class VQCSensorSystem;

class VQCSensorMultipathHandler {
 public:
  VQCSensorMultipathHandler() : mActive(false) {}
  virtual ~VQCSensorMultipathHandler() {}

  // Detects the multipath driver and reloads the map.
  virtual void sense(VQCSensorSystem* apSystem) = 0;
  // True when the last sense loaded a pseudo-device listing.
  virtual bool isActive() const { return mActive; }
  // The pseudo device stored for the identifier (exact comparison);
  // VQCNotFoundEx "Element not found" (8) when there is none.
  virtual VQCString& getPseudoDevice(VQCString const& aUlid);

 protected:
  bool mActive;
  VQCMap<VQCString, VQCString> mPseudoDevices;
};

#endif
