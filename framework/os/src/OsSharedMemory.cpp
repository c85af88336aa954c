// System V shared-memory channel: one message at a time in a segment of
// header + payload. The header carries the message length, whether the slot is
// full, a robust process-shared mutex (a process that dies while holding it
// does not block its peer) and a change counter that every put and take moves
// on: a waiter sleeps on the counter (futex) without holding the mutex, so
// both sides wait without spinning, and every wait and lock has a limit.
#include "OsSharedMemory.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "ChangeCounter.h"
#include "Deadline.h"
#include "ErrorText.h"
#include "IpcError.h"
#include "Log.h"

namespace {

constexpr char const* cFile = "framework/os/src/OsSharedMemory";
constexpr uint32_t cMagic = 0x51555653;  // "QUVS"
constexpr uint32_t cLayoutVersion = 1;
// How often a wait for the segment's mutex, which a stop request cannot wake,
// looks at the request.
constexpr int cStopLookMs = 1000;
// How often a client looks for the segment its server makes anew.
constexpr long long cFollowPauseMs = 100;

struct VQSShmHeader {
  uint32_t mMagic;  // written last by the creator: the header is ready
  uint32_t mLayoutVersion;
  uint32_t mPayloadSize;
  uint32_t mLength;  // bytes of the message in the slot
  uint32_t mFull;    // 1 while a message waits to be read
  uint32_t mChange;  // counts every put and take; waiters sleep on it (futex)
  pthread_mutex_t mMutex;
  // Once the "put" condition variable, no longer waited on: its first word
  // counts the threads (of both sides) asleep on mChange, so that a put or
  // take makes the wake-up system call only when somebody sleeps. Same place
  // and size, so the layout stays version 1.
  union {
    pthread_cond_t mPutReserved;
    uint32_t mSleepers;
  };
  pthread_cond_t mTakenReserved;  // once the "taken" condition; unused, zeroed
};

// The payload starts on a 64-byte boundary after the header.
constexpr size_t cPayloadOffset = (sizeof(VQSShmHeader) + 63) & ~size_t(63);

size_t sSegmentSize(uint16_t acPayload) { return cPayloadOffset + acPayload; }

VQSShmHeader* sHeader(VQShmDesc const& acrDesc) { return static_cast<VQSShmHeader*>(acrDesc.mpAddress); }

unsigned char* sPayload(VQShmDesc const& acrDesc) {
  return static_cast<unsigned char*>(acrDesc.mpAddress) + cPayloadOffset;
}

// An operation's deadline, read from the clock when it is first asked: a
// read or write that finds the mutex free and the slot as it needs it, the
// usual case, never reads the clock. It is first asked as soon as anything
// has to wait, so it starts at most the few steps before that late.
class VQCLazyDeadline {
 public:
  explicit VQCLazyDeadline(long long acMs) : mMs(acMs) {}
  bool passed() const { return deadline().passed(); }
  long long remainingMs() const { return deadline().remainingMs(); }
  int sliceMs() const { return deadline().sliceMs(); }

 private:
  VQCDeadline const& deadline() const {
    if (!mDeadline) mDeadline.emplace(mMs);
    return *mDeadline;
  }

