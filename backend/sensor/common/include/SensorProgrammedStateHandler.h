// VQCSensorProgrammedStateHandler: which features the Collector has
// programmed (1 scope, 2 latency). A flag goes from false to true once and
// stays for the run. The flags are atomic: the latency and scope modules set
// them on one thread while the generic module and the worker read them on
// another.
#ifndef VQ_SENSOR_SENSORPROGRAMMEDSTATEHANDLER_H
#define VQ_SENSOR_SENSORPROGRAMMEDSTATEHANDLER_H

#include <atomic>

class VQCSensorProgrammedStateHandler {
 public:
  enum { cScopeFeature = 1, cLatencyFeature = 2 };

  VQCSensorProgrammedStateHandler() : mLatencyProgrammed(false), mScopeProgrammed(false) {}
  virtual ~VQCSensorProgrammedStateHandler() {}

  // A feature other than 1 or 2 is a fatal assertion.
  void setAsProgrammed(unsigned char acFeature);
  bool isProgrammed(unsigned char acFeature) const;
  bool isLatencyProgrammed() const { return mLatencyProgrammed.load(); }

 private:
  std::atomic<bool>& __flag(unsigned char acFeature);

  std::atomic<bool> mLatencyProgrammed;
  std::atomic<bool> mScopeProgrammed;
};

#endif
