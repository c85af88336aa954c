// Consolidation: for each event, whether it is another occurrence of the
// pending record or a new record, and the event-data image a new record gets.
// Each kind's rule is a row of sRules: its identity values, how a repeat is
// folded in (counted, a few values appended, bits set) and its image layout.
// Every u32 of an image is little-endian on every host; a bit set is 32 bytes,
// bit n at bit n % 8 of byte n / 8.
#include "ScopeAgentConsolidator.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "ScopeAgentTrace.h"

namespace {
// Turns a stream of callback events into records, folding repeats into one pending record that is
// shared by all boards. An event enters through processScopeEvent, which checks its board and
// sends RSCN events page by page to consolidateRscnEvent and other kinds to consolidateEvents.
// Whatever does not match the pending record becomes the new pending one, and the earlier one
// moves to its own board's list. handOverRecordLists flushes the pending record, gives the lists
// away and starts fresh ones. mMutex guards this state; the helpers that take no lock rely on
// their caller holding it.
char const* const cFile = "backend/scopeagent/ScopeAgentConsolidator";

std::uint32_t const cAllOnes = 0xFFFFFFFFu;
std::uint32_t const cBitSetBytes = 32;
// Exactly the longest image, that of rule 4/4: 4 + 8 + 4 + 4 bytes, then three times 4 + 32, makes
// 128. A longer layout needs a larger value, because sWalkImage does not check the buffer's size.
std::uint32_t const cMaxImage = 128;
std::uint32_t const cRscnCategory = 1;
std::uint32_t const cRscnSubcategory = 32;

// Fields of an image, in order: the u32 1, the WWN at payload 4 or 12, the
// payload u32 at an offset, the u32 256 that counts a bit set, a bit set fed
// by the payload u32 at an offset (the first set of an image also takes all
// ones as "every bit").
enum VQEImageField : unsigned char { VQIF_End, VQIF_One, VQIF_Wwn4, VQIF_Wwn12, VQIF_U32, VQIF_256, VQIF_BitSet };

// mOffset is a payload offset and is read for VQIF_U32 and VQIF_BitSet alone; the other kinds have
// a fixed source or value.
struct VQSImageField {
  VQEImageField mKind;
  unsigned char mOffset;
};

// VQR_Append is the one way of folding that can be refused: when the pending record has no room,
// the repeat starts a new record. The other two leave the image's length as it is.
enum VQERepeat : unsigned char { VQR_Count, VQR_Append, VQR_SetBits };

struct VQSRule {
  std::uint8_t mCategory;
  std::uint8_t mSubcategory;
  // Shortest payload accepted, which must cover the highest byte the row reads. Rule 4/4 reads a
  // u32 at offset 28, hence 32.
  std::uint32_t mMinimum;
  char const* mFunction;
  // Format strings with two %u each: mProcessing gets category and subcategory, mTooShort gets the
  // minimum and the actual length.
  char const* mProcessing;
  char const* mTooShort;
  // Adds the 8 bytes at payload 12 to the identity; the 8 bytes at payload 4 belong to it in every
  // rule.
  bool mWwn12Identity;
  signed char mIdentityA;  // payload offset of a u32 identity value, -1 none
  signed char mIdentityB;
  VQERepeat mRepeat;
  // A VQR_Append row must set mAppendA, which is read without a test for -1; mAppendB may stay -1
  // when a repeat adds one value only.
  signed char mAppendA;  // payload offsets of the u32 values a repeat appends
  signed char mAppendB;
  // Rule 4/4 uses all ten entries and so has no VQIF_End; the walk also stops at the end of the
  // array.
  VQSImageField mImage[10];
};

#define ONE {VQIF_One, 0}
#define W4 {VQIF_Wwn4, 0}
#define W12 {VQIF_Wwn12, 0}
#define U32(o) {VQIF_U32, o}
#define N256 {VQIF_256, 0}
#define BITS(o) {VQIF_BitSet, o}
#define END {VQIF_End, 0}

// A row's index is also its slot in mLastIdentity. The field order is the byte order of the image,
// not of the payload: rule 2/4 stores the u32 from offset 16 ahead of the one from offset 12.
VQSRule const sRules[VQCScopeAgentConsolidator::cNumberOfRules] = {
    {1, 1, 20, "sConsolidatePlogiEvents", "Processing PLOGI event Cat=%u SubCat=%u",
     "Not enough data in ELS PLOGI Event %u %u", true, -1, -1, VQR_Count, -1, -1, {ONE, W4, W12, END}},
    {1, 2, 12, "sConsolidatePrloEvents", "Processing PRLO event Cat=%u SubCat=%u",
     "Not enough data in ELS PRLO Event %u %u", false, -1, -1, VQR_Count, -1, -1, {ONE, W4, END}},
    {1, 4, 20, "sConsolidateAdiscEvents", "Processing ADISC event Cat=%u SubCat=%u",
     "Not enough data in ELS ADISC Event %u %u", true, -1, -1, VQR_Count, -1, -1, {ONE, W4, W12, END}},
    {1, 8, 24, "sConsolidateLsRjtEvents", "Processing LsRjt Event Category=%u SubCat=%u",
     "Not enough data in ELS LSRJT Event %u %u", false, 12, -1, VQR_Append, 16, 20,
     {ONE, W4, U32(12), U32(16), U32(20), END}},
    {1, 16, 20, "sConsolidateLogoEvents", "Processing LOGO event Cat=%u SubCat=%u",
     "Not enough data in ELS LOGO Event %u %u", true, -1, -1, VQR_Count, -1, -1, {ONE, W4, W12, END}},
    {2, 2, 12, "sConsolidatePbsyEvents", "Processing PORTBUSY event Cat=%u SubCat=%u",
     "Not enough event data in FABRIC PORT BUSY event%u %u", false, -1, -1, VQR_Count, -1, -1, {ONE, W4, END}},
    {2, 4, 24, "sConsolidateFcprdChkErrEvents", "Processing FCPRDCHKERR event Cat=%u SubCat=%u",
     "Not enough data in FCPRDCHECKERR event %u %u", false, 12, 16, VQR_Append, 20, -1,
     {ONE, W4, U32(16), U32(12), U32(20), END}},
    {4, 1, 16, "sConsolidateQFullEvents", "Processing QFULL event Cat=%u SubCat=%u",
     "Not enough data in SCSI Event %u %u", false, -1, -1, VQR_SetBits, -1, -1, {ONE, W4, N256, BITS(12), END}},
    {4, 2, 16, "sConsolidateDevBsyEvents", "Processing DEVBSY event Cat=%u SubCat=%u",
     "Not enough data in SCSI Event %u %u", false, -1, -1, VQR_SetBits, -1, -1, {ONE, W4, N256, BITS(12), END}},
    {4, 4, 32, "sConsolidateCheckCondEvents", "Processing CHECKCOND event Cat=%u SubCat=%u",
     "Not enough data in SCSI CHECKCOND Event %u %u", false, 20, 24, VQR_SetBits, -1, -1,
     {ONE, W4, U32(20), U32(24), N256, BITS(12), N256, BITS(16), N256, BITS(28)}},
    {4, 8, 16, "sConsolidateLunResetEvents", "Processing LUN RESET Cat=%u SubCat=%u",
     "Not enough data in SCSI LUNRESET Event %u %u", false, -1, -1, VQR_Append, 12, -1, {ONE, W4, U32(12), END}},
    {4, 16, 16, "sConsolidateTargetResetEvents", "Processing TGT RESET Cat=%u SubCat=%u",
     "Not enough data in SCSI TGTRESET Event %u %u", false, -1, -1, VQR_Append, 12, -1, {ONE, W4, U32(12), END}},
    {4, 64, 24, "sConsolidateVarQDepthEvents", "Processing VARQDEPTH event Cat=%u SubCat=%u",
     "Not enough data in SCSI VARQUEDEPTH Event %u %u", false, -1, -1, VQR_Append, 12, 20,
     {ONE, W4, U32(12), U32(20), END}},
};

#undef ONE
#undef W4
#undef W12
#undef U32
#undef N256
#undef BITS
#undef END

// Kinds without identity values: a notice, then a count or a new 4-byte record.
struct VQSGenericKind {
  std::uint8_t mCategory;
  std::uint8_t mSubcategory;
  char const* mNotice;
};

// Consulted after sRules, so a kind listed in both would be handled by its rule. No payload is
// read for these kinds, hence no minimum length.
VQSGenericKind const sGenericKinds[] = {
    {2, 1, "Processing Fabric BUSY event Cat=%u SubCat=%u"},
    {4, 32, "Processing BUSRESET event Cat=%u SubCat=%u"},
    {8, 1, "Processing PORTINTERR event Cat=%u SubCat=%u"},
    {8, 2, "Processing LINK event Cat=%u SubCat=%u"},
    {8, 4, "Processing TEMP event Cat=%u SubCat=%u"},
    {16, 1, "Processing ADAPTER ARRIVAL Event Cat=%u SubCat=%u"},
};

// Yields the value in the host's byte order. The copy avoids an unaligned access; the caller has
// already checked that aOffset + 4 lies within the payload.
std::uint32_t sReadU32(std::uint8_t const* apData, unsigned int aOffset) {
  std::uint32_t lValue;
  std::memcpy(&lValue, apData + aOffset, sizeof lValue);
  return lValue;
}

// Shifts instead of copying, so the host's byte order does not matter: 256 is stored as 00 01 00
// 00.
void sPutLe32(std::uint8_t* apOut, std::uint32_t aValue) {
  apOut[0] = static_cast<std::uint8_t>(aValue);
  apOut[1] = static_cast<std::uint8_t>(aValue >> 8);
  apOut[2] = static_cast<std::uint8_t>(aValue >> 16);
  apOut[3] = static_cast<std::uint8_t>(aValue >> 24);
}

// Bit 10 goes to byte 1 as 0x04. aBit must be below 256, or the write lands outside the 32-byte
// set.
void setBitInArray(std::uint8_t* apArray, std::uint32_t aBit) {
  apArray[aBit / 8] = static_cast<std::uint8_t>(apArray[aBit / 8] | (1u << (aBit % 8)));
}

// Feeds a payload value into a bit set: below 256 sets its bit; all ones
// fills the set when the set takes it (the first of an image).
void sFeedBitSet(std::uint8_t* apSet, std::uint32_t aValue, bool aTakesAllOnes) {
  // This test keeps setBitInArray within the set. A value such as 300 changes nothing, though the
  // event itself still counts.
  if (aValue < 256) {
    setBitInArray(apSet, aValue);
  } else if (aValue == cAllOnes && aTakesAllOnes) {
    std::memset(apSet, 0xFF, cBitSetBytes);
  }
}

// Walks a rule's image: with apImage builds it (returning its length); with
// apBitsOnly feeds only the bit sets of an image built before.
std::uint32_t sWalkImage(VQSRule const& acrRule, std::uint8_t const* apPayload, std::uint8_t* apImage,
                         bool aBitsOnly) {
  // Advances in both modes, so that a repeat finds the sets where the first event put them: at 24,
  // 60 and 96 for rule 4/4.
  std::uint32_t lPos = 0;
  bool lFirstSet = true;
  for (unsigned int i = 0; i < sizeof acrRule.mImage / sizeof acrRule.mImage[0]; ++i) {
    VQSImageField const& lField = acrRule.mImage[i];
    if (lField.mKind == VQIF_End) break;
    switch (lField.mKind) {
      case VQIF_One:
        if (!aBitsOnly) sPutLe32(apImage + lPos, 1);
        lPos += 4;
        break;
      case VQIF_Wwn4:
      case VQIF_Wwn12:
        // A WWN is copied as a byte string, without the little-endian conversion the u32 fields
        // get.
        if (!aBitsOnly) std::memcpy(apImage + lPos, apPayload + (lField.mKind == VQIF_Wwn4 ? 4 : 12), 8);
        lPos += 8;
        break;
      case VQIF_U32:
        if (!aBitsOnly) sPutLe32(apImage + lPos, sReadU32(apPayload, lField.mOffset));
        lPos += 4;
        break;
      case VQIF_256:
        if (!aBitsOnly) sPutLe32(apImage + lPos, 256);
        lPos += 4;
        break;
      case VQIF_BitSet:
        // Cleared only while building; clearing on a repeat would lose the bits gathered from
        // earlier events.
        if (!aBitsOnly) std::memset(apImage + lPos, 0, cBitSetBytes);
        sFeedBitSet(apImage + lPos, sReadU32(apPayload, lField.mOffset), lFirstSet);
        // Counts sets, not fields, and is tracked in the bits-only walk too, so a repeat treats
        // all ones just as the first event did.
        lFirstSet = false;
        lPos += cBitSetBytes;
        break;
      case VQIF_End:
        break;
    }
  }
  return lPos;
}

VQCScopeAgentConsolidator::VQSIdentity sIdentityOf(VQSRule const& acrRule, std::uint8_t const* apPayload) {
  VQCScopeAgentConsolidator::VQSIdentity lIdentity;
  // Identities are compared with memcmp, so unused members and any padding must hold the same
  // bytes each time.
  std::memset(&lIdentity, 0, sizeof lIdentity);
  std::memcpy(lIdentity.mWwn4, apPayload + 4, 8);
  if (acrRule.mWwn12Identity) std::memcpy(lIdentity.mWwn12, apPayload + 12, 8);
  if (acrRule.mIdentityA >= 0) lIdentity.mValueA = sReadU32(apPayload, acrRule.mIdentityA);
  if (acrRule.mIdentityB >= 0) lIdentity.mValueB = sReadU32(apPayload, acrRule.mIdentityB);
  return lIdentity;
}

// Lets go of what a smart pointer holds (its assignment refuses an empty one).
template <class T>
void sRelease(VQCPointer<T>& arPointer) {
  // Ends the old pointer object and builds an empty one in the same storage. The two steps belong
  // together: the member is destroyed again with its owner and must be a live object by then.
  arPointer.~VQCPointer<T>();
  new (&arPointer) VQCPointer<T>();
}
}  // namespace

