// The Linux tree builder: PowerPath as the multipath handler, and device ids
// from OS device names.
#include "SensorLinuxIoTreeBuilder.h"

#include "Log.h"
#include "SensorLinuxPowerPathHandler.h"

namespace {

// Supplies the Linux-specific parts of a tree build: the multipath handler given to the Unix base
// class at construction, and the step that turns an OS device name into a device id. The build
// sequence itself stays in the base class.
char const* const cFile = "backend/sensor/SensorLinuxIoTreeBuilder";

// A handler supplied in the parts wins; a PowerPath handler is created only when there is none.
VQCPointer<VQCSensorMultipathHandler> sHandler(VQSSensorDiscoveryParts const& acrParts) {
  if (acrParts.mMultipathHandler != 0) return acrParts.mMultipathHandler;
  return VQCPointer<VQCSensorMultipathHandler>(new (std::nothrow) VQCSensorLinuxPowerPathHandler, VQPST_Individual,
                                               VQPAT_New);
}

}  // namespace

VQCSensorLinuxIoTreeBuilder::VQCSensorLinuxIoTreeBuilder(VQCSensorTopologyHost* apSystem,
                                                         VQCPointer<VQCSensorDataController> const& acrController,
                                                         VQCPointer<VQCSensorIoTree> const& acrTree,
                                                         VQCPointer<VQCSensorIoTreeDelta> const& acrDelta,
                                                         VQSSensorDiscoveryParts const& acrParts)
    : VQCSensorUnixIoTreeBuilder(apSystem, acrController, acrTree, acrDelta, acrParts, sHandler(acrParts)) {}

// Keeps the text before the first ";", so "/dev/sdb;x" gives "/dev/sdb", while a name without one
// is taken whole.
void VQCSensorLinuxIoTreeBuilder::__processDeviceId(char const* acpOsDeviceName, VQCString& arDeviceId) {
  VQ_TRACE("__processDeviceId", cFile, "Entered");
  VQCString lName(acpOsDeviceName);
  unsigned int const lEnd = lName.find_first_of(';');
  if (lEnd < lName.size()) {
    lName.substr(arDeviceId, 0, lEnd);
  } else {
    arDeviceId = lName;
  }
  // The check runs on the shortened id, so "/sg" after the ";" does not reject a device.
  if (arDeviceId.find("/sg") < arDeviceId.size())
    throw VQCNotSupportedEx("The /sg? device is not supported", VQEC_NotSupported);
  VQ_TRACE("__processDeviceId", cFile, "Left");
}
