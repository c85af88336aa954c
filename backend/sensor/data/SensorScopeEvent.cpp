/*
 * Encodes a scope event as its category byte followed by its subcategory byte, without data or
 * names.
 */
#include "SensorScopeEvent.h"

#include "SensorCapturedDataStream.h"

void VQCSensorScopeEvent::encode(VQCSensorCapturedDataStream& arStream) {
  std::uint8_t lCategory = getCategory();
  std::uint8_t lSubcategory = getSubcategory();
  arStream << lCategory << lSubcategory;
}
