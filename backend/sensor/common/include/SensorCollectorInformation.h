// VQCSensorCollectorInformation: what the sensor knows of its Collector: the
// identity from its Handshake, its address, and the message versions
// negotiated from the Collector's capability and the sensor's own.
//
// The worker and the command thread read and replace these fields at the
// same time, so every field is read and replaced under one mutex, and the
// getters hand out copies: a reader always sees a whole old or a whole new
// value, never one being replaced. The negotiated capability is built
// completely before it replaces the old one.
#ifndef VQ_SENSOR_SENSORCOLLECTORINFORMATION_H
#define VQ_SENSOR_SENSORCOLLECTORINFORMATION_H

#include "IpAddress.h"
#include "Mutex.h"
#include "NapCapability.h"
#include "OperatingSystem.h"
#include "Pointer.h"
#include "VQString.h"
#include "Version.h"

class VQCSensorCollectorInformation {
 public:
  VQCSensorCollectorInformation();
  virtual ~VQCSensorCollectorInformation();

  void setVersion(VQCPointer<VQCVersion> const& acrVersion);
  void setHostName(VQCString const& acrHostName);
  void setIpAddress(VQCPointer<VQCIpAddress> const& acrAddress);
  void setOs(VQEOperatingSystem acOs);
  void setVariant(VQCString const& acrVariant);

  // Empty until the first request (or Handshake) names the Collector.
  VQCPointer<VQCIpAddress> getIpAddress() const;
  VQCPointer<VQCVersion> getVersion() const;
  VQCString getHostName() const;
  VQEOperatingSystem getOs() const;
  VQCString getVariant() const;
  // The negotiated capability; the default table until a Handshake.
  VQCPointer<VQCNapCapability> getNapCapability() const;

  // Negotiates: a fresh default table in which the captured-data version
  // (23), GetData (4) and SetLatencyParams (2) take the smaller of the two
  // sides' versions. A Collector capability without one of these types
  // raises VQCNotFoundEx (8); the types negotiated before it keep their
  // value, the rest keep the defaults.
  void setNapCapability(VQCPointer<VQCNapCapability> const& acrCollector,
                        VQCPointer<VQCNapCapability> const& acrSensor);

 private:
  // Puts a negotiated capability in place of the current one.
  void install(VQCPointer<VQCNapCapability> const& acrNegotiated);

  VQCPointer<VQCMutex> mMutex;
  VQCPointer<VQCNapCapability> mNapCapability;
  VQCPointer<VQCVersion> mVersion;
  VQCString mVariant;
  VQCPointer<VQCIpAddress> mIpAddress;
  VQCString mHostName;
  VQEOperatingSystem mOs;
};

#endif
