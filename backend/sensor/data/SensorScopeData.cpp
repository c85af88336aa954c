/*
 * Writes a scope event with its categories, its event data and its node and port names, to a
 * stream or as text. Event data and names are optional, and the stream leaves out what is missing,
 * while the text puts n/a for the names.
 */
#include "SensorScopeData.h"

#include <cstdio>
#include <cstring>

#include "LocalBuffer.h"
#include "SensorCapturedDataStream.h"

void VQCSensorScopeData::encode(VQCSensorCapturedDataStream& arStream) {
  std::uint8_t lCategory = getCategory();
  std::uint8_t lSubcategory = getSubcategory();
  arStream << lCategory << lSubcategory;
  if (eventDataSize() != 0) {
    // The event data goes out as a list with a single buffer.
    VQCList<VQCPointer<VQCBuffer> > lBuffers;
    lBuffers.push_back(getEventData());
    arStream << lBuffers;
  }
  if (hasNames()) {
    VQCLocalBuffer lNode(getNodeName()->getBinaryForm(), VQCWorldWideName::cBinarySize);
    VQCLocalBuffer lPort(getPortName()->getBinaryForm(), VQCWorldWideName::cBinarySize);
    // Node name first, then port name; the text form has them the other way round.
    arStream << static_cast<VQCBuffer const&>(lNode) << static_cast<VQCBuffer const&>(lPort);
  }
}

void VQCSensorScopeData::addStringForm(char* apBuffer) {
  std::sprintf(apBuffer, "CAT=%u SUB=%u ", static_cast<unsigned int>(getCategory()),
               static_cast<unsigned int>(getSubcategory()));
  std::uint32_t lLength = eventDataSize();
  if (hasNames()) {
    std::sprintf(apBuffer + std::strlen(apBuffer), "WWPN=%s WWNN=%s SIZE=%u", getPortName()->getStringForm().get(),
                 getNodeName()->getStringForm().get(), lLength);
  } else {
    std::sprintf(apBuffer + std::strlen(apBuffer), "WWPN=n/a WWNN=n/a SIZE=%u", lLength);
  }
  // Starts on the terminating null, so the data follows the size directly.
  if (lLength != 0) getEventData()->writeAscii(apBuffer + std::strlen(apBuffer));
}
