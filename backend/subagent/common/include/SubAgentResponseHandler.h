// Thread 1 of quv-sa: reads the sensor's responses from the response segment
// and files them into the response lists.
#ifndef VQ_SUBAGENT_SUBAGENTRESPONSEHANDLER_H
#define VQ_SUBAGENT_SUBAGENTRESPONSEHANDLER_H

#include "TimedWaitThreadComponent.h"

void* SubAgentResponseHandlerThread(void* apArgs);

class VQCResponseHandlerThread : public VQCTimedWaitThreadComponent {
 public:
  VQCResponseHandlerThread(VQCSystemInterface* apSystem, unsigned int acWaitSeconds)
      : VQCThreadComponent(SubAgentResponseHandlerThread, "Response Handler Thread", apSystem),
        VQCTimedWaitThreadComponent(SubAgentResponseHandlerThread, "Response Handler Thread", apSystem, acWaitSeconds) {}
  ~VQCResponseHandlerThread() override {}
};

#endif