VQCScopeAgentConsolidator::VQCScopeAgentConsolidator()
    : mMutex(), mScopeDataLimit(0), mCollectedSize(0), mHasPrevScopeData(false), mPrevBoardId(0), mLastRscnPage(0) {
  std::memset(mLastIdentity, 0, sizeof mLastIdentity);
}

// The key follows the host's byte order, which does no harm as long as insertion and lookup both
// use this function. apWwn must point to 8 bytes.
std::uint64_t VQCScopeAgentConsolidator::wwpnKey(std::uint8_t const* apWwn) {
  std::uint64_t lKey;
  std::memcpy(&lKey, apWwn, sizeof lKey);
  return lKey;
}

bool VQCScopeAgentConsolidator::isTotalLimitOnScopeDataReached() const {
  VQCScopeAgentTrace lTrace("isTotalLimitOnScopeDataReached", cFile);
  // Read once, so that the comparison and the logged number agree even if another thread adds data
  // meanwhile. A size equal to the limit already counts as reached.
  std::uint32_t const lSize = getCollectedSize();
  if (lSize < cTotalEventDataLimit) return false;
  VQ_LOG(VQLL_Notice, "-N-", "isTotalLimitOnScopeDataReached", cFile, "Current size = %u", lSize);
  return true;
}

