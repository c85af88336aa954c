// Identifies the SCSI devices named on the command line, one after the other
// with one shared LunId map, and prints per device
// "<device>|OK|<unique LUN id>|<old unique LUN id>" or "<device>|SKIP|<reason>".
// The discovery tests run it with the simulated devices preloaded.
#include <cstdio>

#include "ScsiInquiry.h"
#include "ScsiIoHandlerLinux.h"
#include "SensorScsiLunIdentifier.h"
#include "System.h"

int main(int argc, char** argv) {
  VQCSystemInterface lSystem;
  VQCPointer<VQCScsiIoHandler> lHandler(new (std::nothrow) VQCScsiIoHandlerLinux(&lSystem), VQPST_Individual,
                                        VQPAT_New);
  VQCPointer<VQCScsiInquiry> lInquiry(new (std::nothrow) VQCScsiInquiry(&lSystem), VQPST_Individual, VQPAT_New);
  VQCSensorScsiLunIdentifier lIdentifier(lHandler, lInquiry);
  VQCMap<VQCString, VQCString> lLunIdMap;
  for (int lIndex = 1; lIndex < argc; ++lIndex) {
    VQCString lUniqueLunId;
    VQCString lOldUniqueLunId;
    try {
      lIdentifier.getScsiUniqueLunId(VQCString(argv[lIndex]), lUniqueLunId, lOldUniqueLunId, lIndex == 1, lLunIdMap);
      std::printf("%s|OK|%s|%s\n", argv[lIndex], lUniqueLunId.get(), lOldUniqueLunId.get());
    } catch (VQCException const& lEx) {
      std::printf("%s|SKIP|%s\n", argv[lIndex], lEx.what());
    }
  }
  return 0;
}
