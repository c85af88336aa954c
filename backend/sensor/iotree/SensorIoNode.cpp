// I/O nodes: the node base, adapters, initiators, targets and LUNs with the
// datasets they keep and the descriptors they encode.
#include "SensorIoNode.h"

#include <new>

#include "Log.h"
#include "SensorCapturedDataStream.h"
#include "SensorFcAdapter.h"
#include "SensorFcInitiator.h"
#include "SensorFcTarget.h"
#include "SensorIoPath.h"
#include "SensorLatencyDataset.h"
#include "SensorScopeDataset.h"
#include "SensorScsiLun.h"

namespace {
// Models the ends of an I/O path as nodes that each wrap a descriptor. The constructors build the
// descriptor from raw values or, for initiators and LUNs, also take a ready one; the getters then
// view it as the type they need. Initiators carry a scope dataset and LUNs a latency dataset,
// while adapters and targets add none here. An initiator encodes its adapter ahead of itself, so
// it needs that link first. A LUN also keeps its paths, keyed by their text.
char const* const cNodeFile = "backend/sensor/SensorIoNode";
char const* const cLunFile = "backend/sensor/SensorScsiLun";

// Builds a descriptor of type T and hands it out under the base type that the node constructor
// takes. The arguments are passed by value, so a VQCString is copied on the way while the name
// arrays travel as plain pointers. If memory runs out, the nothrow new yields null instead of
// throwing.
template <class T, class... A>
VQCPointer<VQCSensorIoNodeDescriptor> sDescriptor(A... aArgs) {
  return VQCPointer<VQCSensorIoNodeDescriptor>(new (std::nothrow) T(aArgs...), VQPST_Individual, VQPAT_New);
}

// Gives typed access to a descriptor held under its base type. The dynamic_cast returns null for a
// null or unrelated descriptor, which the assertion catches. A T that is itself a base also works,
// which is how the name getters of adapter, initiator and target share one view.
template <class T>
T& sViewDescriptor(VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor) {
  T* lpDescriptor = dynamic_cast<T*>(acrDescriptor.get());
  VQ_ASSERT(0 != lpDescriptor, "0 != lpDescriptor", "getDescriptor", cNodeFile);
  return *lpDescriptor;
}
}  // namespace

// ---------------------------------------------------------------- node

std::uint32_t VQCSensorIoNode::getNodeType() const {
  // The descriptor may be null after a failed allocation or a null argument to a constructor, so
  // it is checked before use.
  VQ_ASSERT(this->mDescriptor != 0, "this->mDescriptor != __null", "getNodeType", cNodeFile);
  return mDescriptor->getNodeType();
}

VQCString const& VQCSensorIoNode::getStringForm() const {
  VQ_ASSERT(this->mDescriptor != 0, "this->mDescriptor != __null", "getStringForm", cNodeFile);
  return mDescriptor->getStringForm();
}

// ---------------------------------------------------------------- adapter

VQCSensorFcAdapter::VQCSensorFcAdapter(VQCPointer<VQCSensorDataController> const& acrController,
                                       unsigned char const* acpNodeName, unsigned char const* acpPortName,
                                       std::uint32_t aBoardId)
    : VQCSensorIoNode(acrController, VQCSST_None,
                      sDescriptor<VQCSensorFcAdapterDescriptor>(acpNodeName, acpPortName, aBoardId)) {}

std::uint32_t VQCSensorFcAdapter::getBoardId() const {
  return sViewDescriptor<VQCSensorFcAdapterDescriptor>(mDescriptor).getBoardId();
}
VQCPointer<VQCSensorWorldWideName> const& VQCSensorFcAdapter::getPortName() const {
  // The port and node names belong to the common FC descriptor, so this view is enough; only the
  // board id needs the adapter's own type.
  return sViewDescriptor<VQCSensorFcNodeDescriptor>(mDescriptor).getPortName();
}
VQCPointer<VQCSensorWorldWideName> const& VQCSensorFcAdapter::getNodeName() const {
  return sViewDescriptor<VQCSensorFcNodeDescriptor>(mDescriptor).getNodeName();
}