// ------------------------------------------------------------- processing

void VQCScopeAgentConsolidator::processScopeEvent(VQCCallbackEventData const& acrData) {
  VQCScopeAgentTrace lTrace("sProcessScopeEvent", cFile);
  std::uint32_t const lBoard = acrData.getBoardId();
  // Held for the board lookup alone, because consolidateEvents and consolidateRscnEvent take
  // mMutex themselves.
  VQCMutexGuard lGuard(mMutex);
  bool const lHasList = hasRecordList(lBoard);
  lGuard.unlock();
  if (!lHasList) {
    VQCWorldWideName lWwn(acrData.getWwn());
    VQ_LOG(VQLL_Error, "-E-", "sProcessScopeEvent", cFile,
           "Bad boardid %d in event has been recieved. Event: wwn %s; cat %d; subcat %d.  Skip event!", lBoard,
           lWwn.getStringForm().get(), acrData.getCategory(), acrData.getSubcategory());
    return;
  }
  VQCPointer<VQCScopeEvent> lEvent(new (std::nothrow) VQCScopeEvent(static_cast<std::uint8_t>(acrData.getCategory()),
                                                                    static_cast<std::uint8_t>(acrData.getSubcategory())),
                                   VQPST_Individual, VQPAT_New);
  // RSCN goes its own way because one event can carry several pages, each consolidated as an
  // occurrence of its own. All of them share this one event object.
  if (lEvent->getCategory() == cRscnCategory && lEvent->getSubcategory() == cRscnSubcategory) {
    __processRscnEvent(lBoard, acrData.getData(), acrData.getDataLength(), lEvent);
  } else {
    consolidateEvents(lEvent, lBoard, acrData.getData(), acrData.getDataLength());
  }
}

