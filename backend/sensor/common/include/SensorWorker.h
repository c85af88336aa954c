// Thread 3 of quv-sn: replays the Collector backup file, then serves every
// Collector request of the task queue (queue 0) through the feature module
// of its type and queues the responses (queue 1) for the response handler.
#ifndef VQ_SENSOR_SENSORWORKER_H
#define VQ_SENSOR_SENSORWORKER_H

#include "Buffer.h"
#include "ConditionWaitThreadComponent.h"
#include "Pointer.h"

class VQCSensorSystem;

void* SensorWorkerThreadProcedure(void* apArgs);

// The request type a backup-file line stands for: 2 for "LATENCY_EN", 3 for
// "SCOPE_EN" (the first word, exact), 0 for any other line.
unsigned char parseBackupFileLine(char const* apLine);

// Hands every line of the Collector backup file to the module of its type;
// lines of no known kind are skipped (traced only). No file, or one that is not
// a regular file, nothing to do. Only the first cCollectorFileLimit bytes
// are replayed (the rest is logged once and ignored), a stop of the sensor
// ends the replay at the next line, and a read error is logged and ends it.
void ReplayCollectorBackupFile(VQCSensorSystem* apSystem);

// Serves one raw request as the worker does, with everything that follows it
// (responses queued, the scope retry). A message that is not a request of a
// known version is logged and dropped. Halting exceptions (sniff mode's exit
// condition among them) and other unexpected failures pass to the caller.
void ServeRequest(VQCSensorSystem* apSystem, VQCPointer<VQCBuffer> const& acrRequest);

class VQCSensorWorker : public VQCConditionWaitThreadComponent {
 public:
  static constexpr char const* cName = "Sensor Worker Thread";

  explicit VQCSensorWorker(VQCSystemInterface* apSystem);
  ~VQCSensorWorker() override;
};

#endif
