// VQCScopeAgentProtocolHandler: serves the sensor's commands (StartScope,
// GetScopeData, Stop, RegisterTargets, ShutDown, SetCollectionPeriod; bytes
// in docs/scope-agent.md, "Protocol") and holds the vendor-library callbacks,
// which reach the system object through a pointer its constructor publishes.
// A command that is empty, truncated or of an unknown code is answered with
// failure 6 and the agent goes on.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTPROTOCOLHANDLER_H
#define VQ_SCOPEAGENT_SCOPEAGENTPROTOCOLHANDLER_H

#include <cstdint>

#include "Buffer.h"
#include "Pointer.h"
#include "ScopeEvent.h"
#include "ZelApi.h"

class VQCScopeAgentSystem;

// The callbacks registered with the vendor library. Nothing leaves them: every
// failure is logged and the callback returns to the library.
extern "C" {
void ScopeCb_Generic(std::uint32_t aBoardId, HBA_wwn aWwn, std::uint32_t aCategory, std::uint32_t aSubcategory,
                     void* apContext, VQ_event const* apEvent);
void ScopeCb_ZelRscn(std::uint32_t aBoardId, void const* apPayload, std::uint32_t aLength);
void ScopeCb_ZelLink(std::uint32_t aBoardId, ZEL_link_event const* apLink);
void ScopeCb_ZelTemp(std::uint32_t aBoardId, std::uint32_t aValue1, std::uint32_t aValue2);
}

class VQCScopeAgentProtocolHandler {
 public:
  // The failure code of a command the agent refuses as malformed.
  static constexpr std::uint16_t cMalformedCommand = 6;

  explicit VQCScopeAgentProtocolHandler(VQCScopeAgentSystem* apSystem);
  virtual ~VQCScopeAgentProtocolHandler();

  virtual void process(VQCPointer<VQCBuffer> const& acrCommand, VQCPointer<VQCBuffer>& arResponse);
  virtual void handleStartScopeCommand(VQCPointer<VQCBuffer> const& acrCommand, VQCPointer<VQCBuffer>& arResponse);
  virtual void handleGetScopeDataCommand(VQCPointer<VQCBuffer> const& acrCommand, VQCPointer<VQCBuffer>& arResponse);
  virtual void handleStopCommand(VQCPointer<VQCBuffer> const& acrCommand, VQCPointer<VQCBuffer>& arResponse);
  virtual void handleRegisterTargetsCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                            VQCPointer<VQCBuffer>& arResponse);
  virtual void handleSetCollectionPeriodCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                VQCPointer<VQCBuffer>& arResponse);
  // Answers success, then raises VQCShutDownEx.
  virtual void handleShutDownCommand(VQCPointer<VQCBuffer> const& acrCommand, VQCPointer<VQCBuffer>& arResponse);
  virtual void createSuccessResponse(VQCPointer<VQCBuffer>& arResponse);
  virtual void createFailedResponse(std::uint16_t aCode, VQCPointer<VQCBuffer>& arResponse);

  // Removes every registration the initiators hold (Stop, a repeated
  // StartScope, the agent's end).
  void unregisterEvents();

 private:
  // Registers one catalogue event for one initiator; false when the
  // registration failed in a way that fails StartScope.
  bool __registerEvent(std::uint32_t aBoardId, VQCPointer<VQCScopeEvent> const& acrEvent);

  VQCScopeAgentSystem* mpScopeAgentSystem;
};

#endif