// An RSCN payload: byte 1 page length, bytes 2-3 the payload length
// (big-endian, with the 4-byte header), then one 4-byte page per port.
void VQCScopeAgentConsolidator::__processRscnEvent(std::uint32_t aBoardId, std::uint8_t const* apData,
                                                   std::uint32_t aLength, VQCPointer<VQCScopeEvent> const& acrEvent) {
  VQCScopeAgentTrace lTrace("sProcessRscnEvent", cFile);
  // Eight bytes are the 4-byte header and one page, the least that can name a port.
  if (apData == 0 || aLength < 8) {
    VQ_LOG(VQLL_Warning, "-W-", "sProcessRscnEvent", cFile, "Not enough data in RSCN Event %u %u", 8u,
           apData == 0 ? 0u : aLength);
    return;
  }
  VQ_LOG(VQLL_Info, "-I-", "sProcessRscnEvent", cFile, "Got an RSCN event: datalength:%u", aLength);
  std::uint16_t const lPayloadLength = static_cast<std::uint16_t>(apData[2] * 256 + apData[3]);
  if (lPayloadLength == 0) {
    VQ_LOG(VQLL_Notice, "-N-", "sProcessRscnEvent", cFile, "No Payload in RSCN Event");
    return;
  }
  VQ_LOG(VQLL_Info, "-I-", "sProcessRscnEvent", cFile, "lPayloadLength = %hu", lPayloadLength);
  // A length of 12 gives 12 / 4 - 1 = 2 pages. Lengths 1 to 3 divide to 0, where subtracting 1
  // would wrap round to a huge count.
  std::uint32_t const lPages = lPayloadLength / 4 >= 1 ? lPayloadLength / 4 - 1 : 0;
  // The second condition bounds the loop by the bytes received, as the length in the payload may
  // claim more. With aLength 12 the pages at 4 and 8 are read and a third is not.
  for (std::uint32_t i = 0; i < lPages && 4 + 4 * i + 4 <= aLength; ++i) {
    std::uint32_t lPage;
    std::memcpy(&lPage, apData + 4 + 4 * i, sizeof lPage);
    // The page arrives in network byte order; after ntohl its first byte is in bits 24 to 31,
    // where consolidateRscnEvent looks for the address format.
    consolidateRscnEvent(acrEvent, aBoardId, ntohl(lPage));
  }
}

