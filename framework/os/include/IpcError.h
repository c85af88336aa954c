// Error codes and message formatting of the IPC layer (shared memory, named
// pipes, protocol helper). The codes sit beside the family's table of
// Exceptions.h and reuse none of its numbers.
#ifndef VQ_FRAMEWORK_IPCERROR_H
#define VQ_FRAMEWORK_IPCERROR_H

#include <cstdarg>
#include <cstdio>

#include "Exceptions.h"

enum VQEIpcErrorCode : unsigned int {
  VQEC_TimeOut = 110,  // the value of ETIMEDOUT, as the rest of the framework uses
  VQEC_CloseFailed = 327,
  VQEC_ReadFailed = 328,
  VQEC_WriteFailed = 329
};

// Raises a new Ex with the printf-formatted message and the given code.
template <class Ex>
[[noreturn]] void VQIpcThrow(unsigned int acCode, char const* acpFormat, ...) __attribute__((format(printf, 2, 3)));

template <class Ex>
[[noreturn]] void VQIpcThrow(unsigned int acCode, char const* acpFormat, ...) {
  char lMessage[VQCException::cMessageSize];
  va_list lArgs;
  va_start(lArgs, acpFormat);
  vsnprintf(lMessage, sizeof lMessage, acpFormat, lArgs);
  va_end(lArgs);
  throw Ex(lMessage, acCode);
}

#endif
