// Thread 1 of quv-sca: waits for a command on the command fifo, has the
// protocol handler serve it and writes the one response to the output fifo.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTCOMMANDHANDLER_H
#define VQ_SCOPEAGENT_SCOPEAGENTCOMMANDHANDLER_H

#include "TimedWaitThreadComponent.h"

void* CommandHandlerThreadProcedure(void* apArgs);

class VQCScopeAgentCommandHandler : public VQCTimedWaitThreadComponent {
 public:
  static constexpr char const* cName = "ScopeAgentCommandHandler";

  VQCScopeAgentCommandHandler(VQCSystemInterface* apSystem, unsigned int acWaitSeconds)
      : VQCThreadComponent(CommandHandlerThreadProcedure, cName, apSystem),
        VQCTimedWaitThreadComponent(CommandHandlerThreadProcedure, cName, apSystem, acWaitSeconds) {}
  ~VQCScopeAgentCommandHandler() override {}
};

#endif
