// VQCSensorLibzelProbe: the probing part of the HBA vendor library wrapper
// that discovery uses once at start-up: load it, ask how many adapters it
// sees and whether they support the vendor's scope and latency interface,
// and unload it again. The calls carry the wrapper's names, so the wrapper
// (or a small adapter over it) implements this directly.
#ifndef VQ_SENSOR_SENSORLIBZELPROBE_H
#define VQ_SENSOR_SENSORLIBZELPROBE_H

#include <cstdint>

#include "Pointer.h"

class VQCSensorLibzelProbe {
 public:
  virtual ~VQCSensorLibzelProbe() {}

  // VQCNotFoundEx when the library is missing or disabled.
  virtual void LIBZEL_LoadLibrary() = 0;
  virtual std::uint32_t LIBZEL_Init() = 0;
  virtual std::uint32_t LIBZEL_GetNumberOfAdapters() = 0;
  virtual bool LIBZEL_IsVqapiSupported() = 0;
  virtual void LIBZEL_Close() = 0;
  virtual void LIBZEL_FreeLibrary() = 0;
};

// The probe over the vendor library wrapper VQCLibzelAbs, which loads the
// library VQ_LIBZEL_PATH names (empty when out of memory).
VQCPointer<VQCSensorLibzelProbe> VQNewSensorLibzelProbe();

#endif
