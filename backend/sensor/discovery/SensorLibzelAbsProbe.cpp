// The vendor library wrapper VQCLibzelAbs as the probe discovery uses at
// start-up. It loads the library by the wrapper's default names
// (VQ_LIBZEL_PATH, else "libzel.so"), so the sensor probes the same library
// as the scope agent; a missing or disabled library is the wrapper's
// VQCNotFoundEx, with which discovery leaves FC support off. Kept in a file of
// its own: the library's C interface and the HBA API headers name the same
// WWN type.
#include <new>

#include "LibzelAbs.h"
#include "SensorLibzelProbe.h"

namespace {

class VQCSensorLibzelAbsProbe : public VQCSensorLibzelProbe {
 public:
  void LIBZEL_LoadLibrary() override { mLibzel.LIBZEL_LoadLibrary(); }
  std::uint32_t LIBZEL_Init() override { return mLibzel.LIBZEL_Init(); }
  std::uint32_t LIBZEL_GetNumberOfAdapters() override { return mLibzel.LIBZEL_GetNumberOfAdapters(); }
  bool LIBZEL_IsVqapiSupported() override { return mLibzel.LIBZEL_IsVqapiSupported(); }
  void LIBZEL_Close() override { mLibzel.LIBZEL_Close(); }
  void LIBZEL_FreeLibrary() override { mLibzel.LIBZEL_FreeLibrary(); }

 private:
  VQCLibzelAbs mLibzel;
};

}  // namespace

VQCPointer<VQCSensorLibzelProbe> VQNewSensorLibzelProbe() {
  return VQCPointer<VQCSensorLibzelProbe>(new (std::nothrow) VQCSensorLibzelAbsProbe, VQPST_Individual, VQPAT_New);
}