bool VQCScopeAgentConsolidator::__isNewEvent(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId) const {
  // Must be tested first: without a pending record mPrevScopeData is empty and may not be
  // dereferenced. A false result means same kind and board only; callers with an identity or page
  // compare that as well.
  if (!mHasPrevScopeData) return true;
  return mPrevScopeData->getCategory() != acrEvent->getCategory() ||
         mPrevScopeData->getSubcategory() != acrEvent->getSubcategory() || mPrevBoardId != aBoardId;
}

void VQCScopeAgentConsolidator::consolidateEvents(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId,
                                                  std::uint8_t const* apData, std::uint32_t aLength) {
  VQCScopeAgentTrace lTrace("sConsolidateEvents", cFile);
  std::uint32_t const lCategory = acrEvent->getCategory();
  std::uint32_t const lSubcategory = acrEvent->getSubcategory();
  // A null payload thus fails every rule's minimum, while the generic kinds, which read no
  // payload, are still recorded.
  if (apData == 0) aLength = 0;
  // Held until the event is folded or recorded, so that lNew still describes the pending record
  // when it is acted on.
  VQCMutexGuard lGuard(mMutex);
  bool const lNew = __isNewEvent(acrEvent, aBoardId);
  for (unsigned int i = 0; i < cNumberOfRules; ++i) {
    if (sRules[i].mCategory != lCategory || sRules[i].mSubcategory != lSubcategory) continue;
    // A short event is dropped before the pending record or the stored identity is touched, so a
    // later full repeat can still be folded in.
    if (aLength < sRules[i].mMinimum) {
      VQ_LOG(VQLL_Warning, "-W-", "sConsolidateEvents", cFile, sRules[i].mTooShort, sRules[i].mMinimum, aLength);
    } else {
      __consolidateByRule(i, acrEvent, aBoardId, apData, lNew);
    }
    lGuard.unlock();
    return;
  }
  for (unsigned int i = 0; i < sizeof sGenericKinds / sizeof sGenericKinds[0]; ++i) {
    if (sGenericKinds[i].mCategory != lCategory || sGenericKinds[i].mSubcategory != lSubcategory) continue;
    VQ_LOG(VQLL_Notice, "-N-", "sConsolidateEvents", cFile, sGenericKinds[i].mNotice, lCategory, lSubcategory);
    __consolidateGenericEvents(acrEvent, aBoardId, lNew);
    lGuard.unlock();
    return;
  }
  // Unknown kinds are logged and leave the pending record alone; they do not break a run of
  // repeats.
  switch (lCategory) {
    case 1:
      VQ_LOG(VQLL_Notice, "-N-", "sConsolidateEvents", cFile, "Unknown ELS Event subcategory = %u, ignored",
             lSubcategory);
      break;
    case 2:
      VQ_LOG(VQLL_Notice, "-N-", "sConsolidateEvents", cFile, "Unknown Fabric Event subcategory=%u, ignored",
             lSubcategory);
      break;
    case 4:
      VQ_LOG(VQLL_Notice, "-N-", "sConsolidateEvents", cFile, "Unknown Scsi Event subcategory = %u, ignored",
             lSubcategory);
      break;
    case 8:
      VQ_LOG(VQLL_Notice, "-N-", "sConsolidateEvents", cFile, "Unknown Board Evt catgory=%u subcatgory=%u ignored",
             lCategory, lSubcategory);
      break;
    case 16:
      VQ_LOG(VQLL_Notice, "-N-", "sConsolidateEvents", cFile, "Unknown Adapter Evt catgory=%u subcatgory=%u ignored",
             lCategory, lSubcategory);
      break;
    default:
      VQ_LOG(VQLL_Notice, "-N-", "sConsolidateEvents", cFile, "Unknown Category = %u SubCategory = %u, ignored",
             lCategory, lSubcategory);
      break;
  }
  lGuard.unlock();
}

