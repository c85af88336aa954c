// Thread 2 of quv-sn: writes the responses the worker queued (queue 1) into
// the response segment (writer 0), one message per write, in queue order.
#ifndef VQ_SENSOR_SENSORRESPONSEHANDLER_H
#define VQ_SENSOR_SENSORRESPONSEHANDLER_H

#include "ConditionWaitThreadComponent.h"

void* ResponseHandlerThreadProcedure(void* apArgs);

class VQCSensorResponseHandler : public VQCConditionWaitThreadComponent {
 public:
  static constexpr char const* cName = "SensorResponseHandler";

  explicit VQCSensorResponseHandler(VQCSystemInterface* apSystem);
  ~VQCSensorResponseHandler() override;
};

#endif
