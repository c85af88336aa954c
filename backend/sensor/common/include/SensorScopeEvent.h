// VQCSensorScopeEvent: an event kind that can be written onto the captured-data
// stream: its category and subcategory as two u8 elements.
#ifndef VQ_SENSOR_SENSORSCOPEEVENT_H
#define VQ_SENSOR_SENSORSCOPEEVENT_H

#include "ScopeEvent.h"
#include "SensorNapElement.h"

class VQCSensorScopeEvent : public VQCSensorNapElement, public VQCScopeEvent {
 public:
  VQCSensorScopeEvent(std::uint8_t aCategory, std::uint8_t aSubcategory) : VQCScopeEvent(aCategory, aSubcategory) {}
  ~VQCSensorScopeEvent() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override { return 4; }
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override { return 2; }

  bool operator==(VQCSensorScopeEvent const& acrOther) const {
    return getCategory() == acrOther.getCategory() && getSubcategory() == acrOther.getSubcategory();
  }
};

#endif