void VQCScopeAgentConsolidator::__consolidateByRule(unsigned int acRule, VQCPointer<VQCScopeEvent> const& acrEvent,
                                                    std::uint32_t aBoardId, std::uint8_t const* apData, bool aNew) {
  VQSRule const& lrRule = sRules[acRule];
  VQ_LOG(VQLL_Notice, "-N-", lrRule.mFunction, cFile, lrRule.mProcessing, acrEvent->getCategory(),
         acrEvent->getSubcategory());
  VQSIdentity const lIdentity = sIdentityOf(lrRule, apData);
  // The stored identity means something only while a record of this kind is pending for this
  // board, so aNew overrides a match left from an earlier run.
  bool const lSame = !aNew && std::memcmp(&lIdentity, &mLastIdentity[acRule], sizeof lIdentity) == 0;
  if (lSame) {
    if (lrRule.mRepeat == VQR_Count) {
      incrementPrevRecordOccurrences();
      return;
    }
    if (lrRule.mRepeat == VQR_SetBits) {
      // Works on the pending record's own bytes. If a QFULL event with value 5 is followed by one
      // with value 9, the set holds 0x20 in byte 0 and 0x02 in byte 1. The image does not grow, so
      // mCollectedSize stays the same.
      sWalkImage(lrRule, apData, mPrevScopeData->getEventDataBytes(), true);
      incrementPrevRecordOccurrences();
      return;
    }
    // Room for the two u32 values a row can append, written in the same little-endian form as the
    // image.
    std::uint8_t lValues[8];
    std::uint32_t lCount = 0;
    sPutLe32(lValues, sReadU32(apData, lrRule.mAppendA));
    lCount += 4;
    if (lrRule.mAppendB >= 0) {
      sPutLe32(lValues + 4, sReadU32(apData, lrRule.mAppendB));
      lCount += 4;
    }
    // A repeat of rule 1/8 adds 8 bytes to its 24-byte image. When they do not fit, control falls
    // through and the same identity starts a new record, so no values are lost.
    if (canAppendToPrevScopeData(lCount)) {
      appendToPrevScopeData(lValues, lCount);
      return;
    }
  }
  mLastIdentity[acRule] = lIdentity;
  std::uint8_t lImage[cMaxImage];
  std::uint32_t const lLength = sWalkImage(lrRule, apData, lImage, false);
  // The target is looked up by the WWN at payload 4. An unknown WWN gives a null target, and the
  // record is then built without port and node names.
  __newRecord(acrEvent, aBoardId, lImage, lLength, __findWwpnTarget(apData + 4));
}

