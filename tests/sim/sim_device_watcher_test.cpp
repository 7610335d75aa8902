/*
 * Tests that attaching, detaching and mode switches on a simulated bus reach a watcher's handler
 * as device notifications on the thread that called Start. A change is typically made on a helper
 * thread, which only queues it; the test's thread then runs its event loop until the log has
 * enough entries and compares the log, order included. The remaining tests cover the life cycle:
 * Stop drops what is queued, Start works again after Stop but is refused while running or without
 * an event loop, and the handler may end its own watcher.
 */
#include "sim/sim_device_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/watch_log.h"

namespace irtouch::sim {
namespace {

using irtouch::testing::EventLoopTest;
using irtouch::testing::Notification;
using irtouch::testing::WatchLog;

ControllerOptions WithIdentity(uint16_t vendorId, uint16_t productId) {
    ControllerOptions options;
    options.vendorId = vendorId;
    options.productId = productId;
    options.latencyUs = 0;
    return options;
}

Notification Arrival(const char* path) { return {DeviceChange::Arrival, path}; }
Notification Removal(const char* path) { return {DeviceChange::RemoveComplete, path}; }

// Expected paths carry the ids as four lower-case hex digits and end in the controller's bus index
// plus one: index 0 with 0x1AAD and 0x000F gives Vid_1aad&Pid_000f#1-1.
constexpr const char* kFirst = R"(\\?\HID#Vid_1aad&Pid_000f#1-1)";
constexpr const char* kSecond = R"(\\?\HID#Vid_1ff7&Pid_0013#1-2)";
constexpr const char* kThird = R"(\\?\HID#Vid_abcd&Pid_00ef#1-3)";

// Both controllers are on the bus before a test starts its watcher, so their own arrivals are not
// expected in any log. Watchers are locals of the test bodies and therefore go before the bus and
// the log they use.
class SimDeviceWatcherTest : public EventLoopTest {
protected:
    SimDeviceWatcherTest() {
        m_bus.AddController(WithIdentity(0x1AAD, 0x000F));
        m_bus.AddController(WithIdentity(0x1FF7, 0x0013));
    }

    // Runs `change` on a thread of its own, as the acquisition worker would unplug a controller.
    static void OnAnotherThread(const std::function<void()>& change) { std::thread(change).join(); }

    SimBus m_bus;
    WatchLog m_log;
};

TEST_F(SimDeviceWatcherTest, HandsChangesOfOtherThreadsToTheStartThreadInOrder) {
    SimDeviceWatcher watcher(m_bus);
    std::string error;
    ASSERT_TRUE(watcher.Start(m_log.Handler(), error)) << error;

    OnAnotherThread([&] {
        m_bus.Detach(0);
        m_bus.Detach(1);
        m_bus.Attach(0);
        m_bus.AddController(WithIdentity(0xABCD, 0x00EF));
    });
    // Posted, never called from the thread that changed the bus.
    EXPECT_TRUE(m_log.notifications.empty());

    // Waiting for at least four, not exactly four, lets a surplus notification end the wait and
    // then fail the comparison below.
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_log.notifications.size() >= 4; }));
    const std::vector<Notification> expected = {Removal(kFirst), Removal(kSecond),
                                                Arrival(kFirst), Arrival(kThird)};
    EXPECT_EQ(m_log.notifications, expected);
    EXPECT_TRUE(m_log.AllOn(std::this_thread::get_id()));
}

// A mode switch is the removal of the normal-mode interface and the arrival of the download-mode
// one; the removal still names the identity the controller left under, although by the time the
// window hears of it the controller has another.
TEST_F(SimDeviceWatcherTest, AModeSwitchRemovesOneNameAndAddsAnother) {
    SimDeviceWatcher watcher(m_bus);
    std::string error;
    ASSERT_TRUE(watcher.Start(m_log.Handler(), error)) << error;
    ControllerOptions options = WithIdentity(0x1AAD, 0x000F);
    // With no replug delay the controller comes back under its new identity at once.
    options.replugMs = 0;
    const std::size_t index = m_bus.AddController(options);
    ASSERT_EQ(index, 2u);

    OnAnotherThread([&] {
        const auto handle = m_bus.Open("sim:2", HidAccess::ReadWrite).handle;
        Report enter;
        enter.fill(0xFF);
        enter[0] = 5;
        enter[1] = 'J';
        enter[2] = 'W';
        enter[3] = 0x10;
        // The last byte is the checksum of the 63 before it, so it must be computed after they are
        // all set.
        enter[63] = ComputeChecksum(enter.data(), 63);
        ASSERT_EQ(handle->Write(enter.data(), enter.size(), 800), TransferResult::Ok);
        Report reply{};
        size_t received = 0;
        // Taking the reply lets the controller leave without waiting out its grace period. A
        // failed ASSERT here leaves only the lambda, not the test.
        ASSERT_EQ(handle->Read(reply.data(), reply.size(), 800, received), TransferResult::Ok);
    });

    ASSERT_TRUE(ProcessEventsUntil([&] { return m_log.notifications.size() >= 3; }));
    const std::vector<Notification> expected = {Arrival(R"(\\?\HID#Vid_1aad&Pid_000f#1-3)"),
                                                Removal(R"(\\?\HID#Vid_1aad&Pid_000f#1-3)"),
                                                Arrival(R"(\\?\HID#Vid_df51&Pid_df51#1-3)")};
    EXPECT_EQ(m_log.notifications, expected);
}

