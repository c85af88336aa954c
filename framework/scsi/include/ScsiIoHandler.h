// VQCScsiIoHandler: opens an OS device and issues SCSI commands to it. The
// operating system's implementation derives from it (VQCScsiIoHandlerLinux);
// the inquiry class issues its commands through sendCommand.
//
// Failures of a command: VQCScsiIoctlEx when the pass-through request itself
// fails, VQCTimeOutEx when the command timed out, VQCNotSupportedEx when the
// device refuses the command as an illegal request, VQCScsiStatusEx for any
// other error status.
#ifndef VQ_FRAMEWORK_SCSIIOHANDLER_H
#define VQ_FRAMEWORK_SCSIIOHANDLER_H

#include "Log.h"
#include "VQString.h"

class VQCSystemInterface;

class VQCScsiIoHandler {
 public:
  explicit VQCScsiIoHandler(VQCSystemInterface* apSystem) : mSystem(apSystem), mMode(0) {
    VQ_ASSERT(0 != apSystem, "0 != apSystem", "VQCScsiIoHandler", "framework/scsi/include/ScsiIoHandler");
  }
  virtual ~VQCScsiIoHandler() {}

  // Opens the device for commands; VQCOpenFailedEx when it cannot be opened.
  virtual void openDevice(VQCString const& acrDevice, int& arHandle) = 0;
  // Releases a handle of openDevice; VQCCloseFailedEx when that fails.
  virtual void closeDevice(int aHandle) = 0;
  // Sends the command block and reads at most arLength bytes into apData;
  // arLength then holds the number of bytes the device returned, never more
  // than asked. The timeout is in milliseconds.
  virtual void sendCommand(int aHandle, unsigned char const* acpCdb, unsigned int acCdbLength,
                           unsigned char* apData, unsigned int& arLength, unsigned int acTimeoutMs) = 0;

  // 1 while the I/O tree is built for the first time, 3 afterwards. The Linux
  // handler keeps it for its callers; no command depends on it.
  void setMode(bool aFirst) { mMode = aFirst ? 1 : 3; }
  unsigned int getMode() const { return mMode; }

 protected:
  VQCSystemInterface* mSystem;
  unsigned int mMode;
};

#endif
