// FC node descriptors: the two world wide names and the identity text built
// from their texts.
#include "SensorFcNodeDescriptor.h"

#include <cstdio>
#include <new>

#include "Log.h"

namespace {
char const* const cFile = "backend/sensor/SensorFcNodeDescriptor";
}

VQCSensorFcNodeDescriptor::VQCSensorFcNodeDescriptor(unsigned char const* acpNodeName,
                                                     unsigned char const* acpPortName)
    : mNodeName(new (std::nothrow) VQCSensorWorldWideName(acpNodeName), VQPST_Individual, VQPAT_New),
      mPortName(new (std::nothrow) VQCSensorWorldWideName(acpPortName), VQPST_Individual, VQPAT_New),
      mStringForm("") {}

void VQCSensorFcNodeDescriptor::__makestr() {
  VQ_TRACE("__makestr", cFile, "Entered");
  VQ_ASSERT(this->mNodeName != 0 && this->mPortName != 0, "this->mNodeName != __null && this->mPortName != __null",
            "__makestr", cFile);
  // Two texts of 16 digits and the dot always fit.
  char lText[256] = {0};
  std::snprintf(lText, sizeof(lText), "%s.%s", mNodeName->getStringForm().get(), mPortName->getStringForm().get());
  mStringForm = VQCString(lText);
  VQ_TRACE("__makestr", cFile, "Left");
}

void VQCSensorFcNodeDescriptor::encode(VQCSensorCapturedDataStream& arStream) {
  VQ_TRACE("encode", cFile, "Entered");
  mNodeName->encode(arStream);
  mPortName->encode(arStream);
  VQ_TRACE("encode", cFile, "Left");
}
