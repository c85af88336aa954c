// VQCSensorOldUniqueLunIdSource: where the encoding of a SCSI LUN descriptor
// learns the former unique LUN id of a LUN id (the data manager, which asks
// its tree builder). A captured-data stream without a source knows none.
#ifndef VQ_SENSOR_SENSOROLDUNIQUELUNIDSOURCE_H
#define VQ_SENSOR_SENSOROLDUNIQUELUNIDSOURCE_H

#include "VQString.h"

class VQCSensorOldUniqueLunIdSource {
 public:
  virtual ~VQCSensorOldUniqueLunIdSource() {}
  // The old unique LUN id of the LUN id; VQCNotFoundEx "No Old UniqueLunid
  // for the Luid" (8) when there is none. Called from the thread that encodes.
  virtual VQCString getOldUniqueLunId(VQCString const& acrLunId) const = 0;
};

#endif
