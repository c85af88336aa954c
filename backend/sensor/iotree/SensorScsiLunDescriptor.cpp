// The SCSI LUN descriptor: identity by unique LUN id, and its encoding, which
// depends on the stream's captured-data version, its multipath mode and the
// former id that the stream's source knows for the LUN id.
#include "SensorScsiLunDescriptor.h"

#include "Encodable.h"
#include "Log.h"
#include "SensorCapturedDataStream.h"
#include "SensorOldUniqueLunIdSource.h"

namespace {
char const* const cFile = "backend/sensor/SensorScsiLunDescriptor";
char const* const cOldIdSeparator = ":::";
}  // namespace

// The id must not be empty, as __makestr asserts. The FCP LUN number is stored but takes no part
// in the identity or the encoding.
VQCSensorScsiLunDescriptor::VQCSensorScsiLunDescriptor(std::uint64_t aFcpLun, VQCString const& acrLunId)
    : mFcpLun(aFcpLun), mLunId(acrLunId), mPseudoDevName(""), mStringForm("") {
  __makestr();
}

void VQCSensorScsiLunDescriptor::__makestr() {
  VQ_ASSERT(this->mLunId.isEmpty() == false, "this->mLunId.isEmpty() == false", "__makestr", cFile);
  mStringForm = mLunId;
}

// Puts a known former id in front: former "A1" and current "B2" give "A1:::B2". Without a source
// or a former id the result is plain "B2". encodeSize and encode each ask anew, so the source must
// not change between them or the size will not fit.
VQCString VQCSensorScsiLunDescriptor::__encodedId(VQCSensorCapturedDataStream& arStream) const {
  VQCSensorOldUniqueLunIdSource const* lpSource = arStream.getOldUniqueLunIdSource();
  VQCString lText;
  if (lpSource == 0 || !lpSource->findOldUniqueLunId(mLunId, lText)) return mLunId;
  lText += cOldIdSeparator;
  lText += mLunId;
  return lText;
}

// Shared by size, encoding and count, which must agree. It is the multipath counterpart of the
// path descriptor's writesLunDisplayName.
bool VQCSensorScsiLunDescriptor::__writesPseudoDev(VQCSensorCapturedDataStream& arStream) {
  return arStream.getVersion() == 2 && arStream.isMultipathMode();
}

std::uint32_t VQCSensorScsiLunDescriptor::encodeSize(VQCSensorCapturedDataStream& arStream) {
  std::uint32_t lSize = VQCEncodable::encodeSize(__encodedId(arStream));
  if (__writesPseudoDev(arStream)) lSize += VQCEncodable::encodeSize(mPseudoDevName);
  return lSize;
}

void VQCSensorScsiLunDescriptor::encode(VQCSensorCapturedDataStream& arStream) {
  VQ_TRACE("encode", cFile, "Entered");
  arStream << __encodedId(arStream);
  if (__writesPseudoDev(arStream)) arStream << mPseudoDevName;
  VQ_TRACE("encode", cFile, "Left");
}

std::uint32_t VQCSensorScsiLunDescriptor::numEncodedElements(VQCSensorCapturedDataStream& arStream) {
  // A joined id is still one string and counts once.
  return __writesPseudoDev(arStream) ? 2 : 1;
}
