// Programming, sampling, tree events and collection of the sample-latency
// poller.
#include "SensorSampleLatencyPoller.h"

#include <time.h>

#include <cstdio>
#include <new>

#include "Log.h"
#include "SensorDeviceHash.h"
#include "SensorIoTree.h"
#include "SensorIoTreeDelta.h"
#include "SensorLogicalIoPath.h"
#include "SensorScsiLun.h"

namespace {
constexpr char const* cFile = "backend/sensor/latency/SensorSampleLatencyPoller";
// One past the largest uint32_t. Both the layout check and the sample interval have to stay below
// it.
constexpr uint64_t cTwoTo32 = 0x100000000ull;
constexpr unsigned int cLinearBuckets = 20;
constexpr unsigned int cPowerOfTwoSpan = 1u << 19;
}  // namespace

// Returns true when there is a fault, with its text in arFault. The empty text set at the start
// means no fault, and the return value is read from it, so each failing branch must write a
// message.
bool VQLatencyProgrammingFault(uint8_t aSearchType, uint32_t aBase, uint32_t aStep,
                               char (&arFault)[cLatencyFaultSize]) {
  arFault[0] = '\0';
  if (aSearchType == VQST_Linear) {
    // The cast makes the sum 64 bits wide, so an overflow shows instead of wrapping. With base 0,
    // step 214748364 reaches 4294967280 and passes, while step 214748365 reaches 4294967300 and
    // fails.
    if (aBase + static_cast<uint64_t>(cLinearBuckets) * aStep >= cTwoTo32) {
      snprintf(arFault, sizeof arFault, "The base(%u) and step(%u) for linear bucketscause an overflow", aBase, aStep);
    }
  } else if (aSearchType == VQST_PowerOfTwo) {
    // With base 0, step 8191 stays below 2^32, while step 8192 (2^13 times 2^19) gives exactly
    // 2^32 and is refused.
    if (aBase + static_cast<uint64_t>(aStep) * cPowerOfTwoSpan >= cTwoTo32) {
      snprintf(arFault, sizeof arFault, "The base(%u) and step(%u) for `power of 2` bucketscause an overflow", aBase,
               aStep);
    }
  } else {
    snprintf(arFault, sizeof arFault, "The search type value %u is invalid", aSearchType);
  }
  return arFault[0] != '\0';
}

// The start point of this clock is arbitrary, so a value is useful only as a difference from
// another one. Setting the wall clock does not move it. Nanoseconds are cut to whole microseconds:
// 2 s and 1999 ns give 2000001.
uint64_t VQMonotonicMicroseconds() {
  struct timespec lNow;
  clock_gettime(CLOCK_MONOTONIC, &lNow);
  return static_cast<uint64_t>(lNow.tv_sec) * 1000000u + static_cast<uint64_t>(lNow.tv_nsec) / 1000u;
}

// The poller starts disabled and with an all-zero layout, which setBuckets later takes as the sign
// that nothing has been programmed. Histograms may be created before that. A null apClock selects
// the monotonic clock; another function can be passed to control the time that doSampling sees.
VQCSensorSampleLatencyPoller::VQCSensorSampleLatencyPoller(unsigned int aWaitTime, bool aMultipath,
                                                           VQSensorClock apClock)
    : mEnabled(0),
      mMutex(new (std::nothrow) VQCMutex()),
      mSearchType(0),
      mBase(0),
      mStep(0),
      mSleepTime(cSleepTimeMs),
      mReprogrammed(0),
      mDeviceLatencyMap(),
      mActivePathLatencyMap(),
      mObsoletePathLatencyMap(),
      mActiveLunLatencyMap(),
      mObsoleteLunLatencyMap(),
      mMultipathMode(VQMM_Paths),
      mWaitTime(aWaitTime),
      mpClock(apClock != 0 ? apClock : VQMonotonicMicroseconds),
      mPreviousSampleTime(0),
      mHasPreviousSample(false) {
  setMultipathing(aMultipath);
}