// ---------------------------------------------------------------- initiator

VQCSensorFcInitiator::VQCSensorFcInitiator(VQCPointer<VQCSensorDataController> const& acrController,
                                           unsigned char const* acpNodeName, unsigned char const* acpPortName,
                                           std::uint8_t aFlag1, std::uint8_t aFlag2)
    : VQCSensorIoNode(acrController, VQCSST_FcInitiator,
                      sDescriptor<VQCSensorFcInitiatorDescriptor>(acpNodeName, acpPortName)),
      mFlag1(aFlag1),
      mFlag2(aFlag2) {
  // Both constructors have to make this call, otherwise an initiator would have no dataset under
  // VQSFT_Scope.
  __addDataset();
}

// Takes a descriptor that already exists instead of building one. Its type is not checked here; a
// wrong one shows up at the first name getter.
VQCSensorFcInitiator::VQCSensorFcInitiator(VQCPointer<VQCSensorDataController> const& acrController,
                                           VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor,
                                           std::uint8_t aFlag1, std::uint8_t aFlag2)
    : VQCSensorIoNode(acrController, VQCSST_FcInitiator, acrDescriptor), mFlag1(aFlag1), mFlag2(aFlag2) {
  __addDataset();
}

void VQCSensorFcInitiator::__addDataset() {
  addDataset(VQSFT_Scope, VQCPointer<VQCSensorDataset>(new (std::nothrow) VQCSensorScopeDataset, VQPST_Individual,
                                                       VQPAT_New));
}

// Size, element count and encode() have to cover the same two descriptors. If the adapter takes 24
// bytes and the initiator 20, this returns 44, and encode() has to write just those. mAdapter must
// be set beforehand, as neither constructor here receives an adapter.
std::uint32_t VQCSensorFcInitiator::encodeSize(VQCSensorCapturedDataStream& arStream) {
  return mAdapter->getDescriptor()->encodeSize(arStream) + mDescriptor->encodeSize(arStream);
}

void VQCSensorFcInitiator::encode(VQCSensorCapturedDataStream& arStream) {
  // The adapter's descriptor goes first and the initiator's second; a reader of the stream depends
  // on this order.
  mAdapter->getDescriptor()->encode(arStream);
  mDescriptor->encode(arStream);
}

std::uint32_t VQCSensorFcInitiator::numEncodedElements(VQCSensorCapturedDataStream& arStream) {
  return mAdapter->getDescriptor()->numEncodedElements(arStream) + mDescriptor->numEncodedElements(arStream);
}

VQCPointer<VQCSensorWorldWideName> const& VQCSensorFcInitiator::getPortName() const {
  return sViewDescriptor<VQCSensorFcNodeDescriptor>(mDescriptor).getPortName();
}
VQCPointer<VQCSensorWorldWideName> const& VQCSensorFcInitiator::getNodeName() const {
  return sViewDescriptor<VQCSensorFcNodeDescriptor>(mDescriptor).getNodeName();
}

// ---------------------------------------------------------------- target

VQCSensorFcTarget::VQCSensorFcTarget(VQCPointer<VQCSensorDataController> const& acrController,
                                     unsigned char const* acpNodeName, unsigned char const* acpPortName,
                                     std::uint32_t aScsiBusNumber, std::uint32_t aScsiTargetNumber,
                                     std::uint32_t aFcAddress)
    : VQCSensorIoNode(acrController, VQCSST_None,
                      sDescriptor<VQCSensorFcTargetDescriptor>(acpNodeName, acpPortName, aScsiBusNumber,
                                                               aScsiTargetNumber, aFcAddress)) {}

VQCPointer<VQCSensorWorldWideName> const& VQCSensorFcTarget::getNodeName() const {
  return sViewDescriptor<VQCSensorFcNodeDescriptor>(mDescriptor).getNodeName();
}
VQCPointer<VQCSensorWorldWideName> const& VQCSensorFcTarget::getPortName() const {
  return sViewDescriptor<VQCSensorFcNodeDescriptor>(mDescriptor).getPortName();
}
std::uint32_t VQCSensorFcTarget::getFcAddress() const {
  // The address exists only in the target's own descriptor, so the common FC view used for the
  // names would not do.
  return sViewDescriptor<VQCSensorFcTargetDescriptor>(mDescriptor).getFcAddress();
}