// Changes that happened before Stop but were not yet delivered are dropped, and a second Start
// hears only of what happens after it.
TEST_F(SimDeviceWatcherTest, NothingReachesTheHandlerAfterStop) {
    SimDeviceWatcher watcher(m_bus);
    std::string error;
    ASSERT_TRUE(watcher.Start(m_log.Handler(), error)) << error;
    // The helper is joined but no events are processed before Stop, so this removal is still
    // queued when Stop runs.
    OnAnotherThread([&] { m_bus.Detach(0); });
    watcher.Stop();
    OnAnotherThread([&] { m_bus.Detach(1); });
    ProcessEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m_log.notifications, std::vector<Notification>{});

    // A separate log for the second run: anything left over from the first would show up in m_log,
    // which must stay empty.
    WatchLog second;
    ASSERT_TRUE(watcher.Start(second.Handler(), error)) << error;
    // Controller 1 was detached while nothing was watching, so attaching it yields an arrival with
    // no removal before it.
    OnAnotherThread([&] { m_bus.Attach(1); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return !second.notifications.empty(); }));
    ProcessEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(second.notifications, std::vector<Notification>{Arrival(kSecond)});
    EXPECT_EQ(m_log.notifications, std::vector<Notification>{});
}

TEST_F(SimDeviceWatcherTest, HandlerMayStopOrDestroyTheWatcher) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "stop");
        m_log = {};
        auto watcher = std::make_unique<SimDeviceWatcher>(m_bus);
        const DeviceWatcher::Handler record = m_log.Handler();
        std::string error;
        ASSERT_TRUE(watcher->Start(
            [&](DeviceChange change, const std::string& path) {
                record(change, path);
                if (destroy) {
                    // Destroys the watcher from inside its own handler, so recording has to come
                    // first and nothing may follow.
                    watcher.reset();
                } else {
                    watcher->Stop();
                }
            },
            error))
            << error;
        // Both changes are queued before the first is delivered. The handler ends the watcher on
        // the removal, so the arrival must be dropped; attaching again also restores the bus for
        // the next round.
        OnAnotherThread([&] {
            m_bus.Detach(0);
            m_bus.Attach(0);
        });
        ASSERT_TRUE(ProcessEventsUntil([&] { return !m_log.notifications.empty(); }));
        ProcessEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(m_log.notifications, std::vector<Notification>{Removal(kFirst)});
        EXPECT_EQ(watcher == nullptr, destroy);
    }
}

TEST_F(SimDeviceWatcherTest, RefusesASecondStartAndAThreadWithoutEventLoop) {
    SimDeviceWatcher watcher(m_bus);
    std::string error;
    ASSERT_TRUE(watcher.Start(m_log.Handler(), error)) << error;
    WatchLog other;
    EXPECT_FALSE(watcher.Start(other.Handler(), error));
    EXPECT_EQ(error, "the device watcher is already running");

    SimBus otherBus;
    // Starts as true so that the check below passes only if Start really returned false.
    bool started = true;
    std::string threadError;
    std::thread([&] {
        SimDeviceWatcher elsewhere(otherBus);
        started = elsewhere.Start(other.Handler(), threadError);
    }).join();
    EXPECT_FALSE(started);
    EXPECT_EQ(threadError, "device changes cannot be watched: this thread runs no Qt event loop");

    // The first Start still holds.
    m_bus.Detach(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !m_log.notifications.empty(); }));
    EXPECT_EQ(m_log.notifications, std::vector<Notification>{Removal(kSecond)});
    EXPECT_TRUE(other.notifications.empty());
}

// The race detector's test: a thread keeps plugging while the window's thread takes the changes
// in and finally stops in the middle of the stream.
TEST_F(SimDeviceWatcherTest, StopsCleanlyWhileAnotherThreadKeepsChangingTheBus) {
    SimDeviceWatcher watcher(m_bus);
    std::string error;
    ASSERT_TRUE(watcher.Start(m_log.Handler(), error)) << error;
    std::atomic<bool> quit{false};
    std::thread plugger([&] {
        while (!quit.load()) {
            m_bus.Detach(1);
            m_bus.Attach(1);
        }
    });
    // 200 notifications are 100 detach and attach pairs, enough for delivery and new changes to
    // overlap.
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_log.notifications.size() >= 200; }));
    watcher.Stop();
    const size_t atStop = m_log.notifications.size();
    // The plugger is still running here, so the bus keeps changing after Stop; the log must not
    // grow.
    ProcessEventsFor(std::chrono::milliseconds(20));
    quit = true;
    plugger.join();
    ProcessEventsFor(std::chrono::milliseconds(20));

    EXPECT_EQ(m_log.notifications.size(), atStop);
    for (size_t i = 0; i < m_log.notifications.size(); ++i) {
        // Each pass detaches, then attaches, so even entries are removals and odd ones arrivals. A
        // single lost or swapped notification breaks the alternation from that index on.
        ASSERT_EQ(m_log.notifications[i], i % 2 == 0 ? Removal(kSecond) : Arrival(kSecond))
            << "notification " << i;
    }
    EXPECT_TRUE(m_log.AllOn(std::this_thread::get_id()));
}

}  // namespace
}  // namespace irtouch::sim
