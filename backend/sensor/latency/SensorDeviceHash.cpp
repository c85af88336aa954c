// The device-name hashes of I/O paths and multipath LUNs; the diskstats
// parser hashes its names in place with VQHashDeviceName.
#include "SensorDeviceHash.h"

#include <cstring>

#include "Exceptions.h"
#include "Log.h"

namespace {
constexpr char const* cFile = "backend/sensor/latency/SensorDeviceHash";
}

uint64_t _DevNameToHash_(VQCString const& acrDeviceName) {
  char const* lpName = acrDeviceName.get();
  return VQHashDeviceName(lpName, strlen(lpName), gcDevNameHashStart);
}

uint64_t _PseudoDevNameToHash_(VQCString const& acrPseudoName) {
  char const* lpName = acrPseudoName.get();
  size_t lLength = strlen(lpName);
  if (lLength == 0) {
    VQ_TRACE("_PseudoDevNameToHash_", cFile, "Left");
    throw VQCNotFoundEx("The LUN is not managed by PowerPath", VQEC_NotFound);
  }
  return VQHashDeviceName(lpName, lLength, gcPseudoDevNameHashStart);
}
