// VQCSensorImmediateCollector: what the generic feature module asks of the
// Quillon data poller (thread component 4): keep an immediate GetData until
// the next collection, then put it back on the task queue, and take a new
// collection period. The request is handed over encoded, as the task queue
// holds it, so that it can be queued again unchanged and is never lost.
#ifndef VQ_SENSOR_SENSORIMMEDIATECOLLECTOR_H
#define VQ_SENSOR_SENSORIMMEDIATECOLLECTOR_H

#include "Buffer.h"
#include "Pointer.h"

class VQCSensorImmediateCollector {
 public:
  virtual ~VQCSensorImmediateCollector() {}

  // Keeps the encoded request (already turned into a regular GetData),
  // marks an immediate collection and wakes the poller.
  virtual void doImmediateCollection(VQCPointer<VQCBuffer> const& acrEncodedRequest) = 0;
  // The new collection period in seconds; the poller reports it when it wakes.
  virtual void setCollectionPeriod(unsigned int acSeconds) = 0;
};

#endif
