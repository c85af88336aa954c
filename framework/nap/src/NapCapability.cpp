/*
 * Keeps three message versions and a table from type number to version, and carries them to and
 * from the wire as one flat structure of u8 elements. An object starts with the default table or
 * with an empty one, which decode fills pair by pair. encodeSize, encode and decode share one
 * layout, the three versions and then the pairs, so a change to one has to be made in all three.
 */
#include "NapCapability.h"

#include <new>

#include "Log.h"
#include "NapStream.h"
#include "NapWire.h"

namespace {

constexpr char const* cFile = "backend/nap/nap/include/NapCapability";

// The default table, in the order it is inserted.
struct SDefault {
  unsigned char mType;
  unsigned char mVersion;
};
// Types 1 to 7 are requests and 17 to 23 responses; since the ranges do not meet, one table keyed
// by the bare number serves both getters. With these 14 pairs an encoded capability has 3 + 2 * 14
// = 31 elements.
constexpr SDefault scDefaults[] = {{1, 1},  {2, 2},  {3, 1},  {4, 2},  {5, 1},  {6, 1},  {7, 1},
                                   {17, 1}, {18, 1}, {19, 1}, {22, 1}, {20, 1}, {21, 1}, {23, 2}};

// Three message versions and at most one pair per type number.
constexpr unsigned int scMaxElements = 3 + 2 * 256;

}  // namespace

VQCNapCapability::VQCNapCapability(bool acWithDefaults)
    : mFragmentVersion(1), mRequestMessageVersion(1), mResponseMessageVersion(1), mTypeVersions() {
  __construct(acWithDefaults);
}

VQCNapCapability::~VQCNapCapability() {}

void VQCNapCapability::__construct(bool acWithDefaults) {
  VQ_TRACE("__construct", cFile, "Entered");
  if (acWithDefaults) {
    for (SDefault const& lcrDefault : scDefaults) mTypeVersions.insert(lcrDefault.mType, lcrDefault.mVersion);
  }
  VQ_TRACE("__construct", cFile, "Left");
}

unsigned char VQCNapCapability::getRequestTypeVersion(VQERequestType acType) const {
  VQ_TRACE("getRequestTypeVersion", cFile, "Entered");
  unsigned char lVersion = mTypeVersions.get(static_cast<unsigned char>(acType));
  VQ_TRACE("getRequestTypeVersion", cFile, "Left");
  return lVersion;
}

unsigned char VQCNapCapability::getResponseTypeVersion(VQEResponseType acType) const {
  VQ_TRACE("getResponseTypeVersion", cFile, "Entered");
  unsigned char lVersion = mTypeVersions.get(static_cast<unsigned char>(acType));
  VQ_TRACE("getResponseTypeVersion", cFile, "Left");
  return lVersion;
}

// Takes a bare number, not the enum, and works on the table that request types share.
void VQCNapCapability::updateResponseTypeVersion(unsigned char acType, unsigned char acVersion) {
  VQ_TRACE("updateResponseTypeVersion", cFile, "Entered");
  // In place: the same table as erasing and inserting again, without giving
  // the entry's node back and taking a new one.
  mTypeVersions.set(acType, acVersion);
  VQ_TRACE("updateResponseTypeVersion", cFile, "Left");
}

void VQCNapCapability::setMessageVersions(unsigned char acFragment, unsigned char acRequestMessage,
                                          unsigned char acResponseMessage) {
  mFragmentVersion = acFragment;
  mRequestMessageVersion = acRequestMessage;
  mResponseMessageVersion = acResponseMessage;
}

unsigned int VQCNapCapability::encodeSize() const {
  return gcElementStructureHeaderSize + (3 + 2 * mTypeVersions.size()) * gcElementSize8;
}

void VQCNapCapability::encode(VQCNapOutStream& arStream) const {
  arStream.writeStructure(VQET_Structure, 3 + 2 * mTypeVersions.size());
  arStream << mFragmentVersion << mRequestMessageVersion << mResponseMessageVersion;
  for (VQCMap<unsigned char, unsigned char>::const_iterator lIt = mTypeVersions.begin(); lIt != mTypeVersions.end();
       ++lIt) {
    arStream << lIt->first << lIt->second;
  }
}

VQCPointer<VQCNapCapability> VQCNapCapability::decode(VQCElementDecoder& arDecoder) {
  // Starts without the defaults: with them in place, a received pair for type 1 would already fail
  // as a duplicate.
  VQCPointer<VQCNapCapability> lCapability = VQCPointer<VQCNapCapability>::make(false);
  NapDecoding([&]() {
    unsigned int lCount = arDecoder.getStructure(VQET_Structure);
    // The lower bound comes first, so the unsigned lCount - 3 cannot wrap. The rest must split
    // into pairs: 31 leaves 28, or 14 pairs, while 32 leaves 29 and fails.
    if (lCount < 3 || lCount > scMaxElements || (lCount - 3) % 2 != 0) NapFail("Capability with a wrong element count");
    // Read into locals one by one, because C++ does not fix the order in which call arguments are
    // evaluated.
    unsigned char lFragment = arDecoder.getUInt8();
    unsigned char lRequest = arDecoder.getUInt8();
    unsigned char lResponse = arDecoder.getUInt8();
    lCapability->setMessageVersions(lFragment, lRequest, lResponse);
    for (unsigned int i = 3; i < lCount; i += 2) {
      unsigned char lType = arDecoder.getUInt8();
      unsigned char lVersion = arDecoder.getUInt8();
      // Without repeats the table ends with exactly (lCount - 3) / 2 entries, so encoding it again
      // gives the same count.
      if (lCapability->mTypeVersions.hasKey(lType)) NapFail("Capability names a type twice");
      lCapability->mTypeVersions.insert(lType, lVersion);
    }
  });
  return lCapability;
}

bool VQCNapCapability::operator==(VQCNapCapability const& acrOther) const {
  // The sizes are compared here because the loop tests only its own iterator for the end; a
  // shorter table on the other side would be read past its last pair.
  if (mFragmentVersion != acrOther.mFragmentVersion || mRequestMessageVersion != acrOther.mRequestMessageVersion ||
      mResponseMessageVersion != acrOther.mResponseMessageVersion || mTypeVersions.size() != acrOther.mTypeVersions.size())
    return false;
  VQCMap<unsigned char, unsigned char>::const_iterator lOther = acrOther.mTypeVersions.begin();
  for (VQCMap<unsigned char, unsigned char>::const_iterator lIt = mTypeVersions.begin(); lIt != mTypeVersions.end();
       ++lIt, ++lOther) {
    if (lIt->first != lOther->first || lIt->second != lOther->second) return false;
  }
  return true;
}