  long long mMs;
  mutable std::optional<VQCDeadline> mDeadline;
};

// True when a wait has to end without what it waited for.
bool sOver(VQCLazyDeadline const& acrDeadline) { return acrDeadline.passed() || OsStopRequested(); }

// A put or take is announced by counting mChange up and waking every process
// that sleeps on it (ChangeCounter.h). Waiting sleeps on the counter without
// holding the mutex: a condition variable would have to take the mutex back,
// without a time limit, before its wait returns, and a peer that holds the
// mutex (a stopped process) would keep the waiter for ever.
// The announcement follows the release of the mutex: a waiter woken while the
// mutex is still held would only sleep again on the mutex until the release.
// Nothing is missed: a waiter read the counter under the mutex before the
// change, so the count moves on from what it saw, or it takes the mutex after
// the change and sees the slot as it now is.
void sAnnounce(VQSShmHeader* apHeader) { OsAnnounceChange(&apHeader->mChange, &apHeader->mSleepers, true); }

// Sleeps until mChange moves on from acSeen or a stop is requested, at most
// until the deadline (one slice of a driven clock).
void sAwaitChange(VQSShmHeader* apHeader, uint32_t acSeen, VQCLazyDeadline const& acrDeadline) {
  OsAwaitChange(&apHeader->mChange, &apHeader->mSleepers, acSeen, acrDeadline.sliceMs(), true, true);
}

// Holds the segment's mutex. Taking it is bounded by the operation's deadline
// and cut into slices, so that a peer that holds the mutex (stopped, or
// stuck) never keeps the caller longer than its time, and a stop request is
// seen within a slice.
// A mutex whose holder died is made consistent again: every change of the
// header is complete before the mutex is released (the length is written
// before the full mark), so the state is sound. A mutex that cannot be made
// consistent any more means the segment is broken: that is an error of its
// own (Ex), never a time-out that would be tried again at once.
template <class Ex>
class VQCShmLock {
 public:
  VQCShmLock(VQShmDesc const& acrDesc, VQCLazyDeadline const& acrDeadline, unsigned int acCode)
      : mpHeader(sHeader(acrDesc)), mrDeadline(acrDeadline), mKey(unsigned(acrDesc.mKey)), mCode(acCode) {
    // A free mutex is taken at once, without reading the clocks for a slice.
    int lRc = pthread_mutex_trylock(&mpHeader->mMutex);
    if (lRc != EBUSY) {
      taken(lRc);
      return;
    }
    for (;;) {
      // A slice at a time: the deadline itself is read on the wait clock.
      // A stop request cannot wake a mutex wait: it is looked at every
      // cStopLookMs while the peer holds the mutex.
      int lSliceMs = mrDeadline.sliceMs();
      if (lSliceMs > cStopLookMs) lSliceMs = cStopLookMs;
      timespec lSliceEnd = OsRealtimeIn(lSliceMs);
      lRc = pthread_mutex_timedlock(&mpHeader->mMutex, &lSliceEnd);
      if (lRc == ETIMEDOUT || lRc == EINTR) {
        if (sOver(mrDeadline))
          VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut, "The shared-memory segment under key 0x%x stayed locked by its peer",
                                   mKey);
        continue;
      }
      taken(lRc);
      return;
    }
  }
  ~VQCShmLock() { pthread_mutex_unlock(&mpHeader->mMutex); }
  VQCShmLock(VQCShmLock const&) = delete;
  VQCShmLock& operator=(VQCShmLock const&) = delete;

 private:
  // The outcome of a lock call that did not time out: held (made consistent
  // first when its holder died), or the segment is broken.
  void taken(int acRc) {
    if (acRc == EOWNERDEAD) acRc = pthread_mutex_consistent(&mpHeader->mMutex);
    if (acRc != 0) broken("lock", acRc);
  }

  [[noreturn]] void broken(char const* acpWhat, int acRc) {
    VQ_LOG(VQLL_Error, "-E-", "OsSharedMemory", cFile,
           "Cannot %s the shared-memory segment under key 0x%x: %s; the segment is broken", acpWhat, mKey,
           OsErrorText(acRc).get());
    VQIpcThrow<Ex>(mCode, "Cannot %s the shared-memory segment under key 0x%x: %s; the segment is broken", acpWhat,
                   mKey, OsErrorText(acRc).get());
  }

  VQSShmHeader* mpHeader;
  VQCLazyDeadline const& mrDeadline;
  unsigned int mKey;
  unsigned int mCode;
};

bool sProcessRuns(pid_t acPid) { return acPid > 0 && (kill(acPid, 0) == 0 || errno == EPERM); }

void sInitHeader(VQSShmHeader* apHeader, uint16_t acPayload) {
  memset(apHeader, 0, sizeof(VQSShmHeader));
  apHeader->mLayoutVersion = cLayoutVersion;
  apHeader->mPayloadSize = acPayload;
  pthread_mutexattr_t lMutexAttr;
  pthread_mutexattr_init(&lMutexAttr);
  pthread_mutexattr_setpshared(&lMutexAttr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&lMutexAttr, PTHREAD_MUTEX_ROBUST);
  int lRc = pthread_mutex_init(&apHeader->mMutex, &lMutexAttr);
  pthread_mutexattr_destroy(&lMutexAttr);
  if (lRc != 0)
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot set up the shared-memory header: %s", OsErrorText(lRc).get());
  __atomic_store_n(&apHeader->mMagic, cMagic, __ATOMIC_RELEASE);
}

// Another user's segment under the key, which is never read, written or
// removed: the refusal names its owner and how to find and remove it.
[[noreturn]] void sRefuseForeign(VQShmDesc const& acrDesc, unsigned int acUid) {
  VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed,
                              "The shared-memory segment under key 0x%x belongs to uid %u, not to this user; "
                              "refusing to use it (ipcs -m lists it; its owner or root removes it with ipcrm -M 0x%x)",
                              unsigned(acrDesc.mKey), acUid, unsigned(acrDesc.mKey));
}

