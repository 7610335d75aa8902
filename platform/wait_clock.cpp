#include "platform/wait_clock.h"

#include <thread>

namespace irtouch {

namespace {

class SteadyClock final : public WaitClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }

    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
              TimePoint deadline) override {
        // wait_until with the largest time point overflows in some standard libraries.
        if (deadline == kNever)
            wake.wait(lock);
        else
            wake.wait_until(lock, deadline);
    }

    void NotifyAll(std::condition_variable& wake) override { wake.notify_all(); }
};

}  // namespace

WaitClock& SteadyWaitClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace irtouch