// Programs the bucket layout and starts sampling. The first programming reaches the existing
// histograms at once. A later one only marks them, because counts gathered under the old layout
// must be reported with that layout; collectHistogram and finishCollection then switch them one by
// one.
void VQCSensorSampleLatencyPoller::setBuckets(uint8_t aSearchType, uint32_t aBase, uint32_t aStep) {
  VQCMutexGuard lGuard(*mMutex);
  // Cleared before the check, so a refused layout leaves the poller stopped while the former type,
  // base and step stay in place.
  mEnabled = 0;
  char lMessage[cLatencyFaultSize];
  if (VQLatencyProgrammingFault(aSearchType, aBase, aStep, lMessage)) {
    // The lock is given up before logging and throwing; lMessage is local, so it can be read
    // without it.
    lGuard.unlock();
    VQ_LOG(VQLL_Error, "-E-", "setBuckets", cFile, "%s", lMessage);
    throw VQCInvalidEx(lMessage, VQEC_Invalid);
  }
  // Must be worked out before the three fields are overwritten below.
  bool lFirst = mSearchType == 0 && mBase == 0 && mStep == 0;
  mSearchType = aSearchType;
  mBase = aBase;
  mStep = aStep;
  mReprogrammed = lFirst ? 0 : 1;
  if (lFirst) {
    // Histograms made before any programming are disabled: enable them now.
    VQCSensorNamedLatencyMap* const lMaps[] = {&activeMap(), &obsoleteMap()};
    for (VQCSensorNamedLatencyMap* lpMap : lMaps) {
      for (VQCSensorNamedLatencyMap::iterator lIt = lpMap->begin(); lIt != lpMap->end(); ++lIt) {
        lIt->second->setBuckets(aSearchType, aBase, aStep);
      }
    }
  }
  // Set last, still under the lock, so a sampling pass cannot run between the old and the new
  // layout.
  mEnabled = 1;
  lGuard.unlock();
}

// Only the flag changes. Histograms and their data stay, so they can still be collected, and
// sampling resumes with the next successful setBuckets. Taking the lock also makes this wait for a
// sampling pass in progress.
void VQCSensorSampleLatencyPoller::stop() {
  VQCMutexGuard lGuard(*mMutex);
  mEnabled = 0;
  lGuard.unlock();
}

// Takes one reading from the provider and passes it on with the time since the reading before. The
// lock is held throughout, so tree events and collection cannot change the device map while the
// provider works on it.
void VQCSensorSampleLatencyPoller::doSampling(VQCSensorLatencyCountersProvider& arProvider) {
  VQCMutexGuard lGuard(*mMutex);
  if (mEnabled != 1) {
    lGuard.unlock();
    return;
  }
  // On the first pass the interval starts just before the read, so it covers only the read itself.
  // The flag is not cleared by stop(), so the first interval after a restart includes the pause.
  if (!mHasPreviousSample) {
    mPreviousSampleTime = mpClock();
    mHasPreviousSample = true;
  }
  arProvider.readData();
  uint64_t lNow = mpClock();
  // A monotonic clock never goes back; the guard keeps a faulty one from
  // giving a huge interval. An interval past 2^32 - 1 us (after a long stop)
  // is held at that bound instead of wrapping to a small number.
  uint64_t lElapsed = lNow > mPreviousSampleTime ? lNow - mPreviousSampleTime : 0;
  // An elapsed time of 5000000000 us is passed on as 4294967295; a plain cast would have made it
  // 705032704.
  uint32_t lInterval = lElapsed >= cTwoTo32 ? 0xFFFFFFFFu : static_cast<uint32_t>(lElapsed);
  mPreviousSampleTime = lNow;
  // The map is keyed by device name hash, which is how readings find their histogram. Removing a
  // hash from it ends the sampling of that device even if the histogram lives on in a named map.
  arProvider.getData(mDeviceLatencyMap, lInterval);
  lGuard.unlock();
}