// Only a segment of this user is used.
void sCheckOwner(VQShmDesc const& acrDesc, shmid_ds const& acrInfo) {
  if (acrInfo.shm_perm.uid != geteuid()) sRefuseForeign(acrDesc, unsigned(acrInfo.shm_perm.uid));
}

// A segment under the key that this user may not even look at (IPC_STAT
// gave EACCES) is another user's: its owner is read from the kernel's table that
// every user may read, as ipcs reads it. Returns when the key is not listed
// there (it went meanwhile), with errno as it was.
void sRefuseInaccessible(VQShmDesc const& acrDesc) {
  int const lError = errno;
  FILE* lpTable = fopen("/proc/sysvipc/shm", "re");
  if (lpTable == nullptr) {
    errno = lError;
    return;
  }
  char lLine[512];
  bool lFound = false;
  unsigned int lUid = 0;
  if (fgets(lLine, sizeof lLine, lpTable) != nullptr) {  // the column names
    while (!lFound && fgets(lLine, sizeof lLine, lpTable) != nullptr) {
      long lKey = 0;
      unsigned long lSize = 0, lAttached = 0;
      int lId = 0, lCreator = 0, lLast = 0;
      unsigned int lPerms = 0;
      lFound = sscanf(lLine, "%ld %d %o %lu %d %d %lu %u", &lKey, &lId, &lPerms, &lSize, &lCreator, &lLast, &lAttached,
                      &lUid) == 8 &&
               key_t(lKey) == acrDesc.mKey;
    }
  }
  fclose(lpTable);
  if (lFound) sRefuseForeign(acrDesc, lUid);
  errno = lError;
}

// Server side: a new segment of mode 0600 under the key. An existing segment
// under the key is taken over only when it is this user's and no running
// process holds it (its creator is gone, or nobody is attached).
int sCreateSegment(VQShmDesc const& acrDesc) {
  size_t lSize = sSegmentSize(acrDesc.mSize);
  for (int lAttempt = 0; lAttempt < 3; ++lAttempt) {
    int lId = shmget(acrDesc.mKey, lSize, IPC_CREAT | IPC_EXCL | 0600);
    if (lId >= 0) return lId;
    if (errno != EEXIST)
      VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot create the shared-memory segment under key 0x%x: %s",
                                  unsigned(acrDesc.mKey), OsErrorText(errno).get());
    int lOld = shmget(acrDesc.mKey, 0, 0);
    if (lOld < 0) {
      if (errno == ENOENT) continue;  // removed meanwhile
      VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed,
                                  "A shared-memory segment under key 0x%x exists and cannot be examined: %s",
                                  unsigned(acrDesc.mKey), OsErrorText(errno).get());
    }
    shmid_ds lInfo;
    if (shmctl(lOld, IPC_STAT, &lInfo) != 0) {
      if (errno == EINVAL || errno == EIDRM) continue;
      if (errno == EACCES) sRefuseInaccessible(acrDesc);
      VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot examine the shared-memory segment under key 0x%x: %s",
                                  unsigned(acrDesc.mKey), OsErrorText(errno).get());
    }
    sCheckOwner(acrDesc, lInfo);
    if (lInfo.shm_nattch > 0 && sProcessRuns(lInfo.shm_cpid))
      VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed,
                                  "The shared-memory segment under key 0x%x is in use by running process %d",
                                  unsigned(acrDesc.mKey), int(lInfo.shm_cpid));
    VQ_LOG(VQLL_Warning, "-W-", "OsSharedMemoryOpen", cFile,
           "Removing the stale shared-memory segment under key 0x%x left by process %d", unsigned(acrDesc.mKey),
           int(lInfo.shm_cpid));
    if (shmctl(lOld, IPC_RMID, nullptr) != 0 && errno != EINVAL && errno != EIDRM)
      VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot remove the stale shared-memory segment under key 0x%x: %s",
                                  unsigned(acrDesc.mKey), OsErrorText(errno).get());
  }
  VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot create the shared-memory segment under key 0x%x",
                              unsigned(acrDesc.mKey));
}

