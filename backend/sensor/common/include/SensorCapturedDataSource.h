// VQCSensorCapturedDataSource: what the generic feature module asks of the
// data manager for a regular GetData. The data manager implements it; until
// the sensor has one, the system object holds none and a regular GetData is
// answered with a failure response.
#ifndef VQ_SENSOR_SENSORCAPTUREDDATASOURCE_H
#define VQ_SENSOR_SENSORCAPTUREDDATASOURCE_H

#include "Buffer.h"
#include "IpAddress.h"
#include "Pointer.h"
#include "VQList.h"

class VQCSensorCapturedDataSource {
 public:
  virtual ~VQCSensorCapturedDataSource() {}

  // Appends the encoded captured-data units of the windows (S1, E1] and
  // (S2, E2], then one end-of-data response, to arResponses.
  virtual void getCapturedData(unsigned int acS1, unsigned int acE1, unsigned int acS2, unsigned int acE2,
                               unsigned char acMergeFlags, unsigned int acResponseMessageVersion,
                               unsigned int acCapturedDataVersion, unsigned int acRequestNo,
                               VQCPointer<VQCIpAddress> const& acrSensorAddress,
                               VQCList<VQCPointer<VQCBuffer> >& arResponses) = 0;
};

#endif
