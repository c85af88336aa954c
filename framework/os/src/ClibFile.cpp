#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Clib.h"
#include "Exceptions.h"

void ClibStat(char const* acpPath, struct stat* apRecord) {
  if (acpPath == nullptr || apRecord == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  if (stat(acpPath, apRecord) != 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "stat failed on %s: %s", acpPath, strerror(errno));
    throw VQCClibStatFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
}

void ClibUtime(char const* acpPath) {
  if (acpPath == nullptr) throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  // A null time list sets both times to now; the file must exist, it is
  // never created here.
  if (utimes(acpPath, nullptr) != 0) {
    char lMessage[VQCException::cMessageSize];
    snprintf(lMessage, sizeof lMessage, "utime failed on %s: %s", acpPath, strerror(errno));
    throw VQCClibUtimeFailedEx(lMessage, static_cast<unsigned int>(errno));
  }
}

void ClibMemset(void* apTarget, int acValue, unsigned long acCount) {
  if (acCount == 0) return;
  memset(apTarget, acValue, acCount);
}