void sOpenServer(VQShmDesc& arDesc) {
  int lId = sCreateSegment(arDesc);
  void* lpAddress = shmat(lId, nullptr, 0);
  if (lpAddress == reinterpret_cast<void*>(-1)) {
    int lErr = errno;
    shmctl(lId, IPC_RMID, nullptr);
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot attach the shared-memory segment under key 0x%x: %s",
                                unsigned(arDesc.mKey), OsErrorText(lErr).get());
  }
  try {
    sInitHeader(static_cast<VQSShmHeader*>(lpAddress), arDesc.mSize);
  } catch (...) {
    shmdt(lpAddress);
    shmctl(lId, IPC_RMID, nullptr);
    throw;
  }
  arDesc.mShmId = lId;
  arDesc.mpAddress = lpAddress;
}

void sOpenClient(VQShmDesc& arDesc) {
  int lId = shmget(arDesc.mKey, 0, 0);
  if (lId < 0) {
    if (errno == ENOENT)
      VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed,
                                  "No shared-memory segment under key 0x%x: the server side has not created it",
                                  unsigned(arDesc.mKey));
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot find the shared-memory segment under key 0x%x: %s",
                                unsigned(arDesc.mKey), OsErrorText(errno).get());
  }
  shmid_ds lInfo;
  if (shmctl(lId, IPC_STAT, &lInfo) != 0) {
    if (errno == EACCES) sRefuseInaccessible(arDesc);
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot examine the shared-memory segment under key 0x%x: %s",
                                unsigned(arDesc.mKey), OsErrorText(errno).get());
  }
  sCheckOwner(arDesc, lInfo);
  if (lInfo.shm_segsz < sSegmentSize(arDesc.mSize))
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed,
                                "The shared-memory segment under key 0x%x has %lu bytes, too few for %u payload bytes",
                                unsigned(arDesc.mKey), (unsigned long)lInfo.shm_segsz, unsigned(arDesc.mSize));
  void* lpAddress = shmat(lId, nullptr, 0);
  if (lpAddress == reinterpret_cast<void*>(-1))
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "Cannot attach the shared-memory segment under key 0x%x: %s",
                                unsigned(arDesc.mKey), OsErrorText(errno).get());
  VQSShmHeader* lpHeader = static_cast<VQSShmHeader*>(lpAddress);
  // The creator sets the header up right after creating the segment; allow it
  // a moment.
  for (int lTry = 0; __atomic_load_n(&lpHeader->mMagic, __ATOMIC_ACQUIRE) != cMagic && lTry < 100; ++lTry)
    usleep(10000);
  char const* lpProblem = nullptr;
  if (__atomic_load_n(&lpHeader->mMagic, __ATOMIC_ACQUIRE) != cMagic)
    lpProblem = "is not a message segment of this system";
  else if (lpHeader->mLayoutVersion != cLayoutVersion)
    lpProblem = "has another layout version";
  else if (lpHeader->mPayloadSize != arDesc.mSize)
    lpProblem = "holds messages of another size";
  if (lpProblem != nullptr) {
    shmdt(lpAddress);
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "The shared-memory segment under key 0x%x %s",
                                unsigned(arDesc.mKey), lpProblem);
  }
  arDesc.mShmId = lId;
  arDesc.mpAddress = lpAddress;
}

// Client side. The server removes its segment when it closes, and a server
// started again removes the stale segment it finds; either way it makes a new
// one under the same key. A removed segment lives on, marked SHM_DEST and no
// longer under the key, until its last process detaches: a client still
// attached to it would write into a slot nobody reads and wait for replies
// that never come.
bool sRemoved(VQShmDesc const& acrDesc) {
  shmid_ds lInfo;
  if (shmctl(acrDesc.mShmId, IPC_STAT, &lInfo) != 0) return errno == EINVAL || errno == EIDRM;
  return (lInfo.shm_perm.mode & SHM_DEST) != 0;
}

