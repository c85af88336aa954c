// The device hash: the u64 key under which a /proc/diskstats line, an I/O
// path and a multipath LUN meet. Each character of the name from a start
// index on is shifted in from the right as a sign-extended byte, so only the
// last eight characters count; a name that does not reach the start index
// hashes to 0.
#ifndef VQ_SENSOR_DEVICEHASH_H
#define VQ_SENSOR_DEVICEHASH_H

#include <cstddef>
#include <cstdint>

#include "Pointer.h"
#include "VQString.h"

class VQCSensorIoPath;
class VQCSensorIoNode;

// Start indexes: a diskstats name without and with multipath pseudo devices,
// an I/O path's device name ("/dev/" and one more character are dropped, so
// "/dev/sda" and the diskstats "sda" agree) and a pseudo device name.
constexpr size_t gcDiskstatsNameHashStart = 1;
constexpr size_t gcDiskstatsPseudoNameHashStart = 8;
constexpr size_t gcDevNameHashStart = 6;
constexpr size_t gcPseudoDevNameHashStart = 8;

// The hash of the aLength characters at acpName, from aStart on. The length
// is compared with the start index before any character is read, so a short
// name is never read past its end.
inline uint64_t VQHashDeviceName(char const* acpName, size_t aLength, size_t aStart) {
  if (aLength <= aStart) return 0;
  // Earlier characters are shifted out of the 64 bits anyway.
  size_t lFirst = aLength - aStart > 8 ? aLength - 8 : aStart;
  uint64_t lHash = 0;
  for (size_t i = lFirst; i < aLength; ++i) {
    lHash = (lHash << 8) | static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(acpName[i])));
  }
  return lHash;
}

// The hash of an I/O path's operating-system device name. Never throws.
uint64_t _DevNameToHash_(VQCString const& acrDeviceName);

// The hash of a LUN's multipath pseudo device name; an empty name is a LUN
// without a pseudo device: VQCNotFoundEx "The LUN is not managed by PowerPath" (8).
uint64_t _PseudoDevNameToHash_(VQCString const& acrPseudoName);

// The hash of an I/O path's device name (as the tree holds it, before a
// delta is applied). An unnamed path has no device to sample: it is refused
// before any hashing with VQCNotFoundEx "The I/O path has no device name"
// (8), which callers treat as "nothing to sample", as for a LUN without a
// pseudo device.
uint64_t _IoPathToHash_(VQCPointer<VQCSensorIoPath> const& acrPath);

// The hash of a LUN's pseudo device name; VQCNotFoundEx (8) when the LUN has
// none (or the node is not a SCSI LUN).
uint64_t _LunToHash_(VQCPointer<VQCSensorIoNode> const& acrLun);

// The same without an exception: false, and arHash untouched, for a path
// without a device name or a LUN without a pseudo device.
bool VQFindIoPathHash(VQCPointer<VQCSensorIoPath> const& acrPath, uint64_t& arHash);
bool VQFindLunHash(VQCPointer<VQCSensorIoNode> const& acrLun, uint64_t& arHash);

#endif