// Drops the retired histograms. Call it after getLatencyData, since whatever they still hold is
// lost here.
void VQCSensorSampleLatencyPoller::commitDelta() {
  VQCMutexGuard lGuard(*mMutex);
  obsoleteMap().clear();
  lGuard.unlock();
}

// The mode decides which pair of named maps, LUNs or paths, is in use. Existing histograms are not
// moved between the pairs, so the mode has to be settled before the first tree event.
void VQCSensorSampleLatencyPoller::setMultipathing(bool aMultipath) {
  mMultipathMode = aMultipath ? VQMM_Luns : VQMM_Paths;
}

// The sleep time is a constant, yet both tree handlers call this after their changes, so a value
// that depends on the number of devices could be set here.
void VQCSensorSampleLatencyPoller::determineSleepTime() { mSleepTime = cSleepTimeMs; }

uint32_t VQCSensorSampleLatencyPoller::getSleepTime() {
  VQCMutexGuard lGuard(*mMutex);
  uint32_t lSleepTime = mSleepTime;
  lGuard.unlock();
  return lSleepTime;
}

bool VQCSensorSampleLatencyPoller::isEnabled() {
  VQCMutexGuard lGuard(*mMutex);
  bool lEnabled = mEnabled == 1;
  lGuard.unlock();
  return lEnabled;
}

// Puts a histogram under its name in the active map and under its device hash in the device map.
// Both entries share one object: sampling fills it through the hash and collection reads it
// through the name. The caller holds the lock.
VQCPointer<VQCSensorSampleLunLatency> VQCSensorSampleLatencyPoller::activateHistogram(VQCString const& acrName,
                                                                                      uint64_t aHash) {
  bool lLuns = mMultipathMode == VQMM_Luns;
  VQCSensorNamedLatencyMap& lrObsolete = obsoleteMap();
  VQCPointer<VQCSensorSampleLunLatency> lHistogram;
  if (lrObsolete.hasKey(acrName)) {
    // A path that comes back keeps its histogram.
    lHistogram = lrObsolete.get(acrName);
    lrObsolete.erase(acrName);
  } else {
    // Before the first setBuckets the layout passed here is all zero, and the histogram stays
    // disabled until then.
    lHistogram = VQCPointer<VQCSensorSampleLunLatency>(
        new (std::nothrow) VQCSensorSampleLunLatency(mSearchType, mBase, mStep));
  }
  try {
    activeMap().insert(acrName, lHistogram);
  } catch (VQCExistsEx const&) {
    VQ_LOG(VQLL_Error, "-E-", "activateHistogram", cFile,
           lLuns ? "mActiveLunLatencyMap.insert(%s) throw exception" : "mActivePathLatencyMap.insert(%s) throw exception",
           acrName.get());
    // A name that is already active is logged and its entry replaced, so both maps end up with the
    // same histogram.
    activeMap().set(acrName, lHistogram);
  }
  try {
    mDeviceLatencyMap.insert(aHash, lHistogram);
  } catch (VQCExistsEx const&) {
    VQ_LOG(VQLL_Error, "-E-", "activateHistogram", cFile, "mDeviceLatencyMap.insert(%llu) throw exception",
           static_cast<unsigned long long>(aHash));
    mDeviceLatencyMap.set(aHash, lHistogram);
  }
  // Needed for a returning histogram above all: it may carry counters from before its removal, and
  // its device may have changed since.
  lHistogram->invalidateCounters();
  return lHistogram;
}

