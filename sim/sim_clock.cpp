/*
 * Compares the number of unwoken waiters with the number of known threads to decide when time may
 * move. Wait registers an entry on its own stack and sleeps; NotifyAll or an advance marks it
 * woken, and the waiter then unlinks it.
 */
#include "sim/sim_clock.h"

#include <algorithm>

namespace irtouch::sim {

WaitClock::TimePoint SimClock::Now() {
    std::lock_guard guard(m_mutex);
    return m_now;
}

void SimClock::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                    TimePoint deadline) {
    Waiter waiter{&wake, deadline};
    {
        // The caller's lock is still held here, so a notification that follows a change made
        // under it finds this waiter registered.
        std::lock_guard guard(m_mutex);
        if (deadline <= m_now) return;
        m_waiters.push_back(&waiter);
        ++m_waiting;
        AdvanceIfAllWaitLocked();
    }
    lock.unlock();
    {
        std::unique_lock guard(m_mutex);
        m_woken.wait(guard, [&] { return waiter.woken; });
        m_waiters.remove(&waiter);
    }
    // Taken only after m_mutex is released: Wait is entered with the caller's lock held, so the
    // reverse order could deadlock.
    lock.lock();
}

void SimClock::NotifyAll(std::condition_variable& wake) {
    std::lock_guard guard(m_mutex);
    bool any = false;
    for (Waiter* waiter : m_waiters) {
        if (waiter->woken || waiter->wake != &wake) continue;
        waiter->woken = true;
        // Counts as running from here, before it really wakes, so time cannot pass it by.
        --m_waiting;
        any = true;
    }
    if (any) m_woken.notify_all();
}

void SimClock::ThreadStarting() {
    std::lock_guard guard(m_mutex);
    ++m_threads;
}

void SimClock::ThreadEnded() {
    std::lock_guard guard(m_mutex);
    --m_threads;
    // The threads left may all be waiting already.
    AdvanceIfAllWaitLocked();
}

void SimClock::AdvanceIfAllWaitLocked() {
    if (m_waiting < m_threads) return;
    TimePoint earliest = kNever;
    for (const Waiter* waiter : m_waiters)
        if (!waiter->woken) earliest = std::min(earliest, waiter->deadline);
    if (earliest == kNever) return;
    m_now = std::max(m_now, earliest);
    for (Waiter* waiter : m_waiters) {
        // With two threads waiting until 5 and 8 ms, time stops at 5 and only the first wakes.
        if (waiter->woken || waiter->deadline > m_now) continue;
        waiter->woken = true;
        --m_waiting;
    }
    m_woken.notify_all();
}

}  // namespace irtouch::sim
