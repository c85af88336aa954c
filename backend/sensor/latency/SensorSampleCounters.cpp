// The difference of two counter readings as one latency sample.
#include "SensorSampleCounters.h"

#include "Log.h"

namespace {
constexpr char const* cFile = "backend/sensor/latency/SensorSampleCounters";
constexpr uint64_t cMicrosecondsPerMillisecond = 1000;
constexpr uint64_t cBytesPerSector = 512;
}  // namespace

// The counters are cumulative, so a sample is this reading minus acrPrevious. If even one of the
// six went down, no difference is taken and the three outputs keep the caller's values.
void VQCSensorSampleCounters::getIOsAndlatency(VQCPointer<VQCSensorSampleCounters> const& acrPrevious,
                                               uint32_t& arCount, uint64_t& arLatency, uint64_t& arSize) const {
  VQCSensorSampleCounters const& lcrOld = *acrPrevious;
  if (mReads < lcrOld.mReads || mWrites < lcrOld.mWrites || mReadTime < lcrOld.mReadTime ||
      mWriteTime < lcrOld.mWriteTime || mSectorsRead < lcrOld.mSectorsRead ||
      mSectorsWritten < lcrOld.mSectorsWritten) {
    VQ_LOG(VQLL_Notice, "-N-", "getIOsAndlatency", cFile, "Counters rolling back.. return 0s");
    return;
  }
  // Reads going from 1000 to 1010 and writes from 500 to 505 give a count of 15. Below, 40 ms plus
  // 20 ms give 60000, and 80 plus 40 sectors give 61440 bytes.
  arCount = static_cast<uint32_t>(mReads - lcrOld.mReads) + static_cast<uint32_t>(mWrites - lcrOld.mWrites);
  arLatency = ((mReadTime - lcrOld.mReadTime) + (mWriteTime - lcrOld.mWriteTime)) * cMicrosecondsPerMillisecond;
  arSize = ((mSectorsRead - lcrOld.mSectorsRead) + (mSectorsWritten - lcrOld.mSectorsWritten)) * cBytesPerSector;
}