// Moves a histogram from active to obsolete and takes its hash out of the device map. It gets no
// more samples, but its data can still be collected until commitDelta. The caller holds the lock.
void VQCSensorSampleLatencyPoller::retireHistogram(VQCString const& acrName, uint64_t aHash) {
  bool lLuns = mMultipathMode == VQMM_Luns;
  // A missing hash is only logged, because the named entry must still move to the obsolete map so
  // that its data is reported.
  if (!mDeviceLatencyMap.hasKey(aHash)) {
    VQ_LOG(VQLL_Error, "-E-", "retireHistogram", cFile, "Check consistency [ %s ] failed\n",
           "this->mDeviceLatencyMap.hasKey(lDevNameHash)");
    VQ_LOG(VQLL_Error, "-E-", "retireHistogram", cFile,
           lLuns ? "Hashed item of LUN '%s' is not exist in mDeviceLatencyMap on delete operation!"
                 : "Hashed item of IOPath '%s' is not exist in mDeviceLatencyMap on delete operation!",
           acrName.get());
  }
  VQCSensorNamedLatencyMap& lrActive = activeMap();
  if (!lrActive.hasKey(acrName)) {
    VQ_LOG(VQLL_Error, "-E-", "retireHistogram", cFile,
           lLuns ? "LUN '%s' is not exist in mActiveLunLatencyMap on delete operation! SKIP IT!"
                 : "IOPath '%s' is not exist in mActivePathLatencyMap on delete operation! SKIP IT!",
           acrName.get());
    return;
  }
  try {
    obsoleteMap().insert(acrName, lrActive.get(acrName));
  } catch (VQCExistsEx const&) {
    // The older obsolete histogram stays: it holds data not yet reported.
    VQ_LOG(VQLL_Error, "-E-", "retireHistogram", cFile,
           lLuns ? "LUN '%s' is already exist in mObsoleteLunLatencyMap on delete operation!"
                 : "IOPath '%s' is already exist in mObsoletePathLatencyMap on delete operation!",
           acrName.get());
  }
  // Runs only after the obsolete map has been given the histogram, since the active entry is where
  // it is fetched from.
  lrActive.erase(acrName);
  mDeviceLatencyMap.erase(aHash);
}

// Turns the content of one histogram into a data record and empties it for the next period. It
// returns false and leaves arData alone when there are no counters, and the callers then record
// nothing.
bool VQCSensorSampleLatencyPoller::collectHistogram(VQCSensorSampleLunLatency& arHistogram, char const* acpKind,
                                                    VQCPointer<VQCSensorLatencyData>& arData) {
  if (!arHistogram.hasCounters()) return false;
  uint32_t lIoCount = arHistogram.getIoCount();
  uint32_t lAverageIoSize = arHistogram.getAverageIoSize();
  uint32_t lAverageLatency = arHistogram.getAverageLatency();
  // Type, base and step come from the histogram and not from the poller: while a re-programming is
  // pending they differ, and the buckets only make sense with the layout they were filled under.
  arData = VQCPointer<VQCSensorLatencyData>(new (std::nothrow) VQCSensorLatencyData(
      lIoCount, lAverageIoSize, 1, lAverageLatency, arHistogram.getSearchType(), arHistogram.getBase(),
      arHistogram.getStep(), arHistogram.getBuckets(), VQCSensorSampleLunLatency::cNumberOfBuckets));
  VQ_LOG(VQLL_Notice, "-N-", "collectHistogram", cFile, "%s - Iocount=%u,Avg_Io_Size=%u,True_latency=%u", acpKind,
         lIoCount, lAverageIoSize, lAverageLatency);
  arHistogram.reset();
  // The old counts have just been reported and reset, so the new layout can be taken without
  // mixing the two.
  if (mReprogrammed == 1) arHistogram.setBuckets(mSearchType, mBase, mStep);
  return true;
}

