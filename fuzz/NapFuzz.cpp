// libFuzzer target over the Collector message layer: every byte string is
// decoded as a request (as the sensor's worker does) and parsed as a
// response (as the text commands and a Collector do). It must decode or
// raise VQCNapException; any other exception, a crash, a sanitizer report or
// a decoded message that does not encode back to something that decodes the
// same way is a finding. Built by scripts/fuzz.sh only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Log.h"
#include "NapTestSupport.h"
#include "NapUnitHeader.h"

namespace {

naptest::SensorLayer& sLayer() {
  static naptest::SensorLayer* spLayer = [] {
    LogSetCode(VQLL_Assert);
    return new naptest::SensorLayer();
  }();
  return *spLayer;
}

// A decoded message encodes to bytes that decode again and encode the same.
void sCheck(VQCPointer<VQCBuffer> (naptest::SensorLayer::*apDecode)(VQCPointer<VQCBuffer> const&) const,
            VQCPointer<VQCBuffer> const& acrInput) {
  VQCPointer<VQCBuffer> lFirst;
  try {
    lFirst = (sLayer().*apDecode)(acrInput);
  } catch (VQCNapException const&) {
    return;
  }
  VQCPointer<VQCBuffer> lSecond;
  try {
    lSecond = (sLayer().*apDecode)(lFirst);
  } catch (VQCNapException const& e) {
    fprintf(stderr, "Encoded message does not decode: %s\n", e.what());
    abort();
  }
  if (lFirst->getLength() != lSecond->getLength() ||
      memcmp(static_cast<unsigned char const*>(*lFirst), static_cast<unsigned char const*>(*lSecond),
             lFirst->getLength()) != 0) {
    fprintf(stderr, "Encoding is not stable\n");
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* acpData, size_t acSize) {
  if (acSize > 4096) return 0;
  // An owning copy of exactly the input's length: reads past it are seen.
  VQCPointer<VQCBuffer> lInput(new (std::nothrow) VQCBuffer(static_cast<unsigned int>(acSize), 0));
  if (acSize != 0) lInput->copy(acpData, static_cast<unsigned int>(acSize));
  try {
    sCheck(&naptest::SensorLayer::decodeRequestFully, lInput);
    sCheck(&naptest::SensorLayer::parseResponseFully, lInput);
    VQSNapUnitHeader lHeader;
    try {
      VQNapReadUnitHeader(static_cast<unsigned char const*>(*lInput), lInput->getLength(), lHeader);
    } catch (VQCNapException const&) {
    }
    VQCNapHacker lHacker;
    try {
      lHacker.getRequestType(lInput);
      lHacker.getResponseType(lInput);
    } catch (VQCNapException const&) {
    }
  } catch (VQCException const& e) {
    // Any other exception of the family is a finding.
    fprintf(stderr, "Unexpected exception: %s (%u)\n", e.what(), e.getCode());
    abort();
  }
  return 0;
}