// ---------------------------------------------------------------- LUN

VQCSensorScsiLun::VQCSensorScsiLun(VQCPointer<VQCSensorDataController> const& acrController, std::uint64_t aFcpLun,
                                   VQCString const& acrLunId)
    : VQCSensorIoNode(acrController, VQCSST_ScsiLun, sDescriptor<VQCSensorScsiLunDescriptor>(aFcpLun, acrLunId)),
      mFlag(0) {
  // Done in both constructors, so a LUN has its latency dataset whichever way its descriptor came
  // about.
  __addDataset();
}

VQCSensorScsiLun::VQCSensorScsiLun(VQCPointer<VQCSensorDataController> const& acrController,
                                   VQCPointer<VQCSensorIoNodeDescriptor> const& acrDescriptor)
    : VQCSensorIoNode(acrController, VQCSST_ScsiLun, acrDescriptor), mFlag(0) {
  __addDataset();
}

VQCSensorScsiLun::~VQCSensorScsiLun() {}

void VQCSensorScsiLun::__addDataset() {
  addDataset(VQSFT_Latency, VQCPointer<VQCSensorDataset>(new (std::nothrow) VQCSensorLatencyDataset,
                                                         VQPST_Individual, VQPAT_New));
}

// The LUN getters and the name setter go through this one checked view. It returns a writable
// reference even from a const LUN, so setPseudoDevName() changes the descriptor itself, and others
// holding the same descriptor see the new name.
VQCSensorScsiLunDescriptor& VQCSensorScsiLun::__descriptor() const {
  return sViewDescriptor<VQCSensorScsiLunDescriptor>(mDescriptor);
}

VQCString const& VQCSensorScsiLun::getLunId() const { return __descriptor().getLunId(); }
std::uint64_t VQCSensorScsiLun::getFcpLun() const { return __descriptor().getFcpLun(); }
VQCString const& VQCSensorScsiLun::getPseudoDevName() const { return __descriptor().getPseudoDevName(); }
bool VQCSensorScsiLun::hasPseudoDevName() const { return __descriptor().hasPseudoDevName(); }
void VQCSensorScsiLun::setPseudoDevName(VQCString const& acrName) { __descriptor().setPseudoDevName(acrName); }

void VQCSensorScsiLun::addIoPath(VQCPointer<VQCSensorIoPath> const& acrPath) {
  // The key is the path's own text, held by reference; acrPath keeps the path alive during the
  // call.
  VQCString const& lrKey = acrPath->getStringForm();
  try {
    mPaths.insert(lrKey, acrPath);
  } catch (VQCExistsEx const&) {
    VQ_LOG(VQLL_Error, "-E-", "addIoPath", cLunFile, "Path '%s' already exist in VQCSensorScsiLun.mPaths!",
           lrKey.get());
    // The newest path wins: adding a second path with the same text logs an error and then
    // replaces the first, so the LUN keeps one entry for each text.
    mPaths.set(lrKey, acrPath);
  }
}

void VQCSensorScsiLun::removeIoPath(VQCString const& acrStringForm) {
  // An unknown path is reported in the log and not by an exception from here. The erase below runs
  // in either case, so what happens for an absent key is up to mPaths.
  if (!hasIoPath(acrStringForm)) {
    VQ_LOG(VQLL_Error, "-E-", "removeIoPath", cLunFile, "Check consistency [ %s ] failed\n",
           "this->hasIoPath(acrStringForm)");
    VQ_LOG(VQLL_Error, "-E-", "removeIoPath", cLunFile, "Attempt to remove unexisting iopath '%s' from VQCSensorScsiLun.mPaths",
           acrStringForm.get());
  }
  mPaths.erase(acrStringForm);
}