void VQCScopeAgentConsolidator::__consolidateGenericEvents(VQCPointer<VQCScopeEvent> const& acrEvent,
                                                           std::uint32_t aBoardId, bool aNew) {
  // Same kind and same board is all it takes to be a repeat here, as there is no identity to
  // compare.
  if (!aNew) {
    incrementPrevRecordOccurrences();
    return;
  }
  std::uint8_t lImage[4];
  sPutLe32(lImage, 1);
  __newRecord(acrEvent, aBoardId, lImage, sizeof lImage, 0);
}

void VQCScopeAgentConsolidator::consolidateRscnEvent(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId,
                                                     std::uint32_t aPage) {
  VQCScopeAgentTrace lTrace("sConsolidateRscnEvent", cFile);
  VQ_LOG(VQLL_Notice, "-N-", "sConsolidateRscnEvent", cFile, "Processing Rscn Event Cat=%u SubCat=%u",
         acrEvent->getCategory(), acrEvent->getSubcategory());
  VQCMutexGuard lGuard(mMutex);
  // mLastRscnPage is compared only when the pending record is an RSCN of this board; after any
  // other record the same page starts anew.
  if (!__isNewEvent(acrEvent, aBoardId) && aPage == mLastRscnPage) {
    incrementPrevRecordOccurrences();
    lGuard.unlock();
    return;
  }
  mLastRscnPage = aPage;
  std::uint8_t lImage[8];
  sPutLe32(lImage, 1);
  sPutLe32(lImage + 4, aPage);
  // Address format 0 (bits 24 and 25 clear): the page names one port.
  bool const lOnePort = (aPage & 0x03000000u) == 0;
  // Page 0x00010203 is looked up as address 0x010203. Page 0x01010200 has bit 24 set, covers more
  // than one port and gets no target.
  __newRecord(acrEvent, aBoardId, lImage, sizeof lImage, lOnePort ? __findFcTarget(aPage & 0x00FFFFFFu) : 0);
  lGuard.unlock();
}

VQCScopeAgentTarget* VQCScopeAgentConsolidator::__findWwpnTarget(std::uint8_t const* apWwn) {
  auto lIt = mWwpnTargets.find(wwpnKey(apWwn));
  // The raw pointer is borrowed from the map's share and null when nothing matches; use it only
  // while mMutex is held. __findFcTarget works the same way.
  return lIt == mWwpnTargets.end() ? 0 : lIt->second.get();
}

VQCScopeAgentTarget* VQCScopeAgentConsolidator::__findFcTarget(std::uint32_t aFcAddress) {
  auto lIt = mFcTargets.find(aFcAddress);
  return lIt == mFcTargets.end() ? 0 : lIt->second.get();
}

void VQCScopeAgentConsolidator::__newRecord(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aBoardId,
                                            std::uint8_t const* apImage, std::uint32_t aLength,
                                            VQCScopeAgentTarget* apTarget) {
  // The port and node names can only be supplied here, at construction, so a target added later
  // does not reach records already made.
  VQCScopeData* lpData =
      apTarget != 0 ? new (std::nothrow) VQCScopeData(acrEvent, apImage, aLength, getScopeDataLimit(),
                                                      apTarget->getPortName(), apTarget->getNodeName())
                    : new (std::nothrow) VQCScopeData(acrEvent, apImage, aLength, getScopeDataLimit());
  VQCPointer<VQCScopeData> lData(lpData, VQPST_Individual, VQPAT_New);
  setPrevScopeData(aBoardId, lData);
}

// ------------------------------------------------------- the pending record

void VQCScopeAgentConsolidator::setPrevScopeData(std::uint32_t aBoardId, VQCPointer<VQCScopeData> const& acrScopeData) {
  VQCScopeAgentTrace lTrace("setPrevScopeData", cFile);
  // Allocated before anything changes, so a failure here leaves the earlier pending record in
  // place.
  VQCPointer<VQCScopeAgentRecord> lRecord(new (std::nothrow) VQCScopeAgentRecord(acrScopeData), VQPST_Individual,
                                          VQPAT_New);
  // Uses the board of the outgoing record, so it must run before mPrevBoardId is overwritten.
  // Until this point the pending record is in no list.
  if (mHasPrevScopeData) getRecordList(mPrevBoardId)->addRecord(mPrevRecord);
  mPrevScopeData = acrScopeData;
  mPrevRecord = lRecord;
  mPrevBoardId = aBoardId;
  mHasPrevScopeData = true;
  // Counted as soon as the record becomes pending, so moving it to a list later adds nothing.
  mCollectedSize.fetch_add(acrScopeData->eventDataSize(), std::memory_order_relaxed);
}