// Decides whether a re-programming is complete. It has to run after the histograms were collected,
// because collecting is what empties those with data and moves them to the new layout.
void VQCSensorSampleLatencyPoller::finishCollection() {
  if (mReprogrammed != 1) return;
  // A histogram without a reading was not reported and has not taken the
  // new layout yet: one that holds nothing takes it now, one that still
  // holds data of the old layout takes it when that data is reported, so
  // the re-programming stays pending until every histogram has it.
  bool lAllProgrammed = true;
  VQCSensorNamedLatencyMap* const lMaps[] = {&activeMap(), &obsoleteMap()};
  for (VQCSensorNamedLatencyMap* lpMap : lMaps) {
    for (VQCSensorNamedLatencyMap::iterator lIt = lpMap->begin(); lIt != lpMap->end(); ++lIt) {
      VQCSensorSampleLunLatency& lrHistogram = *lIt->second;
      if (lrHistogram.getSearchType() == mSearchType && lrHistogram.getBase() == mBase &&
          lrHistogram.getStep() == mStep) {
        continue;
      }
      // Suppose A has no I/O and B holds 12 I/Os but was not reported. A switches now; B keeps its
      // layout and holds mReprogrammed at 1 until a later collection.
      if (lrHistogram.getIoCount() == 0) {
        lrHistogram.setBuckets(mSearchType, mBase, mStep);
      } else {
        lAllProgrammed = false;
      }
    }
  }
  if (lAllProgrammed) mReprogrammed = 0;
}

// Gives the histogram of acrName a new device hash, taking it from the obsolete map, else the
// active map, else creating it. The old hash must go before the new one is inserted: if both are
// equal, the reverse order would remove the fresh entry.
VQCPointer<VQCSensorSampleLunLatency> VQCSensorSampleLatencyPoller::rekeyHistogram(VQCString const& acrName,
                                                                                   bool aHadOld, uint64_t aOldHash,
                                                                                   uint64_t aNewHash) {
  bool lLuns = mMultipathMode == VQMM_Luns;
  VQCSensorNamedLatencyMap& lrActive = activeMap();
  VQCSensorNamedLatencyMap& lrObsolete = obsoleteMap();
  VQCPointer<VQCSensorSampleLunLatency> lHistogram;
  if (lrObsolete.hasKey(acrName)) {
    lHistogram = lrObsolete.get(acrName);
    try {
      lrActive.insert(acrName, lHistogram);
    } catch (VQCExistsEx const&) {
      VQ_LOG(VQLL_Error, "-E-", "rekeyHistogram", cFile,
             lLuns ? "mActiveLunLatencyMap already has LUN '%s' which was 'obsolete'"
                   : "mActivePathLatencyMap already has Path '%s' which was 'obsolete'",
             acrName.get());
      lrActive.set(acrName, lHistogram);
    }
    lrObsolete.erase(acrName);
  } else if (lrActive.hasKey(acrName)) {
    lHistogram = lrActive.get(acrName);
  } else {
    lHistogram = VQCPointer<VQCSensorSampleLunLatency>(
        new (std::nothrow) VQCSensorSampleLunLatency(mSearchType, mBase, mStep));
    // Needs no handler for an existing name, as the branch above has just ruled that out.
    lrActive.insert(acrName, lHistogram);
  }
  // The old key stays with another histogram that has taken it over.
  if (aHadOld && mDeviceLatencyMap.hasKey(aOldHash) && mDeviceLatencyMap.get(aOldHash) == lHistogram) {
    mDeviceLatencyMap.erase(aOldHash);
  }
  // Clears a former holder of the hash so that the insert does not meet an existing key.
  mDeviceLatencyMap.erase(aNewHash);
  mDeviceLatencyMap.insert(aNewHash, lHistogram);
  lHistogram->invalidateCounters();
  return lHistogram;
}

