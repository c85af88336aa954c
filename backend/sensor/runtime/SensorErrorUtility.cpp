// The error utility and the failure response a feature module answers with.
#include "SensorErrorUtility.h"

#include <cstdio>
#include <cstring>

#include "Log.h"
#include "SensorSystem.h"

namespace {
// Turns an exception into an error code and a line of text, and builds the failed response to a
// request from them. _CreateSensorFailedResponse_ gets the utility from the system, lets it fill a
// local buffer, and passes code and text on to the NAP utility together with arResponse. A
// VQCException raised on the way is logged and goes no further.
char const* const cFile = "backend/sensor/runtime/SensorErrorUtility";
}

VQCSensorErrorUtility::VQCSensorErrorUtility(VQCSystemInterface* apSystem) : mpSystem(apSystem) {
  VQ_TRACE("VQCSensorErrorUtility", cFile, "Entered");
  VQ_TRACE("VQCSensorErrorUtility", cFile, "Left");
}

VQCSensorErrorUtility::~VQCSensorErrorUtility() {}

unsigned int VQCSensorErrorUtility::getErrorCode(VQCException const& acrException) const {
  VQ_TRACE("getErrorCode", cFile, "Entered");
  VQ_TRACE("getErrorCode", cFile, "Left");
  return acrException.getCode();
}

// No size is passed in, so apErrorString must have room for cErrorStringSize bytes.
void VQCSensorErrorUtility::getErrorString(VQCException const& acrException, VQERequestType acType,
                                           unsigned int acRequestNo, char* apErrorString) const {
  VQ_TRACE("getErrorString", cFile, "Entered");
  VQ_ASSERT(0 != apErrorString, "__null != apErrorString", "getErrorString", cFile);
  // A long exception text is cut off to fit, and the result is still terminated.
  snprintf(apErrorString, cErrorStringSize, "Failure : for '%s' Number # %u, Details: %s",
           NapMessageTypeString(acType), acRequestNo, acrException.what());
  VQ_TRACE("getErrorString", cFile, "Left");
}

// Nothing is returned, so a caller learns of a failure here only from the state of arResponse.
void _CreateSensorFailedResponse_(VQCSensorSystem* apSystem, VQCException const& acrException, VQERequestType acType,
                                  unsigned int acRequestNo, VQCPointer<VQCIpAddress> const& acrSender,
                                  VQCPointer<VQCNapResponseMessage>& arResponse,
                                  VQCPointer<VQCNapResponseHelper> const& acrResponseHelper,
                                  VQCPointer<VQCNapMessageHandler> const& acrMessageHandler) {
  VQ_TRACE("_CreateSensorFailedResponse_", cFile, "Entered");
  // Sized with the same constant that getErrorString uses as its limit; the two must stay equal.
  char lText[VQCSensorErrorUtility::cErrorStringSize];
  memset(lText, 0, sizeof lText);
  try {
    VQCSensorErrorUtility const& lrUtility = *apSystem->getErrorUtility();
    lrUtility.getErrorString(acrException, acType, acRequestNo, lText);
    unsigned int const lCode = lrUtility.getErrorCode(acrException);
    apSystem->getNapManager()->getNapUtil()->_CreateFailedResponse_(lCode, VQCString(lText), acType, acRequestNo,
                                                                    acrSender, arResponse, acrResponseHelper,
                                                                    acrMessageHandler);
  } catch (VQCException const& acrFailure) {
    VQ_LOG(VQLL_Error, "-E-", "_CreateSensorFailedResponse_", cFile, "Cannot build the failure response: %s",
           acrFailure.what());
  }
  VQ_TRACE("_CreateSensorFailedResponse_", cFile, "Left");
}
