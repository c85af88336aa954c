// The device-name hashes of I/O paths and multipath LUNs; the diskstats
// parser hashes its names in place with VQHashDeviceName.
#include "SensorDeviceHash.h"

#include <cstring>

#include "Exceptions.h"
#include "Log.h"
#include "SensorLogicalIoPath.h"
#include "SensorScsiLun.h"

namespace {
// Turns I/O paths and LUNs into the 64-bit hashes of their device names. The underscore functions
// throw VQCNotFoundEx when there is no name to hash, and the two VQFind functions turn that
// exception into false for callers that expect such misses.
constexpr char const* cFile = "backend/sensor/latency/SensorDeviceHash";
}

uint64_t _DevNameToHash_(VQCString const& acrDeviceName) {
  char const* lpName = acrDeviceName.get();
  return VQHashDeviceName(lpName, strlen(lpName), gcDevNameHashStart);
}

// Starts from another value than _DevNameToHash_, so pseudo names are hashed apart from native
// ones.
uint64_t _PseudoDevNameToHash_(VQCString const& acrPseudoName) {
  char const* lpName = acrPseudoName.get();
  size_t lLength = strlen(lpName);
  // An empty name would still give a hash, one shared by all unnamed LUNs, so it is refused.
  if (lLength == 0) {
    VQ_TRACE("_PseudoDevNameToHash_", cFile, "Left");
    throw VQCNotFoundEx("The LUN is not managed by PowerPath", VQEC_NotFound);
  }
  return VQHashDeviceName(lpName, lLength, gcPseudoDevNameHashStart);
}

uint64_t _IoPathToHash_(VQCPointer<VQCSensorIoPath> const& acrPath) {
  VQCSensorLogicalIoPath const* lpPath = dynamic_cast<VQCSensorLogicalIoPath const*>(acrPath.get());
  // getDeviceName asserts on an unnamed path: test first.
  if (lpPath == 0 || lpPath->isUnnamed()) throw VQCNotFoundEx("The I/O path has no device name", VQEC_NotFound);
  return _DevNameToHash_(lpPath->getDeviceName());
}

uint64_t _LunToHash_(VQCPointer<VQCSensorIoNode> const& acrLun) {
  VQCSensorScsiLun const* lpLun = dynamic_cast<VQCSensorScsiLun const*>(acrLun.get());
  if (lpLun == 0) throw VQCNotFoundEx("The LUN is not managed by PowerPath", VQEC_NotFound);
  return _PseudoDevNameToHash_(lpLun->getPseudoDevName());
}

// On false arHash keeps its old value, since the assignment comes after the throw. Exceptions of
// other types pass through to the caller.
bool VQFindIoPathHash(VQCPointer<VQCSensorIoPath> const& acrPath, uint64_t& arHash) {
  try {
    arHash = _IoPathToHash_(acrPath);
  } catch (VQCNotFoundEx const&) {
    return false;
  }
  return true;
}

bool VQFindLunHash(VQCPointer<VQCSensorIoNode> const& acrLun, uint64_t& arHash) {
  try {
    arHash = _LunToHash_(acrLun);
  } catch (VQCNotFoundEx const&) {
    return false;
  }
  return true;
}