// For a LUN that has lost its pseudo device: the histogram becomes obsolete and sampling of it
// ends. A LUN without a histogram is left alone.
void VQCSensorSampleLatencyPoller::dropPseudoDeviceHistogram(VQCString const& acrName, bool aHadOld,
                                                             uint64_t aOldHash) {
  VQCSensorNamedLatencyMap& lrActive = activeMap();
  VQCSensorNamedLatencyMap& lrObsolete = obsoleteMap();
  VQCPointer<VQCSensorSampleLunLatency> lHistogram;
  // When an obsolete histogram exists already, it stays where it is and only the device map is
  // looked at.
  if (lrObsolete.hasKey(acrName)) {
    lHistogram = lrObsolete.get(acrName);
  } else if (lrActive.hasKey(acrName)) {
    lHistogram = lrActive.get(acrName);
    lrObsolete.insert(acrName, lHistogram);
    lrActive.erase(acrName);
  } else {
    return;
  }
  // The hash may have passed to another histogram by now, in which case that entry must stay.
  if (aHadOld && mDeviceLatencyMap.hasKey(aOldHash) && mDeviceLatencyMap.get(aOldHash) == lHistogram) {
    mDeviceLatencyMap.erase(aOldHash);
  }
}

// ------------------------------------------------------------ tree events

void VQCSensorSampleLatencyPoller::handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) {
  VQCMutexGuard lGuard(*mMutex);
  // Only one kind of object gets histograms, depending on the mode, so an I/O is not sampled once
  // for a LUN and again for its path.
  if (mMultipathMode == VQMM_Luns) {
    for (VQCSensorIoTree::NodeMap::iterator lIt = acrTree->beginScsiLuns(); lIt != acrTree->endScsiLuns(); ++lIt) {
      handleNewLun(lIt->second);
    }
  } else {
    for (VQCSensorIoTree::PathMap::iterator lIt = acrTree->beginIoPaths(); lIt != acrTree->endIoPaths(); ++lIt) {
      handleNewIoPath(lIt->second);
    }
  }
  determineSleepTime();
  lGuard.unlock();
}

// Applies the changes between two trees in a fixed order: deletions, renames, then new and
// returning objects. The lock is held over the whole set, so a sampling pass sees the device map
// before or after the delta, not midway.
void VQCSensorSampleLatencyPoller::handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) {
  if (acrDelta->isEmpty()) return;
  VQCSensorIoTreeDelta& lrDelta = *acrDelta;
  VQCMutexGuard lGuard(*mMutex);
  if (mMultipathMode == VQMM_Luns) {
    typedef VQCSensorIoTreeDelta::NodeMap::iterator Iterator;
    // Deletions go first because retireHistogram erases by hash without looking at the holder. If
    // a deleted LUN and a new one share hash 7, the reverse order would remove the new LUN's
    // entry.
    for (Iterator lIt = lrDelta.beginDeletedScsiLuns(); lIt != lrDelta.endDeletedScsiLuns(); ++lIt) {
      handleDeletedLun(lIt->second);
    }
    for (Iterator lIt = lrDelta.beginChangedPseudoDevLuns(); lIt != lrDelta.endChangedPseudoDevLuns(); ++lIt) {
      // Caught per LUN, so one missing name does not stop the rest of the delta.
      try {
        handleChangedPseudoDevice(lIt->second, lrDelta.getChangedPseudoDevice(lIt->second));
      } catch (VQCNotFoundEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleDelta", cFile,
               "TreeDelta::mPseudoDevChanges have no PseudoDevice for LUN '%s'. SKIP IT!",
               lIt->second->getStringForm().get());
      }
    }
    for (Iterator lIt = lrDelta.beginNewScsiLuns(); lIt != lrDelta.endNewScsiLuns(); ++lIt) handleNewLun(lIt->second);
    // Returning LUNs take the same way as new ones; activateHistogram finds their obsolete
    // histogram by name.
    for (Iterator lIt = lrDelta.beginActiveScsiLuns(); lIt != lrDelta.endActiveScsiLuns(); ++lIt) {
      handleNewLun(lIt->second);
    }
  } else {
    typedef VQCSensorIoTreeDelta::PathMap::iterator Iterator;
    // The same order as for LUNs, for the same reason: a freed hash may be reused within one
    // delta.
    for (Iterator lIt = lrDelta.beginDeletedIoPaths(); lIt != lrDelta.endDeletedIoPaths(); ++lIt) {
      handleDeletedIoPath(lIt->second);
    }
    for (Iterator lIt = lrDelta.beginChangedIoPaths(); lIt != lrDelta.endChangedIoPaths(); ++lIt) {
      try {
        handleChangedLogicalPath(lIt->second, lrDelta.getChangedLogicalPath(lIt->second));
      } catch (VQCNotFoundEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleDelta", cFile,
               "TreeDelta::mLogicalPathChanges have no the LogicalPath for IOPath '%s'. SKIP IT!",
               lIt->second->getStringForm().get());
      }
    }
    for (Iterator lIt = lrDelta.beginNewIoPaths(); lIt != lrDelta.endNewIoPaths(); ++lIt) handleNewIoPath(lIt->second);
    for (Iterator lIt = lrDelta.beginActiveIoPaths(); lIt != lrDelta.endActiveIoPaths(); ++lIt) {
      handleNewIoPath(lIt->second);
    }
  }
  determineSleepTime();
  lGuard.unlock();
}

