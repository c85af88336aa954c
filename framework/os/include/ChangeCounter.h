// A change counter that waiters sleep on (a futex word), kept beside a count
// of its sleepers so that announcing a change makes the wake-up system call
// only when somebody sleeps. The two words are plain 32-bit words, so that
// they can live in memory shared between processes (acShared) as well as in
// one process's own.
//
// The changer makes its change (under its own lock), then announces it. A
// waiter reads the counter (under the same lock) while what it waits for is
// missing, lets the lock go and sleeps until the counter moves on from what
// it read. Nothing is missed: a sleeper counts itself before it looks at the
// counter a last time, and the announcer moves the counter on before it
// looks at the sleepers (both sequentially consistent), so either the
// announcer sees the sleeper and wakes it, or the sleeper sees the counter
// moved on and does not sleep. A sleeper that looked before the move but
// enters the kernel after the wake-up finds the counter changed there and
// returns at once.
#ifndef VQ_FRAMEWORK_CHANGE_COUNTER_H
#define VQ_FRAMEWORK_CHANGE_COUNTER_H

#include <cstdint>

// The counter as a waiter reads it before it sleeps.
inline uint32_t OsChangeSeen(uint32_t const* acpChange) { return __atomic_load_n(acpChange, __ATOMIC_ACQUIRE); }

// Moves the counter on and wakes every sleeper, if any is counted.
void OsAnnounceChange(uint32_t* apChange, uint32_t const* acpSleepers, bool acShared);

// Sleeps until the counter moves on from acSeen, at most acMs milliseconds
// (a negative acMs: no limit). May return early (a signal); the caller looks
// again at what it waits for. Without a usable futex it waits the time out
// (10 ms when there is no limit) rather than spin.
// A stoppable wait (acStoppable) is for a caller that gives up when a stop is
// requested (OsStopRequested, Deadline.h): it returns at once while one is,
// and a stop requested while it sleeps moves its counter on and wakes it.
// The caller reads acSeen before it looks at the stop request.
void OsAwaitChange(uint32_t* apChange, uint32_t* apSleepers, uint32_t acSeen, long long acMs, bool acShared,
                   bool acStoppable = false);

// Moves on the counter of every stoppable wait asleep now: called by
// OsRequestStop after it set the request. Its other sleepers (a peer process
// on a shared counter) wake too, look again and sleep on.
void OsAnnounceStop();

#endif
