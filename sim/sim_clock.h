#pragma once
// SimClock: a WaitClock for tests on which waiting costs no wall time. Time stands still while
// any thread it knows of is running, and jumps to the earliest deadline among the waiters once
// every one of them waits: the events then happen in the order real time would give them, as if
// computing took no time at all.
//
// The threads it knows of: the one that made the clock, and every thread announced through
// ThreadStarting until its ThreadEnded (the simulated bus announces its timer thread). A thread
// it does not know of must not wait on it, or time could pass while a known thread would still
// have acted first. A known thread that waits in some other way (a join, a lock held for long)
// counts as running meanwhile. When every known thread waits without a deadline, nothing can
// happen any more and they wait for ever, as they would on the steady clock.

#include <condition_variable>
#include <list>
#include <mutex>

#include "platform/wait_clock.h"

namespace irtouch::sim {

class SimClock final : public WaitClock {
public:
    // Where simulated time starts: far from the steady clock's epoch, which the bus uses as a
    // marker for "due at once".
    static constexpr TimePoint kStart{std::chrono::hours(1)};

    SimClock() = default;
    SimClock(const SimClock&) = delete;
    SimClock& operator=(const SimClock&) = delete;

    TimePoint Now() override;
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
              TimePoint deadline) override;
    void NotifyAll(std::condition_variable& wake) override;
    void ThreadStarting() override;
    void ThreadEnded() override;

private:
    struct Waiter {
        const std::condition_variable* wake;
        TimePoint deadline;
        bool woken = false;
    };

    // Moves time to the earliest deadline and wakes its waiters once every known thread waits;
    // called with m_mutex held.
    void AdvanceIfAllWaitLocked();

    std::mutex m_mutex;
    // Every waiter blocks here rather than on its own condition variable, so that a waiter
    // woken by the clock cannot miss it.
    std::condition_variable m_woken;
    TimePoint m_now = kStart;
    int m_threads = 1;
    int m_waiting = 0;  // waiters not woken yet
    std::list<Waiter*> m_waiters;
};

}  // namespace irtouch::sim
