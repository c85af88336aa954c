// VQCScopeAgentInitiator: one FC initiator port of the host as the vendor
// library knows it (board number, node and port WWN) and the event
// registrations the agent holds for it (key form -> library handle).
#ifndef VQ_SCOPEAGENT_SCOPEAGENTINITIATOR_H
#define VQ_SCOPEAGENT_SCOPEAGENTINITIATOR_H

#include <cstdint>

#include "Pointer.h"
#include "ScopeEvent.h"
#include "VQMap.h"
#include "WorldWideName.h"

class VQCScopeAgentInitiator {
 public:
  typedef VQCMap<std::uint16_t, std::uint32_t>::iterator RegEventIterator;

  VQCScopeAgentInitiator(std::uint32_t aBoardId, VQCPointer<VQCWorldWideName> const& acrNodeName,
                         VQCPointer<VQCWorldWideName> const& acrPortName)
      : mBoardId(aBoardId), mNodeName(acrNodeName), mPortName(acrPortName) {}
  virtual ~VQCScopeAgentInitiator() {}

  std::uint32_t getBoardId() const { return mBoardId; }
  VQCPointer<VQCWorldWideName>& getNodeName() { return mNodeName; }
  VQCPointer<VQCWorldWideName>& getPortName() { return mPortName; }
  // "node.port", the name the sensor's I/O tree gives the initiator.
  VQCString getName() const {
    VQCString lName(mNodeName->getStringForm());
    lName += ".";
    lName += mPortName->getStringForm();
    return lName;
  }

  // Files the handle under the event's key form; a key form filed already
  // is logged and gets the new handle.
  void addRegEvent(VQCPointer<VQCScopeEvent> const& acrEvent, std::uint32_t aHandle);
  RegEventIterator beginRegEvents() { return mRegEvents.begin(); }
  RegEventIterator endRegEvents() { return mRegEvents.end(); }
  unsigned int numberOfRegEvents() const { return mRegEvents.size(); }
  void clearRegEvents() { mRegEvents.clear(); }

 private:
  std::uint32_t mBoardId;
  VQCPointer<VQCWorldWideName> mNodeName;
  VQCPointer<VQCWorldWideName> mPortName;
  VQCMap<std::uint16_t, std::uint32_t> mRegEvents;
};

#endif
