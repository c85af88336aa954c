// The I/O path descriptor: identity from the initiator, target and LUN, and
// the encoding of the four node descriptors with, in captured-data version 2
// without multipath mode, the LUN display name.
#include "SensorIoPathDescriptor.h"

#include <cstdio>

#include "Encodable.h"
#include "Log.h"
#include "SensorCapturedDataStream.h"

namespace {
char const* const cFile = "backend/sensor/SensorIoPathDescriptor";
}

// Identity is built right here from the initiator, target and LUN, so those three pointers must
// already refer to complete descriptors. The adapter is first used when encoding. The three
// numbers are only stored; neither the identity nor the encoding reads them.
VQCSensorIoPathDescriptor::VQCSensorIoPathDescriptor(VQCPointer<VQCSensorIoNodeDescriptor> const& acrAdapter,
                                                     VQCPointer<VQCSensorIoNodeDescriptor> const& acrInitiator,
                                                     VQCPointer<VQCSensorIoNodeDescriptor> const& acrTarget,
                                                     VQCPointer<VQCSensorIoNodeDescriptor> const& acrScsiLun,
                                                     std::uint32_t aScsiBusNumber, std::uint32_t aScsiTargetNumber,
                                                     std::uint32_t aLunNumber)
    : mAdapter(acrAdapter),
      mInitiator(acrInitiator),
      mTarget(acrTarget),
      mScsiLun(acrScsiLun),
      mLunDisplayName(""),
      mStringForm(""),
      mScsiBusNumber(aScsiBusNumber),
      mScsiTargetNumber(aScsiTargetNumber),
      mLunNumber(aLunNumber) {
  VQ_TRACE("VQCSensorIoPathDescriptor", cFile, "Entered");
  __makestr();
  VQ_TRACE("VQCSensorIoPathDescriptor", cFile, "Left");
}

// Joins the three identities with bars: initiator "I", target "T" and LUN "L" give "I|T|L". Paths
// that differ only in adapter or in the three numbers therefore share one text.
void VQCSensorIoPathDescriptor::__makestr() {
  VQCString lText(mInitiator->getStringForm());
  lText += "|";
  lText += mTarget->getStringForm();
  lText += "|";
  lText += mScsiLun->getStringForm();
  mStringForm = lText;
}

VQCString const& VQCSensorIoPathDescriptor::getStringForm() const {
  VQ_ASSERT(false == this->mStringForm.isEmpty(), "false == this->mStringForm.isEmpty()", "getStringForm", cFile);
  return mStringForm;
}

// The one condition behind encodeSize, encode and numEncodedElements. Test it nowhere else, or the
// announced size and count drift away from what is written.
bool VQCSensorIoPathDescriptor::writesLunDisplayName(VQCSensorCapturedDataStream& arStream) {
  return arStream.getVersion() == 2 && !arStream.isMultipathMode();
}

std::uint32_t VQCSensorIoPathDescriptor::encodeSize(VQCSensorCapturedDataStream& arStream) {
  std::uint32_t lSize = mAdapter->encodeSize(arStream) + mInitiator->encodeSize(arStream) +
                        mTarget->encodeSize(arStream) + mScsiLun->encodeSize(arStream);
  if (writesLunDisplayName(arStream)) lSize += VQCEncodable::encodeSize(mLunDisplayName);
  return lSize;
}

// The order of these writes is the stream format, and encodeSize must add up the same parts.
void VQCSensorIoPathDescriptor::encode(VQCSensorCapturedDataStream& arStream) {
  VQ_TRACE("encode", cFile, "Entered");
  mAdapter->encode(arStream);
  mInitiator->encode(arStream);
  mTarget->encode(arStream);
  mScsiLun->encode(arStream);
  if (writesLunDisplayName(arStream)) arStream << mLunDisplayName;
  VQ_TRACE("encode", cFile, "Left");
}

// With a VQCSensorScsiLunDescriptor as LUN node, version 2 gives 1 + 1 = 2 elements for LUN and
// display name without multipath, and 2 + 0 = 2 with it, the pseudo device name then taking the
// place.
std::uint32_t VQCSensorIoPathDescriptor::numEncodedElements(VQCSensorCapturedDataStream& arStream) {
  return mAdapter->numEncodedElements(arStream) + mInitiator->numEncodedElements(arStream) +
         mTarget->numEncodedElements(arStream) + mScsiLun->numEncodedElements(arStream) +
         (writesLunDisplayName(arStream) ? 1 : 0);
}
