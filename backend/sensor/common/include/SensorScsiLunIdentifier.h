// VQCSensorScsiLunIdentifier: the unique LUN id of a SCSI device and its old
// unique LUN id, from the device's Device Identification page (NAA first, then
// T10, EUI-64, SCSI name string, MD5) or, failing that, from its standard
// INQUIRY data with the vendor rules for "EMC" and "NETAPP". The tree builder
// runs it for every device it meets, with its map from unique LUN id to the
// old unique LUN id first stored for it.
#ifndef QUV_SENSOR_SENSORSCSILUNIDENTIFIER_H
#define QUV_SENSOR_SENSORSCSILUNIDENTIFIER_H

#include "Pointer.h"
#include "ScsiInquiry.h"
#include "ScsiIoHandler.h"
#include "VQMap.h"
#include "VQString.h"

class VQCSensorScsiLunIdentifier {
 public:
  VQCSensorScsiLunIdentifier(VQCPointer<VQCScsiIoHandler> const& acrHandler,
                             VQCPointer<VQCScsiInquiry> const& acrInquiry);

  // Identifies the device at aDeviceId. Every failure to identify it raises
  // VQCNotFoundEx (8) "Cannot open device for Scsi Inquiry" or "Can't get ULID
  // using SCSI"; the device is closed on every path.
  void getScsiUniqueLunId(VQCString const& aDeviceId, VQCString& arUniqueLunId, VQCString& arOldUniqueLunId,
                          bool aFirstBuild, VQCMap<VQCString, VQCString>& arLunIdMap);

 private:
  VQCPointer<VQCScsiIoHandler> mHandler;
  VQCPointer<VQCScsiInquiry> mInquiry;
};

// The text without its trailing blanks.
VQCString VQTrimTrailingBlanks(VQCString const& acrText);
// The text with every character lower-cased (each byte taken as unsigned char).
VQCString VQToLower(VQCString const& acrText);

#endif
