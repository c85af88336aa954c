// VQCSensorScopeProvider: the sensor's scope provider, the scope-agent
// interface seen by the FC vendor-API adapter (start, collect, stop) and by
// the generic feature module (collection period). The system object holds
// one only with FC support and vendor-API adapters.
#ifndef VQ_SENSOR_SENSORSCOPEPROVIDER_H
#define VQ_SENSOR_SENSORSCOPEPROVIDER_H

#include <cstdint>

#include "Pointer.h"

class VQCSensorIoTree;

class VQCSensorScopeProvider {
 public:
  virtual ~VQCSensorScopeProvider() {}

  // Each raises a VQCException on failure (the scope agent's failure code,
  // a channel fault, or the sensor stopping during the wait).
  // Starts scope collection with the scope-data limit (the sensor passes 1000).
  virtual void startScope(std::uint32_t aLimit) = 0;
  // Fetches the records collected since the last call and files them into the
  // tree's FC initiators under the collection's boundary time.
  virtual void getScopeData(VQCPointer<VQCSensorIoTree> const& acrTree, std::uint32_t aCollectionTime) = 0;
  // Tells the scope agent the new collection period.
  virtual void setCollectionPeriod(unsigned int acSeconds) = 0;
  // Stops scope collection.
  virtual void stop() = 0;
  // Sends the scope agent its ShutDown command.
  virtual void shutDown() = 0;
};

#endif