void VQCSensorSampleLatencyPoller::handleNewIoPath(VQCPointer<VQCSensorIoPath> const& acrPath) {
  uint64_t lHash = 0;
  // An unnamed path has no device to sample.
  if (VQFindIoPathHash(acrPath, lHash)) activateHistogram(acrPath->getStringForm(), lHash);
}

// A LUN for which no hash is found gets no histogram. If it gains a pseudo device later,
// handleChangedPseudoDevice creates one.
void VQCSensorSampleLatencyPoller::handleNewLun(VQCPointer<VQCSensorIoNode> const& acrLun) {
  uint64_t lHash = 0;
  if (VQFindLunHash(acrLun, lHash)) activateHistogram(acrLun->getStringForm(), lHash);
}

void VQCSensorSampleLatencyPoller::handleDeletedIoPath(VQCPointer<VQCSensorIoPath> const& acrPath) {
  uint64_t lHash = 0;
  if (VQFindIoPathHash(acrPath, lHash)) retireHistogram(acrPath->getStringForm(), lHash);
}

void VQCSensorSampleLatencyPoller::handleDeletedLun(VQCPointer<VQCSensorIoNode> const& acrLun) {
  uint64_t lHash = 0;
  if (VQFindLunHash(acrLun, lHash)) retireHistogram(acrLun->getStringForm(), lHash);
}

// The old hash is read from the path itself, so this must run while the path still carries its old
// name. acrNewName is the device name to come.
void VQCSensorSampleLatencyPoller::handleChangedLogicalPath(VQCPointer<VQCSensorIoPath> const& acrPath,
                                                            VQCString const& acrNewName) {
  uint64_t lOldHash = 0;
  bool lHadOld = VQFindIoPathHash(acrPath, lOldHash);
  VQCString const& lrName = acrPath->getStringForm();
  if (acrNewName.isEmpty()) {
    // The path lost its device name: nothing samples it any more; its
    // histogram leaves the device map and is reported as it stands.
    if (lHadOld && mDeviceLatencyMap.hasKey(lOldHash) && activeMap().hasKey(lrName) &&
        mDeviceLatencyMap.get(lOldHash) == activeMap().get(lrName)) {
      mDeviceLatencyMap.erase(lOldHash);
    }
    return;
  }
  rekeyHistogram(lrName, lHadOld, lOldHash, _DevNameToHash_(acrNewName));
}

