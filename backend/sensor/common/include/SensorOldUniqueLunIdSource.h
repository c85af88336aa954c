// VQCSensorOldUniqueLunIdSource: where the encoding of a SCSI LUN descriptor
// learns the former unique LUN id of a LUN id (the data manager, which asks
// its tree builder). A captured-data stream without a source knows none.
#ifndef VQ_SENSOR_SENSOROLDUNIQUELUNIDSOURCE_H
#define VQ_SENSOR_SENSOROLDUNIQUELUNIDSOURCE_H

#include "VQString.h"

class VQCSensorOldUniqueLunIdSource {
 public:
  virtual ~VQCSensorOldUniqueLunIdSource() {}
  // Whether the LUN id has an old unique LUN id, and then that id in
  // arOldId. Called from the thread that encodes, for every LUN descriptor
  // written, and most LUNs have none: no exception says so.
  virtual bool findOldUniqueLunId(VQCString const& acrLunId, VQCString& arOldId) const = 0;
};

#endif
