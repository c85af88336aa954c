#include "ChangeCounter.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <mutex>

#include "Deadline.h"

namespace {
// How long a wait without a limit sleeps when the futex cannot be used.
constexpr long long cNoFutexPollMs = 10;
}  // namespace

void OsAnnounceChange(uint32_t* apChange, uint32_t const* acpSleepers, bool acShared) {
  __atomic_add_fetch(apChange, 1, __ATOMIC_SEQ_CST);
  if (__atomic_load_n(acpSleepers, __ATOMIC_SEQ_CST) != 0)
    syscall(SYS_futex, apChange, acShared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

namespace {

// The stoppable waits asleep now, each a node on its sleeper's stack.
struct SStoppableWait {
  uint32_t* mpChange;
  uint32_t const* mpSleepers;
  bool mShared;
  SStoppableWait* mpNext;
  SStoppableWait* mpPrevious;
};
std::mutex gStoppableMutex;
SStoppableWait* gpStoppable = nullptr;

// Lists a stoppable wait for the time it sleeps.
class CListedWait {
 public:
  CListedWait(uint32_t* apChange, uint32_t const* acpSleepers, bool acShared)
      : mNode{apChange, acpSleepers, acShared, nullptr, nullptr} {
    std::lock_guard<std::mutex> lGuard(gStoppableMutex);
    mNode.mpNext = gpStoppable;
    if (gpStoppable != nullptr) gpStoppable->mpPrevious = &mNode;
    gpStoppable = &mNode;
  }
  ~CListedWait() {
    std::lock_guard<std::mutex> lGuard(gStoppableMutex);
    if (mNode.mpPrevious != nullptr)
      mNode.mpPrevious->mpNext = mNode.mpNext;
    else
      gpStoppable = mNode.mpNext;
    if (mNode.mpNext != nullptr) mNode.mpNext->mpPrevious = mNode.mpPrevious;
  }
  CListedWait(CListedWait const&) = delete;
  CListedWait& operator=(CListedWait const&) = delete;

 private:
  SStoppableWait mNode;
};

void sSleep(uint32_t* apChange, uint32_t* apSleepers, uint32_t acSeen, long long acMs, bool acShared) {
  timespec lFor;
  lFor.tv_sec = time_t(acMs / 1000);
  lFor.tv_nsec = long(acMs % 1000) * 1000000L;
  __atomic_add_fetch(apSleepers, 1, __ATOMIC_SEQ_CST);
  if (__atomic_load_n(apChange, __ATOMIC_SEQ_CST) == acSeen &&
      syscall(SYS_futex, apChange, acShared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE, acSeen, acMs < 0 ? nullptr : &lFor,
              nullptr, 0) != 0 &&
      errno != EAGAIN && errno != ETIMEDOUT && errno != EINTR)
    OsWaitClock().sleepMs(acMs < 0 ? cNoFutexPollMs : acMs);
  __atomic_sub_fetch(apSleepers, 1, __ATOMIC_SEQ_CST);
}

}  // namespace

void OsAwaitChange(uint32_t* apChange, uint32_t* apSleepers, uint32_t acSeen, long long acMs, bool acShared,
                   bool acStoppable) {
  if (!acStoppable) {
    sSleep(apChange, apSleepers, acSeen, acMs, acShared);
    return;
  }
  // Listed before the request is looked at: a stop requested after that
  // look finds the wait listed and moves its counter on, so the futex does
  // not sleep (or wakes); one requested before it is seen here.
  CListedWait lListed(apChange, apSleepers, acShared);
  if (OsStopRequested()) return;
  sSleep(apChange, apSleepers, acSeen, acMs, acShared);
}

void OsAnnounceStop() {
  std::lock_guard<std::mutex> lGuard(gStoppableMutex);
  for (SStoppableWait* lpWait = gpStoppable; lpWait != nullptr; lpWait = lpWait->mpNext)
    OsAnnounceChange(lpWait->mpChange, lpWait->mpSleepers, lpWait->mShared);
}
