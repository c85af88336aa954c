// The twenty fabric, SCSI, board and adapter events the scope agent watches,
// one class each, and VQCScopeAgentEventCatalogue, which holds one instance of
// each in registration order and finds them by key form. Category-0 events are
// the library's own event classes (the subcategory is their mask bit); they
// exist only for registration.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTEVENTCATALOGUE_H
#define VQ_SCOPEAGENT_SCOPEAGENTEVENTCATALOGUE_H

#include <cstdint>

#include "Pointer.h"
#include "ScopeEvent.h"
#include "VQList.h"
#include "VQMap.h"

#define VQ_SCOPE_EVENT_CLASS(Name, Category, Subcategory) \
  class Name : public VQCScopeEvent {                      \
   public:                                                 \
    Name() : VQCScopeEvent(Category, Subcategory) {}       \
  };

VQ_SCOPE_EVENT_CLASS(VQCElsPlogiScopeEvent, 1, 1)
VQ_SCOPE_EVENT_CLASS(VQCElsPrloScopeEvent, 1, 2)
VQ_SCOPE_EVENT_CLASS(VQCElsAdiscScopeEvent, 1, 4)
VQ_SCOPE_EVENT_CLASS(VQCElsLsrjtScopeEvent, 1, 8)
VQ_SCOPE_EVENT_CLASS(VQCElsLogoScopeEvent, 1, 16)
VQ_SCOPE_EVENT_CLASS(VQCElsRscnScopeEvent, 0, 2)
VQ_SCOPE_EVENT_CLASS(VQCFabricFbsyScopeEvent, 2, 1)
VQ_SCOPE_EVENT_CLASS(VQCFabricPbsyScopeEvent, 2, 2)
VQ_SCOPE_EVENT_CLASS(VQCFabricFcprdchkerrScopeEvent, 2, 4)
VQ_SCOPE_EVENT_CLASS(VQCScsiQfullScopeEvent, 4, 1)
VQ_SCOPE_EVENT_CLASS(VQCScsiDevbsyScopeEvent, 4, 2)
VQ_SCOPE_EVENT_CLASS(VQCScsiCheckconditionScopeEvent, 4, 4)
VQ_SCOPE_EVENT_CLASS(VQCScsiLunresetScopeEvent, 4, 8)
VQ_SCOPE_EVENT_CLASS(VQCScsiTgtresetScopeEvent, 4, 16)
VQ_SCOPE_EVENT_CLASS(VQCScsiBusresetScopeEvent, 4, 32)
VQ_SCOPE_EVENT_CLASS(VQCScsiVarquedepthScopeEvent, 4, 64)
VQ_SCOPE_EVENT_CLASS(VQCBoardPortinterrScopeEvent, 8, 1)
VQ_SCOPE_EVENT_CLASS(VQCBoardLinkatteScopeEvent, 0, 1)
VQ_SCOPE_EVENT_CLASS(VQCBoardTemperatureScopeEvent, 0, 32)
VQ_SCOPE_EVENT_CLASS(VQCAdapterArrivalScopeEvent, 16, 1)

#undef VQ_SCOPE_EVENT_CLASS

class VQCScopeAgentEventCatalogue {
 public:
  // Builds the full catalogue, logging one line per event.
  VQCScopeAgentEventCatalogue();
  virtual ~VQCScopeAgentEventCatalogue() {}

  // The events in registration order.
  VQCList<VQCPointer<VQCScopeEvent> >& getEvents() { return mEventList; }
  // The event of a key form; VQCNotFoundEx when the catalogue has none.
  VQCPointer<VQCScopeEvent>& getEvent(std::uint16_t aKeyform) { return mEvents.get(aKeyform); }

 private:
  void insertEvent(VQCPointer<VQCScopeEvent> const& acrEvent);

  VQCMap<std::uint16_t, VQCPointer<VQCScopeEvent> > mEvents;
  VQCList<VQCPointer<VQCScopeEvent> > mEventList;
};

#endif