void VQCScopeAgentConsolidator::clearPrevScopeData() {
  VQCScopeAgentTrace lTrace("clearPrevScopeData", cFile);
  if (!mHasPrevScopeData) return;
  // The list gets the record before the members are released, and its board's list must still
  // exist; that is why lists are cleared only after this call.
  getRecordList(mPrevBoardId)->addRecord(mPrevRecord);
  mHasPrevScopeData = false;
  sRelease(mPrevRecord);
  sRelease(mPrevScopeData);
}

void VQCScopeAgentConsolidator::appendToPrevScopeData(std::uint8_t const* apBytes, std::uint32_t aLength) {
  VQCScopeAgentTrace lTrace("appendToPrevScopeData", cFile);
  // Does not check for room: the caller asks canAppendToPrevScopeData first. The appended bytes
  // also count as one more occurrence and enter the collected size.
  mPrevScopeData->appendEventData(apBytes, aLength);
  mPrevRecord->incrementOccurrences();
  mCollectedSize.fetch_add(aLength, std::memory_order_relaxed);
}

// ------------------------------------------------------------ record lists

void VQCScopeAgentConsolidator::createRecordLists(std::uint32_t acAdapters) {
  VQCScopeAgentTrace lTrace("createRecordLists", cFile);
  // Boards are numbered from 0, so 2 adapters give lists 0 and 1, and processScopeEvent skips an
  // event for board 2. No lock is taken here; handOverRecordLists calls it with mMutex held.
  for (std::uint32_t lBoard = 0; lBoard < acAdapters; ++lBoard) {
    VQCPointer<VQCScopeAgentRecordList> lList(new (std::nothrow) VQCScopeAgentRecordList(lBoard), VQPST_Individual,
                                              VQPAT_New);
    mRecordLists.insert(lBoard, lList);
  }
}

void VQCScopeAgentConsolidator::handOverRecordLists(std::uint32_t acAdapters,
                                                    std::vector<VQCPointer<VQCScopeAgentRecordList> >& arLists) {
  VQCScopeAgentTrace lTrace("handOverRecordLists", cFile);
  VQCMutexGuard lGuard(mMutex);
  // Comes first so that the pending record leaves with the outgoing lists. It also makes the next
  // event start a new record rather than alter one already handed over.
  clearPrevScopeData();
  // Copying the pointers gives the caller its own share, which keeps the lists alive through
  // clearRecordLists. Entries already in arLists stay.
  for (auto lIt = mRecordLists.begin(); lIt != mRecordLists.end(); ++lIt) arLists.push_back(lIt->second);
  clearRecordLists();
  createRecordLists(acAdapters);
  // Falls under the same lock as the exchange, so no event's bytes can be counted between the two
  // and then wiped.
  resetCollectedSize();
  lGuard.unlock();
}

// ------------------------------------------------------------------ targets

bool VQCScopeAgentConsolidator::addFcTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget) {
  VQCMutexGuard lGuard(mMutex);
  // Test and insertion share one lock, so of two threads adding the same address just one gets
  // true. The first target stays. RSCN lookups use a 24-bit address, so a key with higher bits set
  // would not be found.
  bool const lAdded = !mFcTargets.hasKey(acrTarget->getFcAddress());
  if (lAdded) mFcTargets.insert(acrTarget->getFcAddress(), acrTarget);
  lGuard.unlock();
  return lAdded;
}

bool VQCScopeAgentConsolidator::addWwpnTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget) {
  // Built by the same function as in __findWwpnTarget, from the port name and not the node name.
  // As with addFcTarget, a duplicate is refused with false and the existing target kept.
  std::uint64_t const lKey = wwpnKey(acrTarget->getPortName()->getBinaryForm());
  VQCMutexGuard lGuard(mMutex);
  bool const lAdded = !mWwpnTargets.hasKey(lKey);
  if (lAdded) mWwpnTargets.insert(lKey, acrTarget);
  lGuard.unlock();
  return lAdded;
}
