// VQCScopeEvent: the kind of a fabric, SCSI, board or adapter event, named by
// its category and subcategory. The key form puts both into one number:
// category << 8 | subcategory.
#ifndef VQ_AGENTCOMMON_SCOPEEVENT_H
#define VQ_AGENTCOMMON_SCOPEEVENT_H

#include <cstdint>

class VQCScopeEvent {
 public:
  VQCScopeEvent(std::uint8_t aCategory, std::uint8_t aSubcategory) : mCategory(aCategory), mSubcategory(aSubcategory) {}
  virtual ~VQCScopeEvent() {}

  std::uint8_t getCategory() const { return mCategory; }
  std::uint8_t getSubcategory() const { return mSubcategory; }
  std::uint16_t getKeyform() const { return static_cast<std::uint16_t>((mCategory << 8) | mSubcategory); }

 private:
  std::uint8_t mCategory;
  std::uint8_t mSubcategory;
};

#endif
