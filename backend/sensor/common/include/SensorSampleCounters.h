// VQCSensorSampleCounters: one reading of the six cumulative I/O counters of
// a block device as /proc/diskstats gives them (operations, milliseconds and
// 512-byte sectors), and the difference of two readings as one sample.
#ifndef VQ_SENSOR_SAMPLECOUNTERS_H
#define VQ_SENSOR_SAMPLECOUNTERS_H

#include <cstdint>

#include "Pointer.h"

class VQCSensorSampleCounters {
 public:
  VQCSensorSampleCounters() : mReads(0), mReadTime(0), mWrites(0), mWriteTime(0), mSectorsRead(0), mSectorsWritten(0) {}
  VQCSensorSampleCounters(uint64_t aReads, uint64_t aReadTime, uint64_t aWrites, uint64_t aWriteTime,
                          uint64_t aSectorsRead, uint64_t aSectorsWritten)
      : mReads(aReads),
        mReadTime(aReadTime),
        mWrites(aWrites),
        mWriteTime(aWriteTime),
        mSectorsRead(aSectorsRead),
        mSectorsWritten(aSectorsWritten) {}

  void setCounters(VQCSensorSampleCounters const& acrOther) { *this = acrOther; }

  void setValues(uint64_t aReads, uint64_t aReadTime, uint64_t aWrites, uint64_t aWriteTime, uint64_t aSectorsRead,
                 uint64_t aSectorsWritten) {
    mReads = aReads;
    mReadTime = aReadTime;
    mWrites = aWrites;
    mWriteTime = aWriteTime;
    mSectorsRead = aSectorsRead;
    mSectorsWritten = aSectorsWritten;
  }

  bool operator==(VQCSensorSampleCounters const& acrOther) const {
    return mReads == acrOther.mReads && mReadTime == acrOther.mReadTime && mWrites == acrOther.mWrites &&
           mWriteTime == acrOther.mWriteTime && mSectorsRead == acrOther.mSectorsRead &&
           mSectorsWritten == acrOther.mSectorsWritten;
  }

  // The I/O count, latency (microseconds) and size (bytes) between the older
  // reading and this one. When any counter went backwards (a device reset or
  // a wrap) the outputs are left as they are, so the caller's zeros make no
  // sample instead of a huge one.
  void getIOsAndlatency(VQCPointer<VQCSensorSampleCounters> const& acrPrevious, uint32_t& arCount,
                        uint64_t& arLatency, uint64_t& arSize) const;

  uint64_t getReads() const { return mReads; }
  uint64_t getReadTime() const { return mReadTime; }
  uint64_t getWrites() const { return mWrites; }
  uint64_t getWriteTime() const { return mWriteTime; }
  uint64_t getSectorsRead() const { return mSectorsRead; }
  uint64_t getSectorsWritten() const { return mSectorsWritten; }

 private:
  uint64_t mReads;
  uint64_t mReadTime;
  uint64_t mWrites;
  uint64_t mWriteTime;
  uint64_t mSectorsRead;
  uint64_t mSectorsWritten;
};

#endif
