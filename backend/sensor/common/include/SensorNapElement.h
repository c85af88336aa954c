// VQCSensorNapElement: everything the sensor writes onto a captured-data stream.
// The three operations agree for every element: encodeSize is exactly the
// number of bytes encode writes, numEncodedElements the number of top-level
// elements it writes (a vector or structure counts as one). The record writer
// makes room from the first and counts structures with the last.
#ifndef VQ_SENSOR_SENSORNAPELEMENT_H
#define VQ_SENSOR_SENSORNAPELEMENT_H

#include <cstdint>

class VQCSensorCapturedDataStream;

class VQCSensorNapElement {
 public:
  virtual ~VQCSensorNapElement() {}
  virtual std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) = 0;
  virtual void encode(VQCSensorCapturedDataStream& arStream) = 0;
  virtual std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) = 0;
};

#endif
