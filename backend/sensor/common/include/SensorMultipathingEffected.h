// VQCSensorMultipathingEffected: a component whose keys depend on whether
// multipath pseudo devices are in use (per LUN) or not (per I/O path).
#ifndef VQ_SENSOR_MULTIPATHINGEFFECTED_H
#define VQ_SENSOR_MULTIPATHINGEFFECTED_H

class VQCSensorMultipathingEffected {
 public:
  virtual ~VQCSensorMultipathingEffected() {}
  virtual void setMultipathing(bool aMultipathing) = 0;
};

#endif
