/*
 * Writes and reads the first 33 bytes of a message as one fixed block: the envelope's elements up
 * to the octets that hold the body, and then the body's own structure header and version. This
 * works because the elements before the body's version have fixed sizes, so tags and values have
 * constant positions. Both functions must agree on each offset.
 */
#include "NapUnitHeader.h"

#include "ElementCodec.h"
#include "Exceptions.h"
#include "NapTypes.h"
#include "NapWire.h"

namespace {

constexpr unsigned char scU8Tag = VQET_UInt8;
constexpr unsigned char scU32Tag = VQET_UInt32;
constexpr unsigned char scOctetsTag = VQET_Octets;

void sPutU32(unsigned char* apBytes, unsigned int acValue) { VQCElementEncoder::storeUInt32(apBytes, acValue); }

unsigned int sGetU32(unsigned char const* acpBytes) { return VQCElementDecoder::loadUInt32(acpBytes); }

}  // namespace

// The caller supplies both counts; they are written as given.
void VQNapWriteUnitHeader(unsigned char (&arBytes)[gcNapUnitHeaderSize], VQSNapUnitHeader const& acrHeader) {
  arBytes[0] = gcNapStructureTag;
  sPutU32(arBytes + 1, gcNapEnvelopeElementCount);
  arBytes[5] = scU8Tag;
  arBytes[6] = acrHeader.mMessageVersion;
  arBytes[7] = scU8Tag;
  arBytes[8] = acrHeader.mRequestType;
  arBytes[9] = scU8Tag;
  arBytes[10] = acrHeader.mResponseType;
  arBytes[11] = scU32Tag;
  sPutU32(arBytes + 12, acrHeader.mRequestNumber);
  arBytes[16] = scU32Tag;
  sPutU32(arBytes + 17, acrHeader.mSender);
  arBytes[21] = scOctetsTag;
  // Counts the body from byte 26 on, so it includes the 7 bytes of body header written below: a
  // body with nothing but its version has 7.
  sPutU32(arBytes + gcNapOctetCountOffset, acrHeader.mOctetCount);
  arBytes[26] = acrHeader.mBodyTag;
  sPutU32(arBytes + gcNapBodyElementCountOffset, acrHeader.mBodyElementCount);
  arBytes[31] = scU8Tag;
  arBytes[gcNapBodyVersionOffset] = acrHeader.mBodyVersion;
}

// Makes its checks before the first write to arHeader, so bytes that fail leave the caller's
// header as it was.
void VQNapReadUnitHeader(unsigned char const* acpBytes, unsigned int acLength, VQSNapUnitHeader& arHeader) {
  // Must come first: the checks below index up to byte 32 without looking at the length again.
  if (acpBytes == 0 || acLength < gcNapUnitHeaderSize) NapFail("Message shorter than its header");
  if (acpBytes[0] != gcNapStructureTag || sGetU32(acpBytes + 1) != gcNapEnvelopeElementCount)
    NapFail("Message does not start with its envelope");
  if (acpBytes[5] != scU8Tag || acpBytes[7] != scU8Tag || acpBytes[9] != scU8Tag || acpBytes[11] != scU32Tag ||
      acpBytes[16] != scU32Tag || acpBytes[21] != scOctetsTag || acpBytes[31] != scU8Tag)
    NapFail("Wrong element tag in the message header");
  // Any structure tag passes here; which one it was is reported in mBodyTag.
  if (!VQIsStructureTag(acpBytes[26])) NapFail("Message body is not a structure");
  unsigned int lOctets = sGetU32(acpBytes + gcNapOctetCountOffset);
  if (lOctets < gcNapUnitHeaderSize - gcNapBodyOffset) NapFail("Message body too short");
  if (lOctets > gcNapMaxMessageSize - gcNapBodyOffset) NapFail("Message longer than the message size limit");
  // The subtraction cannot wrap after the first check. Of 100 bytes, 74 are left for the body;
  // fewer octets are accepted too, so bytes may follow the message.
  if (lOctets > acLength - gcNapBodyOffset) NapFail("Message body runs past the end of the bytes");
  unsigned int lCount = sGetU32(acpBytes + gcNapBodyElementCountOffset);
  // The count includes the version element, so 1 is the smallest.
  if (lCount == 0) NapFail("Message body without version element");

  arHeader.mMessageVersion = acpBytes[6];
  arHeader.mRequestType = acpBytes[8];
  arHeader.mResponseType = acpBytes[10];
  arHeader.mRequestNumber = sGetU32(acpBytes + 12);
  arHeader.mSender = sGetU32(acpBytes + 17);
  arHeader.mOctetCount = lOctets;
  arHeader.mBodyTag = acpBytes[26];
  arHeader.mBodyElementCount = lCount;
  arHeader.mBodyVersion = acpBytes[gcNapBodyVersionOffset];
}
