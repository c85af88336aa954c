// VQCSensorPrintable: the common interface of the printable objects of the
// I/O topology (descriptors, nodes and paths); it has no operation of its own.
#ifndef VQ_SENSOR_SENSORPRINTABLE_H
#define VQ_SENSOR_SENSORPRINTABLE_H

class VQCSensorPrintable {
 public:
  virtual ~VQCSensorPrintable() {}
};

#endif
