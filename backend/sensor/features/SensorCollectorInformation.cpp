// What the sensor knows of its Collector, and the negotiation of message
// versions. Every field is read and replaced under one mutex.
#include "SensorCollectorInformation.h"

#include <algorithm>
#include <new>

#include "Log.h"

namespace {
char const* const cFile = "backend/sensor/features/SensorCollectorInformation";

// The types whose versions are negotiated, with the names of their log lines.
struct SNegotiated {
  unsigned char mType;
  char const* mFormat;
};
SNegotiated const gcNegotiated[] = {
    {VQRST_CapturedData, "Captured Data Capabilities collector=%d sensor=%d"},
    {VQRT_GetData, "Getdata Capabilities collector=%d sensor=%d"},
    {VQRT_SetLatencyParams, "Latency Capabilities collector=%d sensor=%d"},
};

unsigned char sVersionOf(VQCNapCapability const& acrCapability, unsigned char acType) {
  return acType >= VQRST_Handshake ? acrCapability.getResponseTypeVersion(static_cast<VQEResponseType>(acType))
                                   : acrCapability.getRequestTypeVersion(static_cast<VQERequestType>(acType));
}
}  // namespace

VQCSensorCollectorInformation::VQCSensorCollectorInformation()
    : mMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New),
      mNapCapability(new (std::nothrow) VQCNapCapability(true), VQPST_Individual, VQPAT_New),
      mVersion(),
      mVariant(""),
      mIpAddress(),
      mHostName(""),
      mOs(VQOS_Unknown) {}

VQCSensorCollectorInformation::~VQCSensorCollectorInformation() {}

void VQCSensorCollectorInformation::setVersion(VQCPointer<VQCVersion> const& acrVersion) {
  VQCMutexGuard lGuard(*mMutex);
  mVersion = acrVersion;
}

void VQCSensorCollectorInformation::setHostName(VQCString const& acrHostName) {
  VQCMutexGuard lGuard(*mMutex);
  mHostName = acrHostName;
}

void VQCSensorCollectorInformation::setIpAddress(VQCPointer<VQCIpAddress> const& acrAddress) {
  VQCMutexGuard lGuard(*mMutex);
  mIpAddress = acrAddress;
}

void VQCSensorCollectorInformation::setOs(VQEOperatingSystem acOs) {
  VQCMutexGuard lGuard(*mMutex);
  mOs = acOs;
}

void VQCSensorCollectorInformation::setVariant(VQCString const& acrVariant) {
  VQCMutexGuard lGuard(*mMutex);
  mVariant = acrVariant;
}

VQCPointer<VQCIpAddress> VQCSensorCollectorInformation::getIpAddress() const {
  VQCMutexGuard lGuard(*mMutex);
  // An empty pointer cannot be copied; an empty one is made anew.
  if (mIpAddress != 0) return mIpAddress;
  return VQCPointer<VQCIpAddress>();
}

VQCPointer<VQCVersion> VQCSensorCollectorInformation::getVersion() const {
  VQCMutexGuard lGuard(*mMutex);
  if (mVersion != 0) return mVersion;
  return VQCPointer<VQCVersion>();
}

VQCString VQCSensorCollectorInformation::getHostName() const {
  VQCMutexGuard lGuard(*mMutex);
  return mHostName;
}

VQEOperatingSystem VQCSensorCollectorInformation::getOs() const {
  VQCMutexGuard lGuard(*mMutex);
  return mOs;
}

VQCString VQCSensorCollectorInformation::getVariant() const {
  VQCMutexGuard lGuard(*mMutex);
  return mVariant;
}

VQCPointer<VQCNapCapability> VQCSensorCollectorInformation::getNapCapability() const {
  VQCMutexGuard lGuard(*mMutex);
  return mNapCapability;
}

void VQCSensorCollectorInformation::setNapCapability(VQCPointer<VQCNapCapability> const& acrCollector,
                                                     VQCPointer<VQCNapCapability> const& acrSensor) {
  VQ_TRACE("setNapCapability", cFile, "Entered");
  // One table, filled in and only then put in place, so readers never see a
  // table being changed. A type missing later leaves the types negotiated so
  // far installed; a first type missing installs nothing.
  VQCPointer<VQCNapCapability> lNegotiated = VQCPointer<VQCNapCapability>::make(true);
  bool lNegotiatedAny = false;
  try {
    for (SNegotiated const& lrEntry : gcNegotiated) {
      unsigned char const lCollector = sVersionOf(*acrCollector, lrEntry.mType);
      unsigned char const lSensor = sVersionOf(*acrSensor, lrEntry.mType);
      VQ_LOG(VQLL_Notice, "-N-", "setNapCapability", cFile, lrEntry.mFormat, lCollector, lSensor);
      lNegotiated->updateResponseTypeVersion(lrEntry.mType, std::min(lCollector, lSensor));
      lNegotiatedAny = true;
    }
  } catch (...) {
    if (lNegotiatedAny) install(lNegotiated);
    throw;
  }
  install(lNegotiated);
  VQ_TRACE("setNapCapability", cFile, "Left");
}

void VQCSensorCollectorInformation::install(VQCPointer<VQCNapCapability> const& acrNegotiated) {
  VQCMutexGuard lGuard(*mMutex);
  mNapCapability = acrNegotiated;
}
