// VQCReader: the receiving end of a channel.
#ifndef VQ_OS_COMMON_READER_H
#define VQ_OS_COMMON_READER_H

#include "Buffer.h"
#include "Exceptions.h"
#include "Pointer.h"

class VQCReader {
 public:
  virtual ~VQCReader() {}
  // Takes received bytes into the buffer, at most its current length, and sets
  // arCount to the number taken. The buffer's length is left as it was.
  virtual void read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) = 0;
  // Returns as soon as bytes are waiting; VQCTimeOutEx when acSeconds pass first.
  virtual void waitForActivity(unsigned int acSeconds) = 0;
  // As waitForActivity, but false when acSeconds pass first. The threads
  // that wait again every period call this: on a host where the sensor
  // measures, an exception thrown and caught each period costs more than the
  // wake-up itself. The framework's readers wait without throwing.
  virtual bool awaitActivity(unsigned int acSeconds) {
    try {
      waitForActivity(acSeconds);
      return true;
    } catch (VQCTimeOutEx const&) {
      return false;
    }
  }
};

#endif
