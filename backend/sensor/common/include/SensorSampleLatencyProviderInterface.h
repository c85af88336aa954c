// VQCSensorSampleLatencyProviderInterface: how the sample-latency adapter
// reaches the sample-latency poller: programming, collection, stop.
#ifndef VQ_SENSOR_SAMPLELATENCYPROVIDERINTERFACE_H
#define VQ_SENSOR_SAMPLELATENCYPROVIDERINTERFACE_H

#include <cstdint>

#include "Pointer.h"

class VQCSensorIoTree;

class VQCSensorSampleLatencyProviderInterface {
 public:
  virtual ~VQCSensorSampleLatencyProviderInterface() {}
  // Programs the histograms; VQCInvalidEx (6) for a bad programming.
  virtual void setBuckets(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) = 0;
  // Files one latency payload per sampled path (or LUN) of the tree under
  // the time, and starts the histograms afresh.
  virtual void getLatencyData(VQCPointer<VQCSensorIoTree> const& acrTree, uint32_t aTime) = 0;
  virtual void stop() = 0;
};

#endif
