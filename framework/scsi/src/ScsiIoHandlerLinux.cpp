// SG_IO pass-through of the Linux SCSI I/O handler and the mapping of its
// outcome onto the SCSI exceptions.
#include "ScsiIoHandlerLinux.h"
#include "ErrorText.h"

#include <errno.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "IpcError.h"

namespace {

// SCSI status and sense values the handler tells apart.
enum : unsigned char {
  cStatusCheckCondition = 0x02,
  cSenseKeyIllegalRequest = 0x05,
  cHostTimeOut = 0x03,     // DID_TIME_OUT
  cDriverTimeOut = 0x06    // DRIVER_TIMEOUT, in the low nibble of driver_status
};

// The sense key of fixed (0x70/0x71) or descriptor (0x72/0x73) sense data,
// read only within the bytes the device wrote; 0 when there is none.
unsigned char sSenseKey(unsigned char const* acpSense, unsigned int acLength) {
  if (acLength < 2) return 0;
  unsigned char lCode = acpSense[0] & 0x7f;
  if (lCode == 0x72 || lCode == 0x73) return acpSense[1] & 0x0f;
  if ((lCode == 0x70 || lCode == 0x71) && acLength >= 3) return acpSense[2] & 0x0f;
  return 0;
}

}  // namespace

void VQCScsiIoHandlerLinux::openDevice(VQCString const& acrDevice, int& arHandle) {
  int lFd = ::open(acrDevice.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (lFd < 0) VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot open %s: %s", acrDevice.get(), OsErrorText(errno).get());
  arHandle = lFd;
}

void VQCScsiIoHandlerLinux::closeDevice(int aHandle) {
  if (::close(aHandle) != 0 && errno != EINTR)
    VQIpcThrow<VQCCloseFailedEx>(VQEC_CloseFailed, "Cannot close device handle %d: %s", aHandle, OsErrorText(errno).get());
}

void VQCScsiIoHandlerLinux::sendCommand(int aHandle, unsigned char const* acpCdb, unsigned int acCdbLength,
                                        unsigned char* apData, unsigned int& arLength, unsigned int acTimeoutMs) {
  unsigned char lSense[64];
  memset(lSense, 0, sizeof lSense);
  unsigned char lCdb[16];
  if (acCdbLength == 0 || acCdbLength > sizeof lCdb)
    throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  memcpy(lCdb, acpCdb, acCdbLength);

  sg_io_hdr_t lRequest;
  memset(&lRequest, 0, sizeof lRequest);
  lRequest.interface_id = 'S';
  lRequest.dxfer_direction = SG_DXFER_FROM_DEV;
  lRequest.cmd_len = static_cast<unsigned char>(acCdbLength);
  lRequest.cmdp = lCdb;
  lRequest.dxferp = apData;
  lRequest.dxfer_len = arLength;
  lRequest.mx_sb_len = sizeof lSense;
  lRequest.sbp = lSense;
  lRequest.timeout = acTimeoutMs;

  if (::ioctl(aHandle, SG_IO, &lRequest) < 0)
    VQIpcThrow<VQCScsiIoctlEx>(VQEC_ReadFailed, "SG_IO failed: %s", OsErrorText(errno).get());
  if (lRequest.host_status == cHostTimeOut || (lRequest.driver_status & 0x0f) == cDriverTimeOut)
    throw VQCTimeOutEx("SCSI command timed out", VQEC_TimeOut);
  unsigned int lSenseLength = lRequest.sb_len_wr < sizeof lSense ? lRequest.sb_len_wr : sizeof lSense;
  if (lRequest.status == cStatusCheckCondition && sSenseKey(lSense, lSenseLength) == cSenseKeyIllegalRequest)
    throw VQCNotSupportedEx("Command not supported by the device", VQEC_NotSupported);
  if (lRequest.status != 0)
    VQIpcThrow<VQCScsiStatusEx>(VQEC_ReadFailed, "SCSI status 0x%02x", unsigned(lRequest.status));
  if (lRequest.host_status != 0 || (lRequest.driver_status & 0x0f) != 0)
    VQIpcThrow<VQCScsiIoctlEx>(VQEC_ReadFailed, "SG_IO transport failure: host 0x%x driver 0x%x",
                               unsigned(lRequest.host_status), unsigned(lRequest.driver_status));
  // A negative or oversized residue would claim more than was asked for.
  int lResid = lRequest.resid;
  if (lResid < 0 || static_cast<unsigned int>(lResid) > arLength) lResid = 0;
  arLength -= static_cast<unsigned int>(lResid);
}
