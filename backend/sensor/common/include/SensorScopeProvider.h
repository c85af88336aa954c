// VQCSensorScopeProvider: what the generic feature module asks of the
// scope-agent interface. The system object holds one only with FC support
// and vendor-API adapters.
#ifndef VQ_SENSOR_SENSORSCOPEPROVIDER_H
#define VQ_SENSOR_SENSORSCOPEPROVIDER_H

class VQCSensorScopeProvider {
 public:
  virtual ~VQCSensorScopeProvider() {}

  // Tells the scope agent the new collection period; a VQCException on failure.
  virtual void setCollectionPeriod(unsigned int acSeconds) = 0;
  // Sends the scope agent its ShutDown command; a VQCException on failure.
  virtual void shutDown() = 0;
};

#endif
