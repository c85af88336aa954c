// VQCSensorCommandHandler: the sensor's text command listener (thread 6). It
// waits for a command on the command fifo (reader 1), parses it with the
// command table, runs its handler and writes the reply on the status fifo
// (writer 1): a u32 length in host byte order (the text plus its NUL), then
// the text and a NUL. Every command that does not end the thread gets exactly
// one reply.
#ifndef VQ_SENSOR_COMMANDHANDLER_H
#define VQ_SENSOR_COMMANDHANDLER_H

#include "SensorCommandTable.h"
#include "TimedWaitThreadComponent.h"

void* CommandListenerThreadProcedure(void* apArgs);

class VQCSensorCommandHandler : public VQCTimedWaitThreadComponent {
 public:
  // Serves the sensor's own command table, which it fills (sInitCommandMap).
  VQCSensorCommandHandler(VQCSystemInterface* apSystem, unsigned int aWaitTime);
  // Serves the given table, which must outlive the handler.
  VQCSensorCommandHandler(VQCSystemInterface* apSystem, unsigned int aWaitTime, VQCSensorCommandTable const& acrTable);
  ~VQCSensorCommandHandler() override {}

  VQCSensorCommandTable const& getCommandTable() const { return mrTable; }

  // The channels by number, and the most the sensor takes of one command.
  static constexpr unsigned int cCommandReader = 1;
  static constexpr unsigned int cStatusWriter = 1;
  static constexpr unsigned int cCommandBufferSize = 100;

 private:
  VQCSensorCommandTable const& mrTable;
};

#endif
