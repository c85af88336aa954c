// VQCDateTime: a point in time as whole seconds since the Unix epoch (UTC)
// and, beside them, the milliseconds within that second (the 16-bit field).
//
// Texts accepted by the constructor:
//   "."                the current time of the system clock;
//   "S" or "S.F"       S decimal seconds since the epoch, F one to three
//                      decimal digits of a fraction ("12.5" is 12 s 500 ms).
// Anything else raises VQCInvalidEx ("Invalid Value", 6).
#ifndef VQ_FRAMEWORK_DATETIME_H
#define VQ_FRAMEWORK_DATETIME_H

#include "VQString.h"

class VQCEncodableOutStream;
class VQCEncodableInStream;

class VQCDateTime {
 public:
  VQCDateTime(char const* acpText = ".") { __set(acpText); }
  ~VQCDateTime() {}

  unsigned long getTime() const { return mTime; }
  unsigned short getShortField() const { return mMilliseconds; }

  void __set(char const* acpText);

  // "YYYY-MM-DD HH:MM:SS.mmm" in local time, as in the log.
  VQCString getString() const;

  // Seconds from this time to the next whole multiple of acPeriod seconds
  // since the epoch. Exactly on a multiple the answer is a full period, never
  // 0, so a poller that waits this long always moves on to the next slot.
  // Only the seconds count: at 59.9 s with a period of 60 the answer is 1.
  // A period of 0 raises VQCInvalidEx.
  unsigned int getSecondstoAlignedTime(unsigned int acPeriod) const;

  // A u64 element with the seconds, then a u16 element with the milliseconds.
  void encode(VQCEncodableOutStream& arStream) const;
  // Replaces the time with the one read; malformed elements or milliseconds
  // above 999 raise VQCInvalidEx and leave the time as it was.
  void decode(VQCEncodableInStream& arStream);

 private:
  unsigned long mTime;
  unsigned short mMilliseconds;
};

#endif
