#include "ChangeCounter.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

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

void OsAwaitChange(uint32_t* apChange, uint32_t* apSleepers, uint32_t acSeen, long long acMs, bool acShared) {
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
