// Thread 1 of quv-sn: reads each Collector request from the request segment
// (reader 0) and, once the worker runs, puts it on the task queue (queue 0).
// It never looks inside a message.
#ifndef VQ_SENSOR_SENSORREQUESTHANDLER_H
#define VQ_SENSOR_SENSORREQUESTHANDLER_H

#include "TimedWaitThreadComponent.h"

void* RequestListenerThreadProcedure(void* apArgs);

class VQCSensorRequestHandler : public VQCTimedWaitThreadComponent {
 public:
  static constexpr char const* cName = "SensorRequestHandler";

  VQCSensorRequestHandler(VQCSystemInterface* apSystem, unsigned int acWaitTime);
  ~VQCSensorRequestHandler() override;
};

#endif
