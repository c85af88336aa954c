// VQCCallbackEventData: one event as a vendor-library callback reported it,
// carried from the callback into event processing: board, a port WWN,
// category, subcategory and the payload inside the library's own buffer (not
// owned; valid for the duration of the callback).
#ifndef VQ_AGENTCOMMON_CALLBACKEVENTDATA_H
#define VQ_AGENTCOMMON_CALLBACKEVENTDATA_H

#include <cstdint>
#include <cstring>

class VQCCallbackEventData {
 public:
  VQCCallbackEventData(std::uint32_t aBoardId, std::uint8_t const* apWwn, std::uint32_t aCategory,
                       std::uint32_t aSubcategory, std::uint8_t const* apData, std::uint32_t aDataLength)
      : mBoardId(aBoardId), mCategory(aCategory), mSubcategory(aSubcategory), mpData(apData), mDataLength(aDataLength) {
    if (apWwn != 0) {
      std::memcpy(mWwn, apWwn, sizeof mWwn);
    } else {
      std::memset(mWwn, 0, sizeof mWwn);
    }
  }

  std::uint32_t getBoardId() const { return mBoardId; }
  std::uint8_t const* getWwn() const { return mWwn; }
  std::uint32_t getCategory() const { return mCategory; }
  std::uint32_t getSubcategory() const { return mSubcategory; }
  std::uint8_t const* getData() const { return mpData; }
  std::uint32_t getDataLength() const { return mDataLength; }

 private:
  std::uint32_t mBoardId;
  std::uint8_t mWwn[8];
  std::uint32_t mCategory;
  std::uint32_t mSubcategory;
  std::uint8_t const* mpData;
  std::uint32_t mDataLength;
};

#endif
