// VQCSensorStringable: anything of the I/O topology with an identity text,
// the key under which the tree, the delta and a LUN's path set file it.
#ifndef VQ_SENSOR_SENSORSTRINGABLE_H
#define VQ_SENSOR_SENSORSTRINGABLE_H

#include "VQString.h"

class VQCSensorStringable {
 public:
  virtual ~VQCSensorStringable() {}
  virtual VQCString const& getStringForm() const = 0;
};

#endif
