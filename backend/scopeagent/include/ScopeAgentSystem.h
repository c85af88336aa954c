// VQCScopeAgentSystem: the system object of quv-sca. It loads the vendor event
// library and makes one initiator per adapter, creates the command and output
// fifo ends (reader 0, writer 0), the protocol handler, the event catalogue
// and the heartbeat and command threads, and owns the consolidation state
// (VQCScopeAgentConsolidator) that the callbacks and the commands share.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTSYSTEM_H
#define VQ_SCOPEAGENT_SCOPEAGENTSYSTEM_H

#include <cstdint>

#include "AgentHeartbeatHandler.h"
#include "AgentSystem.h"
#include "LibzelAbs.h"
#include "Pointer.h"
#include "ScopeAgentConsolidator.h"
#include "ScopeAgentEventCatalogue.h"
#include "ScopeAgentInitiator.h"
#include "ScopeAgentTarget.h"
#include "VQMap.h"
#include "VQString.h"

class VQCScopeAgentProtocolHandler;

// The lines of the agent's heartbeat thread (thread 0).
extern VQSAgentHeartbeatTexts const gcScopeAgentHeartbeatTexts;

class VQCScopeAgentSystem : public VQCAgentSystem {
 public:
  typedef VQCMap<std::uint32_t, VQCPointer<VQCScopeAgentInitiator> >::iterator InitiatorIterator;

  static constexpr unsigned int cCommandWaitSeconds = 3;

  explicit VQCScopeAgentSystem(VQCString const& acrName);
  ~VQCScopeAgentSystem() override;

  void preInit() override;
  void init() override;
  void postDestroy() override;
  void destroy() override;
  void setCmdLineArgDescs() override;
  void displayHelp() override;

  // Loads the library and makes the initiators and record lists; the three
  // exits (no library, no adapter, old driver) raise VQCExitConditionEx.
  void initLibzel();
  // The protocol handler and the event catalogue.
  void initScopeAgentHandlers();

  VQCPointer<VQCLibzelAbs>& getLibzel() { return mLibzel; }
  VQCPointer<VQCScopeAgentEventCatalogue>& getEventCatalogue() { return mEventCatalogue; }
  VQCPointer<VQCScopeAgentProtocolHandler>& getProtocolHandler() { return mProtocolHandler; }
  VQCScopeAgentConsolidator& getConsolidator() { return mConsolidator; }

  // Initiators by board; filled by initLibzel, only read afterwards.
  VQCPointer<VQCScopeAgentInitiator>& getInitiator(std::uint32_t aBoardId) { return mInitiators.get(aBoardId); }
  bool hasInitiator(std::uint32_t aBoardId) const { return mInitiators.hasKey(aBoardId); }
  InitiatorIterator beginInitiators() { return mInitiators.begin(); }
  InitiatorIterator endInitiators() { return mInitiators.end(); }

  // File a registered target (the first under an address or WWN stays).
  void addFcTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget);
  void addWwpnTarget(VQCPointer<VQCScopeAgentTarget> const& acrTarget);

  // Closes and unloads the vendor library.
  void closeLibzel();

  void setCommandFifoPath(VQCString const& acrPath) { mCommandFifoPath = acrPath; }
  VQCString getCommandFifoPath() const { return mCommandFifoPath; }
  void setOutputFifoPath(VQCString const& acrPath) { mOutputFifoPath = acrPath; }
  VQCString getOutputFifoPath() const { return mOutputFifoPath; }

 private:
  void __exitLibzel(char const* acpText);

  VQCPointer<VQCLibzelAbs> mLibzel;
  VQCMap<std::uint32_t, VQCPointer<VQCScopeAgentInitiator> > mInitiators;
  VQCPointer<VQCScopeAgentProtocolHandler> mProtocolHandler;
  VQCPointer<VQCScopeAgentEventCatalogue> mEventCatalogue;
  VQCScopeAgentConsolidator mConsolidator;
  VQCString mCommandFifoPath;
  VQCString mOutputFifoPath;
};

#endif
