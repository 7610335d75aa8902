#pragma once
// WaitClock: the time that simulated transfers and the host's own pauses are measured against,
// and the waits on it. Production code uses SteadyWaitClock(), the steady clock and real
// condition-variable waits; tests may inject a simulated clock (sim/sim_clock.h) on which a
// wait until a deadline costs no wall time.
//
// Whoever waits on a condition variable through a WaitClock must also wake it through the same
// clock (NotifyAll), since a simulated clock has to know which waiters a notification reaches.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace irtouch {

class WaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr TimePoint kNever = TimePoint::max();

    virtual ~WaitClock() = default;

    virtual TimePoint Now() = 0;

    // Waits on `wake`, with `lock` held on entry and on return, until a notification, until
    // `deadline` (kNever: no limit) or spuriously, as condition_variable::wait_until does.
    virtual void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                      TimePoint deadline) = 0;

    // Wakes every thread waiting on `wake`. The caller may hold the waiters' mutex or not.
    virtual void NotifyAll(std::condition_variable& wake) = 0;

    // A thread that is about to start and will wait on this clock (such as a timer thread),
    // and its end. A simulated clock lets time pass only while every thread it knows of waits.
    virtual void ThreadStarting() {}
    virtual void ThreadEnded() {}

    // Waits until `done()` holds or `deadline` passes; returns done().
    template <typename Predicate>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   TimePoint deadline, Predicate done) {
        while (!done()) {
            if (deadline != kNever && Now() >= deadline) return done();
            Wait(lock, wake, deadline);
        }
        return true;
    }

    void SleepUntil(TimePoint deadline) {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        while (Now() < deadline) Wait(lock, never, deadline);
    }

    void SleepFor(std::chrono::nanoseconds duration) {
        SleepUntil(Now() + std::chrono::duration_cast<TimePoint::duration>(duration));
    }
};

// The steady clock with real waits; one instance for the whole program.
WaitClock& SteadyWaitClock();

}  // namespace irtouch
