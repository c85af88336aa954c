// VQCSensorErrorUtility and _CreateSensorFailedResponse_: the failure
// response (type 19) a feature module answers with when it cannot serve a
// request: the exception's code, and the text "Failure : for '<type name>'
// Number # <request number>, Details: <what()>", at most 1023 characters.
#ifndef VQ_SENSOR_SENSORERRORUTILITY_H
#define VQ_SENSOR_SENSORERRORUTILITY_H

#include "Exception.h"
#include "IpAddress.h"
#include "NapMessageHandler.h"
#include "NapResponseHelper.h"
#include "NapResponseMessage.h"
#include "NapTypes.h"
#include "Pointer.h"

class VQCSystemInterface;
class VQCSensorSystem;

class VQCSensorErrorUtility {
 public:
  // Room of the failure text, its terminating zero included.
  static constexpr unsigned int cErrorStringSize = 1024;

  explicit VQCSensorErrorUtility(VQCSystemInterface* apSystem);
  virtual ~VQCSensorErrorUtility();

  unsigned int getErrorCode(VQCException const& acrException) const;
  // Writes the failure text into a buffer of cErrorStringSize bytes; a null
  // buffer is a fatal assertion.
  void getErrorString(VQCException const& acrException, VQERequestType acType, unsigned int acRequestNo,
                      char* apErrorString) const;

 private:
  VQCSystemInterface* mpSystem;
};

// Builds the failure response into arResponse. Raises nothing: when the
// message layer cannot build it, the failure is logged and arResponse stays
// as it was (empty), which the callers test before they encode.
void _CreateSensorFailedResponse_(VQCSensorSystem* apSystem, VQCException const& acrException, VQERequestType acType,
                                  unsigned int acRequestNo, VQCPointer<VQCIpAddress> const& acrSender,
                                  VQCPointer<VQCNapResponseMessage>& arResponse,
                                  VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                  VQCPointer<VQCNapMessageHandler> const& acrMessageHandler);

#endif
