// VQCScopeAgentTarget: an FC target the sensor registered: node and port WWN
// and the FC address of its port.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTTARGET_H
#define VQ_SCOPEAGENT_SCOPEAGENTTARGET_H

#include <cstdint>

#include "Pointer.h"
#include "WorldWideName.h"

class VQCScopeAgentTarget {
 public:
  VQCScopeAgentTarget(VQCPointer<VQCWorldWideName> const& acrNodeName, VQCPointer<VQCWorldWideName> const& acrPortName,
                      std::uint32_t aFcAddress)
      : mNodeName(acrNodeName), mPortName(acrPortName), mFcAddress(aFcAddress) {}
  virtual ~VQCScopeAgentTarget() {}

  VQCPointer<VQCWorldWideName>& getNodeName() { return mNodeName; }
  VQCPointer<VQCWorldWideName>& getPortName() { return mPortName; }
  std::uint32_t getFcAddress() const { return mFcAddress; }

 private:
  VQCPointer<VQCWorldWideName> mNodeName;
  VQCPointer<VQCWorldWideName> mPortName;
  std::uint32_t mFcAddress;
};

#endif
