// VQCSensorCollectionHost: what the collection side of the sensor (the
// Quillon data poller, the sample-latency poller's thread) asks of the
// process object, so that it is built and tested without the daemon: the
// adapter registry, the tree users, the data manager's tree and data
// controller, the FC flags and the pending latency programming. The sensor's
// system object implements it.
#ifndef VQ_SENSOR_SENSORCOLLECTIONHOST_H
#define VQ_SENSOR_SENSORCOLLECTIONHOST_H

#include "Pointer.h"
#include "SensorDataController.h"
#include "SensorIoTree.h"
#include "SensorLatencyCountersProvider.h"
#include "SensorQAPIAdapterRegistry.h"
#include "SensorTreeUserRegistry.h"

// A latency programming kept for a later boundary: flags 1 applies it at the
// next boundary of the activation period (seconds).
struct VQSLatencyProgramming {
  unsigned char mFlags;
  unsigned int mPeriod;
  unsigned char mSearchType;
  unsigned int mBase;
  unsigned int mStep;
};

class VQCSensorCollectionHost {
 public:
  virtual ~VQCSensorCollectionHost() {}

  virtual VQCPointer<VQCSensorQAPIAdapterRegistry> const& getQAPIAdapterRegistry() const = 0;
  virtual VQCSensorTreeUserRegistry& getTreeUserRegistry() = 0;
  // Both empty until the sensor has a data manager: nothing is collected
  // into data contexts then.
  virtual VQCPointer<VQCSensorIoTree> const& getIoTree() const = 0;
  virtual VQCPointer<VQCSensorDataController> const& getDataController() const = 0;
  // The counters provider the sample-latency poller reads (the diskstats parser).
  virtual VQCPointer<VQCSensorLatencyCountersProvider> getLatencyCountersProvider() const = 0;
  // FC support and vendor-API adapters both found.
  virtual bool hasFc() const = 0;
  virtual void computeTimeZoneOffset() = 0;
  // The pending latency programming, read whole; all zero when none.
  virtual VQSLatencyProgramming getLatencyProgramming() const = 0;
  virtual void setLatencyParams(unsigned char acFlags, unsigned int acPeriod, unsigned char acSearchType,
                                unsigned int acBase, unsigned int acStep) = 0;
};

#endif
