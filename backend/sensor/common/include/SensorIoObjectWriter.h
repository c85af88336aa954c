// The node and path writers of the captured-data stream: an I/O node or path
// is written as its data context (descriptor and records, split over units
// by the record writer) and is then marked recorded, whether it was written
// or left out. Write contexts of one kind one after another and close the
// context vector (gcEndContextVector) before another kind.
#ifndef VQ_SENSOR_SENSORIOOBJECTWRITER_H
#define VQ_SENSOR_SENSORIOOBJECTWRITER_H

#include "Pointer.h"
#include "SensorCapturedDataStream.h"
#include "SensorIoNode.h"
#include "SensorIoPath.h"

VQCSensorCapturedDataStream& operator<<(VQCSensorCapturedDataStream& arStream,
                                        VQCPointer<VQCSensorIoNode> const& acrNode);
VQCSensorCapturedDataStream& operator<<(VQCSensorCapturedDataStream& arStream,
                                        VQCPointer<VQCSensorIoPath> const& acrPath);

#endif
