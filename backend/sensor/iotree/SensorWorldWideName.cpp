// The captured-data form of a world wide name: one octet element of 8 bytes.
#include "SensorWorldWideName.h"

#include "LocalBuffer.h"
#include "Log.h"
#include "SensorCapturedDataStream.h"

namespace {
char const* const cFile = "backend/sensor/SensorWorldWideName";
}

void VQCSensorWorldWideName::encode(VQCSensorCapturedDataStream& arStream) {
  VQ_TRACE("encode", cFile, "Entered");
  VQCLocalBuffer lBytes(getBinaryForm(), cBinarySize);
  arStream << static_cast<VQCBuffer const&>(lBytes);
  VQ_TRACE("encode", cFile, "Left");
}
