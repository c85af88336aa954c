// The exception family. Every base inside the family is a public virtual base,
// so an exception has exactly one VQCException part (one message, one code)
// even when it reaches the root through two bases. Classes with VQCHaltEx as
// second base report failures that end the activity receiving them.
//
// Each class is raised with one code throughout the system:
//   2 VQCNoMemoryEx, 4 VQCVarCreateEx, 6 VQCInvalidEx, 8 VQCNotFoundEx,
//   9 VQCNotAllowedEx, 10 VQCExistsEx, 11 VQCRepeatEx, 12 VQCNotSupportedEx,
//   13 VQCNotImplementedEx, 15 VQCExpiredEx, 19 VQCExitConditionEx,
//   VQCShutDownEx and VQCQuitThreadEx, 325 VQCConnectFailedEx, 326 VQCOpenFailedEx,
//   335 VQCMutexLockFailedEx, 336 VQCMutexUnlockFailedEx,
//   490 VQCRefreshFailedEx, 492 VQCHeartbeatFailedEx, 802 VQCHbaapiEx.
#ifndef VQ_COMMON_EXCEPTIONS_H
#define VQ_COMMON_EXCEPTIONS_H

#include "Exception.h"

// Error codes carried by the family.
enum VQEErrorCode : unsigned int {
  VQEC_NoMemory = 2,
  VQEC_VarCreate = 4,
  VQEC_Invalid = 6,
  VQEC_NotFound = 8,
  VQEC_NotAllowed = 9,
  VQEC_Exists = 10,
  VQEC_Repeat = 11,
  VQEC_NotSupported = 12,
  VQEC_NotImplemented = 13,
  VQEC_Expired = 15,
  VQEC_ExitCondition = 19,
  VQEC_ConnectFailed = 325,
  VQEC_OpenFailed = 326,
  VQEC_LockFailed = 335,
  VQEC_UnlockFailed = 336,
  VQEC_RefreshFailed = 490,
  VQEC_HeartbeatFailed = 492,
  VQEC_HbaapiFailure = 802
};

// An intermediate class: a direct, virtual subclass of the root.
#define VQ_DECLARE_EXCEPTION_BRANCH(Name)                                                              \
  class Name : public virtual VQCException {                                                          \
   public:                                                                                            \
    Name(char const* acpMessage, unsigned int acCode) : VQCException(acpMessage, acCode) {}           \
    ~Name() override {}                                                                               \
  };

// A leaf with one base.
#define VQ_DECLARE_EXCEPTION(Name, Base)                                                               \
  class Name : public virtual Base {                                                                  \
   public:                                                                                            \
    Name(char const* acpMessage, unsigned int acCode)                                                 \
        : VQCException(acpMessage, acCode), Base(acpMessage, acCode) {}                               \
    ~Name() override {}                                                                               \
  };

// A leaf with VQCHaltEx as its second base.
#define VQ_DECLARE_HALT_EXCEPTION(Name, Base)                                                          \
  class Name : public virtual Base, public virtual VQCHaltEx {                                        \
   public:                                                                                            \
    Name(char const* acpMessage, unsigned int acCode)                                                 \
        : VQCException(acpMessage, acCode), Base(acpMessage, acCode), VQCHaltEx(acpMessage, acCode) {} \
    ~Name() override {}                                                                               \
  };

VQ_DECLARE_EXCEPTION_BRANCH(VQCGenericException)
VQ_DECLARE_EXCEPTION_BRANCH(VQCOsException)
VQ_DECLARE_EXCEPTION_BRANCH(VQCOpsException)
VQ_DECLARE_EXCEPTION_BRANCH(VQCLibsException)
VQ_DECLARE_EXCEPTION_BRANCH(VQCHaltEx)
VQ_DECLARE_EXCEPTION_BRANCH(VQCClibEx)
VQ_DECLARE_EXCEPTION_BRANCH(VQCScsiException)
VQ_DECLARE_EXCEPTION_BRANCH(VQCNapException)

// General conditions.
VQ_DECLARE_HALT_EXCEPTION(VQCNoMemoryEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCVarCreateEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCInvalidEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCNotFoundEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCNotAllowedEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCExistsEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCRepeatEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCNotSupportedEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCNotImplementedEx, VQCGenericException)
VQ_DECLARE_EXCEPTION(VQCExpiredEx, VQCGenericException)
VQ_DECLARE_HALT_EXCEPTION(VQCExitConditionEx, VQCGenericException)
VQ_DECLARE_HALT_EXCEPTION(VQCShutDownEx, VQCGenericException)
VQ_DECLARE_HALT_EXCEPTION(VQCParentExitEx, VQCGenericException)
// Ends only the thread that receives it, not the process.
VQ_DECLARE_HALT_EXCEPTION(VQCQuitThreadEx, VQCGenericException)

// Operating-system operations.
VQ_DECLARE_EXCEPTION(VQCConnectFailedEx, VQCOsException)
VQ_DECLARE_EXCEPTION(VQCOpenFailedEx, VQCOsException)
VQ_DECLARE_HALT_EXCEPTION(VQCMutexLockFailedEx, VQCOsException)
VQ_DECLARE_HALT_EXCEPTION(VQCMutexUnlockFailedEx, VQCOsException)
VQ_DECLARE_EXCEPTION(VQCTimeOutEx, VQCOsException)
VQ_DECLARE_EXCEPTION(VQCCloseFailedEx, VQCOsException)
VQ_DECLARE_EXCEPTION(VQCWriteFailedEx, VQCOsException)
VQ_DECLARE_EXCEPTION(VQCReadFailedEx, VQCOsException)
VQ_DECLARE_EXCEPTION(VQCRegisterFailedEx, VQCOsException)

// Operations of the system itself.
VQ_DECLARE_EXCEPTION(VQCRefreshFailedEx, VQCOpsException)
VQ_DECLARE_EXCEPTION(VQCHeartbeatFailedEx, VQCOpsException)

// Outside libraries.
VQ_DECLARE_EXCEPTION(VQCHbaapiEx, VQCLibsException)

// C-library wrappers and SCSI (raised by the framework only).
VQ_DECLARE_EXCEPTION(VQCClibStatFailedEx, VQCClibEx)
VQ_DECLARE_EXCEPTION(VQCClibUtimeFailedEx, VQCClibEx)
VQ_DECLARE_EXCEPTION(VQCClibGetProcStatusFailedEx, VQCClibEx)
VQ_DECLARE_EXCEPTION(VQCScsiIoctlEx, VQCScsiException)
VQ_DECLARE_EXCEPTION(VQCScsiStatusEx, VQCScsiException)

#undef VQ_DECLARE_EXCEPTION_BRANCH
#undef VQ_DECLARE_EXCEPTION
#undef VQ_DECLARE_HALT_EXCEPTION

#endif