// Moves a client whose segment was removed to the segment now under the key,
// checked as the open checks it. The removed segment stays attached until a
// new one is there, so the descriptor is always open. Returns false, with the
// reason in arWhy, while there is no usable segment under the key; with
// acpUntil it keeps looking (every 100 ms, not spinning) until then.
bool sFollowServer(VQShmDesc& arDesc, char const* acpWho, VQCLazyDeadline const* acpUntil, std::string& arWhy) {
  if (!arDesc.mClient || !sRemoved(arDesc)) return true;
  for (;;) {
    VQShmDesc lNew;
    lNew.mKey = arDesc.mKey;
    lNew.mSize = arDesc.mSize;
    try {
      sOpenClient(lNew);
      shmdt(arDesc.mpAddress);
      arDesc.mShmId = lNew.mShmId;
      arDesc.mpAddress = lNew.mpAddress;
      VQ_LOG(VQLL_Notice, "-N-", acpWho, cFile,
             "The shared-memory segment under key 0x%x was removed and made anew by the server; attached to the "
             "new one",
             unsigned(arDesc.mKey));
      return true;
    } catch (VQCOpenFailedEx const& e) {
      arWhy = e.what();
    }
    if (acpUntil == nullptr || acpUntil->passed() || OsStopRequested()) return false;
    OsSleepUnlessStopped(acpUntil->remainingMs() < cFollowPauseMs ? acpUntil->remainingMs() : cFollowPauseMs);
  }
}

}  // namespace

void OsSharedMemoryOpen(VQShmDesc& arDesc, VQEConnectionMode acMode) {
  if (arDesc.mpAddress != nullptr)
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "The shared-memory segment under key 0x%x is already open",
                                unsigned(arDesc.mKey));
  if (arDesc.mSize == 0)
    VQIpcThrow<VQCOpenFailedEx>(VQEC_OpenFailed, "A shared-memory segment needs a size above 0 (key 0x%x)",
                                unsigned(arDesc.mKey));
  if (acMode == VQCM_Server)
    sOpenServer(arDesc);
  else
    sOpenClient(arDesc);
  arDesc.mClient = acMode != VQCM_Server;
}

void OsSharedMemoryClose(VQShmDesc& arDesc, VQEConnectionMode acMode) {
  if (arDesc.mpAddress == nullptr) return;
  int lRemoveErr = 0;
  if (acMode == VQCM_Server && shmctl(arDesc.mShmId, IPC_RMID, nullptr) != 0 && errno != EINVAL && errno != EIDRM)
    lRemoveErr = errno;
  int lDetachErr = shmdt(arDesc.mpAddress) == 0 ? 0 : errno;
  arDesc.mpAddress = nullptr;
  arDesc.mShmId = -1;
  arDesc.mClient = false;
  if (lRemoveErr != 0)
    VQIpcThrow<VQCCloseFailedEx>(VQEC_CloseFailed, "Cannot remove the shared-memory segment under key 0x%x: %s",
                                 unsigned(arDesc.mKey), OsErrorText(lRemoveErr).get());
  if (lDetachErr != 0)
    VQIpcThrow<VQCCloseFailedEx>(VQEC_CloseFailed, "Cannot detach the shared-memory segment under key 0x%x: %s",
                                 unsigned(arDesc.mKey), OsErrorText(lDetachErr).get());
}

void OsSharedMemoryRead(VQShmDesc& arDesc, unsigned char* apData, unsigned int acMax, unsigned int& arCount) {
  if (arDesc.mpAddress == nullptr)
    VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "The shared-memory segment under key 0x%x is not open",
                                unsigned(arDesc.mKey));
  VQCLazyDeadline lAt(arDesc.mTimeoutMs);
  std::string lWhy;
  if (!sFollowServer(arDesc, "OsSharedMemoryRead", &lAt, lWhy))
    VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut,
                             "No message arrived: the shared-memory segment under key 0x%x was removed and the "
                             "server has not made it anew (%s)",
                             unsigned(arDesc.mKey), lWhy.c_str());
  VQSShmHeader* lpHeader = sHeader(arDesc);
  for (;;) {
    uint32_t lSeen = 0;
    bool lTaken = false;
    unsigned int lLength = 0;
    {
      VQCShmLock<VQCReadFailedEx> lLock(arDesc, lAt, VQEC_ReadFailed);
      if (lpHeader->mFull != 0) {
        // The size this side opened with bounds the copy, not the size in the
        // shared header, which a faulty peer could have overwritten.
        lLength = lpHeader->mLength;
        if (lLength > arDesc.mSize) lLength = arDesc.mSize;
        if (lLength <= acMax && lLength > 0) memcpy(apData, sPayload(arDesc), lLength);
        lpHeader->mFull = 0;
        lTaken = true;
      } else {
        lSeen = OsChangeSeen(&lpHeader->mChange);
      }
    }
    if (lTaken) {
      sAnnounce(lpHeader);
      if (lLength > acMax)
        VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed,
                                    "A message of %u bytes in the shared-memory segment under key 0x%x is longer "
                                    "than the reader's %u bytes; it was dropped",
                                    lLength, unsigned(arDesc.mKey), acMax);
      arCount = lLength;
      return;
    }
    if (sOver(lAt))
      VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut, "No message arrived in the shared-memory segment under key 0x%x",
                               unsigned(arDesc.mKey));
    sAwaitChange(lpHeader, lSeen, lAt);
  }
}

