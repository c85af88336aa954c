// VQCScsiIoHandlerLinux: SCSI commands through the Linux SG_IO pass-through
// on a block or generic SCSI device node.
#ifndef VQ_FRAMEWORK_SCSIIOHANDLERLINUX_H
#define VQ_FRAMEWORK_SCSIIOHANDLERLINUX_H

#include "ScsiIoHandler.h"

class VQCScsiIoHandlerLinux : public VQCScsiIoHandler {
 public:
  explicit VQCScsiIoHandlerLinux(VQCSystemInterface* apSystem) : VQCScsiIoHandler(apSystem) {}

  // Opens read-only and non-blocking (SG_IO needs no write access for INQUIRY,
  // and a removable device without medium must still answer).
  void openDevice(VQCString const& acrDevice, int& arHandle) override;
  void closeDevice(int aHandle) override;
  void sendCommand(int aHandle, unsigned char const* acpCdb, unsigned int acCdbLength, unsigned char* apData,
                   unsigned int& arLength, unsigned int acTimeoutMs) override;
};

#endif
