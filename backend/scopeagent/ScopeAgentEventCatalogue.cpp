// The event catalogue: the twenty watched events in registration order.
#include "ScopeAgentEventCatalogue.h"

#include <new>

#include "Log.h"

namespace {
char const* const cFile = "backend/scopeagent/ScopeAgentEventCatalogue";

// Builds one event of type E on the heap and wraps it in the shared base pointer. The name goes
// only into the log line, so changing it has no effect on how the event is stored or looked up.
template <class E>
VQCPointer<VQCScopeEvent> sMake(char const* acpName) {
  VQ_LOG(VQLL_Info, "-I-", "VQCScopeAgentEventCatalogue", cFile, "Inserting %s ScopeEvent into Events Catalogue",
         acpName);
  return VQCPointer<VQCScopeEvent>(new (std::nothrow) E(), VQPST_Individual, VQPAT_New);
}
}  // namespace

// The order of these calls is the order of mEventList, since insertEvent appends. A new event type
// needs its own call here to be in either container.
VQCScopeAgentEventCatalogue::VQCScopeAgentEventCatalogue() {
  VQ_TRACE("VQCScopeAgentEventCatalogue", cFile, "Entered");
  insertEvent(sMake<VQCElsPlogiScopeEvent>("ElsPlogi"));
  insertEvent(sMake<VQCElsPrloScopeEvent>("ElsPrlo"));
  insertEvent(sMake<VQCElsAdiscScopeEvent>("ElsAdisc"));
  insertEvent(sMake<VQCElsLsrjtScopeEvent>("ElsLsrjt"));
  insertEvent(sMake<VQCElsLogoScopeEvent>("ElsLogo"));
  insertEvent(sMake<VQCElsRscnScopeEvent>("ElsRscn"));
  insertEvent(sMake<VQCFabricFbsyScopeEvent>("FabricFbsy"));
  insertEvent(sMake<VQCFabricPbsyScopeEvent>("FabricPbsy"));
  insertEvent(sMake<VQCFabricFcprdchkerrScopeEvent>("FabricFcprdchkerr"));
  insertEvent(sMake<VQCScsiQfullScopeEvent>("ScsiQfull"));
  insertEvent(sMake<VQCScsiDevbsyScopeEvent>("ScsiDevbsy"));
  insertEvent(sMake<VQCScsiCheckconditionScopeEvent>("ScsiCheckcondition"));
  insertEvent(sMake<VQCScsiLunresetScopeEvent>("ScsiLunreset"));
  insertEvent(sMake<VQCScsiTgtresetScopeEvent>("ScsiTgtreset"));
  insertEvent(sMake<VQCScsiBusresetScopeEvent>("ScsiBusreset"));
  insertEvent(sMake<VQCScsiVarquedepthScopeEvent>("ScsiVarquedepth"));
  insertEvent(sMake<VQCBoardPortinterrScopeEvent>("BoardPortinterr"));
  insertEvent(sMake<VQCBoardLinkatteScopeEvent>("BoardLinkatte"));
  insertEvent(sMake<VQCBoardTemperatureScopeEvent>("BoardTemperature"));
  insertEvent(sMake<VQCAdapterArrivalScopeEvent>("AdapterArrival"));
  VQ_TRACE("VQCScopeAgentEventCatalogue", cFile, "Left");
}

// Puts the same shared event into both containers: the list serves walks in insertion order, and
// the map finds an event by keyform. Both have to be filled together, because unregistering starts
// from a stored keyform and needs the event back.
void VQCScopeAgentEventCatalogue::insertEvent(VQCPointer<VQCScopeEvent> const& acrEvent) {
  mEventList.push_back(acrEvent);
  // The key comes from the event itself, so two events in the catalogue must not share a keyform.
  mEvents.insert(acrEvent->getKeyform(), acrEvent);
}