void OsSharedMemoryWrite(VQShmDesc& arDesc, unsigned char const* acpData, unsigned int acLength,
                         unsigned int& arCount) {
  if (arDesc.mpAddress == nullptr)
    VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "The shared-memory segment under key 0x%x is not open",
                                 unsigned(arDesc.mKey));
  if (acLength > arDesc.mSize)
    VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed,
                                 "A message of %u bytes does not fit the shared-memory segment under key 0x%x "
                                 "(at most %u bytes)",
                                 acLength, unsigned(arDesc.mKey), unsigned(arDesc.mSize));
  std::string lWhy;
  if (!sFollowServer(arDesc, "OsSharedMemoryWrite", nullptr, lWhy))
    VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed,
                                 "Nothing written: the shared-memory segment under key 0x%x was removed and the "
                                 "server has not made it anew (%s)",
                                 unsigned(arDesc.mKey), lWhy.c_str());
  VQSShmHeader* lpHeader = sHeader(arDesc);
  VQCLazyDeadline lAt(arDesc.mTimeoutMs);
  for (;;) {
    uint32_t lSeen = 0;
    bool lPut = false;
    {
      VQCShmLock<VQCWriteFailedEx> lLock(arDesc, lAt, VQEC_WriteFailed);
      if (lpHeader->mFull == 0) {
        if (acLength > 0) memcpy(sPayload(arDesc), acpData, acLength);
        lpHeader->mLength = acLength;
        // A segment removed while the message went in is read by nobody: the
        // write failed.
        if (arDesc.mClient && sRemoved(arDesc))
          VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed,
                                       "The shared-memory segment under key 0x%x was removed by the server while the "
                                       "message was written; nobody will read it",
                                       unsigned(arDesc.mKey));
        lpHeader->mFull = 1;
        lPut = true;
      } else {
        lSeen = OsChangeSeen(&lpHeader->mChange);
      }
    }
    if (lPut) {
      sAnnounce(lpHeader);
      arCount = acLength;
      return;
    }
    if (sOver(lAt))
      VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut,
                               "The shared-memory segment under key 0x%x stayed full: the peer took no message",
                               unsigned(arDesc.mKey));
    sAwaitChange(lpHeader, lSeen, lAt);
  }
}

namespace {

// Waits until the segment holds a message (true) or acSeconds pass first
// (false); arWhy says why the segment could not be followed, when that ended
// the wait.
bool sAwaitActivity(VQShmDesc& arDesc, unsigned int acSeconds, std::string& arWhy) {
  if (arDesc.mpAddress == nullptr)
    VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "The shared-memory segment under key 0x%x is not open",
                                unsigned(arDesc.mKey));
  VQCLazyDeadline lAt((long long)acSeconds * 1000LL);
  if (!sFollowServer(arDesc, "OsSharedMemoryWaitForActivity", &lAt, arWhy)) return false;
  VQSShmHeader* lpHeader = sHeader(arDesc);
  for (;;) {
    uint32_t lSeen;
    {
      VQCShmLock<VQCReadFailedEx> lLock(arDesc, lAt, VQEC_ReadFailed);
      if (lpHeader->mFull != 0) return true;
      lSeen = OsChangeSeen(&lpHeader->mChange);
    }
    if (sOver(lAt)) return false;
    sAwaitChange(lpHeader, lSeen, lAt);
  }
}

}  // namespace

bool OsSharedMemoryAwaitActivity(VQShmDesc& arDesc, unsigned int acSeconds) {
  std::string lWhy;
  return sAwaitActivity(arDesc, acSeconds, lWhy);
}

void OsSharedMemoryWaitForActivity(VQShmDesc& arDesc, unsigned int acSeconds) {
  std::string lWhy;
  if (sAwaitActivity(arDesc, acSeconds, lWhy)) return;
  if (!lWhy.empty())
    VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut,
                             "No message within %u s: the shared-memory segment under key 0x%x was removed and the "
                             "server has not made it anew (%s)",
                             acSeconds, unsigned(arDesc.mKey), lWhy.c_str());
  VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut, "No message in the shared-memory segment under key 0x%x within %u s",
                           unsigned(arDesc.mKey), acSeconds);
}
