// I/O paths and logical paths: the path's descriptor, its latency dataset and
// its link to the LUN.
#include "SensorIoPath.h"

#include <new>

#include "Log.h"
#include "SensorCapturedDataStream.h"
#include "SensorLatencyDataset.h"
#include "SensorLogicalIoPath.h"

namespace {
// Ties the descriptors of adapter, initiator, target and LUN into one path and gives it a latency
// dataset of its own, apart from the one its LUN keeps. The path takes its text from the path
// descriptor, and that text is the key under which a LUN files it. The link to the LUN starts
// empty and is set afterwards through setScsiLun().
char const* const cFile = "backend/sensor/SensorIoPath";
}

VQCSensorIoPath::VQCSensorIoPath(VQCPointer<VQCSensorDataController> const& acrController,
                                 VQCPointer<VQCSensorIoNodeDescriptor> const& acrAdapter,
                                 VQCPointer<VQCSensorIoNodeDescriptor> const& acrInitiator,
                                 VQCPointer<VQCSensorIoNodeDescriptor> const& acrTarget,
                                 VQCPointer<VQCSensorIoNodeDescriptor> const& acrScsiLun,
                                 std::uint32_t aScsiBusNumber, std::uint32_t aScsiTargetNumber,
                                 std::uint32_t aLunNumber)
    : VQCSensorIoDataContext(acrController, VQCSST_IoPath),
      mPathDesc(new (std::nothrow) VQCSensorIoPathDescriptor(acrAdapter, acrInitiator, acrTarget, acrScsiLun,
                                                             aScsiBusNumber, aScsiTargetNumber, aLunNumber),
                VQPST_Individual, VQPAT_New),
      mScsiLun(0) {
  // Needed in both constructors, or a path made that way would have nothing under VQSFT_Latency.
  __addDataset();
}

VQCSensorIoPath::VQCSensorIoPath(VQCPointer<VQCSensorDataController> const& acrController,
                                 VQCPointer<VQCSensorIoPathDescriptor> const& acrDescriptor)
    : VQCSensorIoDataContext(acrController, VQCSST_IoPath), mPathDesc(acrDescriptor), mScsiLun(0) {
  __addDataset();
}

void VQCSensorIoPath::__addDataset() {
  addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(new (std::nothrow) VQCSensorLatencyDataset,
                                                         VQPST_Individual, VQPAT_New));
}

VQCString const& VQCSensorIoPath::getStringForm() const {
  // Guards against a null descriptor, which a failed nothrow allocation or a null constructor
  // argument would leave.
  VQ_ASSERT(this->mPathDesc != 0, "this->mPathDesc != __null", "getStringForm", cFile);
  return mPathDesc->getStringForm();
}

void VQCSensorIoPath::setScsiLun(VQCSensorScsiLun* apScsiLun) {
  // Null is not an accepted argument, so this call makes or changes the link but is no way to
  // clear it.
  VQ_ASSERT(0 != apScsiLun, "__null != apScsiLun", "setScsiLun", cFile);
  mScsiLun = apScsiLun;
}

VQCString const& VQCSensorLogicalIoPath::getDeviceName() const {
  // Callers have to ask isUnnamed() first; asking an unnamed logical path for its name breaks the
  // precondition.
  VQ_ASSERT(false == this->isUnnamed(), "false == this->isUnnamed()", "getDeviceName", cFile);
  return mDeviceName;
}
