// The simulated clock: waits cost no wall time, yet time passes only once every thread the clock
// knows of waits, and deadlines fall due in their order.

#include "sim/sim_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace irtouch::sim {
namespace {

using namespace std::chrono_literals;

TEST(SimClock, ALoneWaiterFindsItsDeadlineReachedAtOnce) {
    SimClock clock;
    const auto start = clock.Now();
    clock.SleepFor(250ms);
    EXPECT_EQ(clock.Now() - start, 250ms);

    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock lock(mutex);
    EXPECT_FALSE(clock.WaitUntil(lock, wake, clock.Now() + 5s, [] { return false; }));
    EXPECT_EQ(clock.Now() - start, 5250ms);
    EXPECT_TRUE(lock.owns_lock());
}

// A thread the clock knows of, which records when it did what.
struct Timeline {
    void Note(SimClock& clock, std::string what) {
        std::lock_guard lock(mutex);
        entries.emplace_back(std::move(what), clock.Now());
        clock.NotifyAll(changed);
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, WaitClock::TimePoint>> entries;
};

TEST(SimClock, TimeStandsStillWhileAKnownThreadRuns) {
    SimClock clock;
    const auto start = clock.Now();
    Timeline timeline;
    clock.ThreadStarting();
    std::thread worker([&] {
        // Stands for work that takes wall time; the test's wait must not pass its deadline
        // meanwhile, however long it takes.
        std::this_thread::sleep_for(20ms);
        timeline.Note(clock, "worked");
        clock.ThreadEnded();
    });
    {
        std::unique_lock lock(timeline.mutex);
        EXPECT_TRUE(clock.WaitUntil(lock, timeline.changed, start + 1ms,
                                    [&] { return !timeline.entries.empty(); }));
    }
    worker.join();
    ASSERT_EQ(timeline.entries.size(), 1u);
    EXPECT_EQ(timeline.entries[0].second, start);
}

TEST(SimClock, DeadlinesFallDueInTheirOrderAcrossThreads) {
    SimClock clock;
    const auto start = clock.Now();
    Timeline timeline;
    clock.ThreadStarting();
    std::thread worker([&] {
        clock.SleepFor(300ms);
        timeline.Note(clock, "worker");
        clock.ThreadEnded();
    });
    clock.SleepFor(100ms);
    timeline.Note(clock, "main");
    {
        std::unique_lock lock(timeline.mutex);
        EXPECT_TRUE(clock.WaitUntil(lock, timeline.changed, WaitClock::kNever,
                                    [&] { return timeline.entries.size() == 2; }));
    }
    worker.join();
    using Entry = std::pair<std::string, WaitClock::TimePoint>;
    EXPECT_EQ(timeline.entries,
              (std::vector<Entry>{{"main", start + 100ms}, {"worker", start + 300ms}}));
}

}  // namespace
}  // namespace irtouch::sim
