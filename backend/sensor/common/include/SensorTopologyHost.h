// VQCSensorTopologyHost: what the tree builder and the data manager reach of
// the sensor's system object: the flags that discovery sets (the vendor
// library found adapters, they support the vendor API, the multipath driver
// is active) and that a GetData answer reads. The system object implements
// it; tests hand in a plain one.
#ifndef VQ_SENSOR_SENSORTOPOLOGYHOST_H
#define VQ_SENSOR_SENSORTOPOLOGYHOST_H

class VQCSensorTopologyHost {
 public:
  virtual ~VQCSensorTopologyHost() {}

  virtual void setQuvFcSupported(bool acValue) = 0;
  virtual void setQuvAdapters(bool acValue) = 0;
  virtual void setMultipathActive(bool acValue) = 0;
  virtual bool isMultipathActive() const = 0;
};

// The flags as plain members, for a host that keeps nothing else.
class VQCSensorTopologyFlags : public VQCSensorTopologyHost {
 public:
  VQCSensorTopologyFlags() : mQuvFcSupported(false), mQuvAdapters(false), mMultipathActive(false) {}

  void setQuvFcSupported(bool acValue) override { mQuvFcSupported = acValue; }
  void setQuvAdapters(bool acValue) override { mQuvAdapters = acValue; }
  void setMultipathActive(bool acValue) override { mMultipathActive = acValue; }
  bool isMultipathActive() const override { return mMultipathActive; }
  bool isQuvFcSupported() const { return mQuvFcSupported; }
  bool hasQuvAdapters() const { return mQuvAdapters; }

 private:
  bool mQuvFcSupported;
  bool mQuvAdapters;
  bool mMultipathActive;
};

#endif