// An empty acrNewName means the pseudo device is gone. Unlike a path without a name, whose
// histogram stays active, the LUN's histogram then moves to the obsolete map.
void VQCSensorSampleLatencyPoller::handleChangedPseudoDevice(VQCPointer<VQCSensorIoNode> const& acrLun,
                                                             VQCString const& acrNewName) {
  uint64_t lOldHash = 0;
  bool lHadOld = VQFindLunHash(acrLun, lOldHash);
  bool lHasNew = !acrNewName.isEmpty();
  // A change needs a name on at least one side; from none to none there would be nothing to do.
  VQ_ASSERT(true == lHasNew || true == lHadOld, "true == lHasPseudoName || true == lHadPseudoName",
            "handleChangedPseudoDevice", cFile);
  if (lHasNew) {
    rekeyHistogram(acrLun->getStringForm(), lHadOld, lOldHash, _PseudoDevNameToHash_(acrNewName));
  } else {
    dropPseudoDeviceHistogram(acrLun->getStringForm(), lHadOld, lOldHash);
  }
}

// ------------------------------------------------------------- collection

void VQCSensorSampleLatencyPoller::getLatencyData(VQCPointer<VQCSensorIoTree> const& acrTree, uint32_t aTime) {
  VQCMutexGuard lGuard(*mMutex);
  VQCSensorIoTree& lrTree = *acrTree;
  // Obsolete objects are visited too, so that data gathered before their removal still reaches a
  // record. aTime is the one time stamp for all records of this pass.
  if (mMultipathMode == VQMM_Luns) {
    typedef VQCSensorIoTree::NodeMap::iterator Iterator;
    for (Iterator lIt = lrTree.beginScsiLuns(); lIt != lrTree.endScsiLuns(); ++lIt) getLunLatency(lIt->second, aTime);
    for (Iterator lIt = lrTree.beginObsoleteScsiLuns(); lIt != lrTree.endObsoleteScsiLuns(); ++lIt) {
      getLunLatency(lIt->second, aTime);
    }
  } else {
    typedef VQCSensorIoTree::PathMap::iterator Iterator;
    for (Iterator lIt = lrTree.beginIoPaths(); lIt != lrTree.endIoPaths(); ++lIt) getIoPathLatency(lIt->second, aTime);
    for (Iterator lIt = lrTree.beginObsoleteIoPaths(); lIt != lrTree.endObsoleteIoPaths(); ++lIt) {
      getIoPathLatency(lIt->second, aTime);
    }
  }
  // Has to follow the loops, which empty the histograms and so let them change layout.
  finishCollection();
  lGuard.unlock();
}

void VQCSensorSampleLatencyPoller::getIoPathLatency(VQCPointer<VQCSensorIoPath> const& acrPath, uint32_t aTime) {
  VQCString const& lrName = acrPath->getStringForm();
  // The active map has precedence; the obsolete one is used when the name is not active. A path
  // found in neither gets no record.
  VQCSensorNamedLatencyMap& lrMap =
      mActivePathLatencyMap.hasKey(lrName) ? mActivePathLatencyMap : mObsoletePathLatencyMap;
  if (!lrMap.hasKey(lrName)) return;
  VQCPointer<VQCSensorLatencyData> lData;
  if (!collectHistogram(*lrMap.get(lrName), "Iopath", lData)) return;
  acrPath->record(VQCPointer<VQCSensorQuillonData>(lData), aTime);
}

void VQCSensorSampleLatencyPoller::getLunLatency(VQCPointer<VQCSensorIoNode> const& acrLun, uint32_t aTime) {
  // Looked up by name, not by pseudo device: a LUN that lost its pseudo
  // device still has its obsolete histogram to report once more.
  VQCString const& lrName = acrLun->getStringForm();
  VQCSensorNamedLatencyMap& lrMap =
      mActiveLunLatencyMap.hasKey(lrName) ? mActiveLunLatencyMap : mObsoleteLunLatencyMap;
  if (!lrMap.hasKey(lrName)) return;
  VQCPointer<VQCSensorLatencyData> lData;
  if (!collectHistogram(*lrMap.get(lrName), "Lun", lData)) return;
  acrLun->record(VQCPointer<VQCSensorQuillonData>(lData), aTime);
}
