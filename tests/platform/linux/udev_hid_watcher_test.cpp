#include "platform/linux/udev_hid_watcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/linux/udev_event_injector.h"
#include "tests/support/watch_log.h"

namespace irtouch {
namespace {

using testing::EventLoopTest;
using testing::Notification;
using testing::UdevEventInjector;
using testing::WatchLog;

// A controller on port 4 of a hub on port 2 of the third root hub, interface 2.
constexpr const char* kBehindHub =
    "/devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2.4/3-2.4:1.2/0003:1AAD:000F.001A/hidraw/hidraw12";
constexpr const char* kDirect =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:1FF7:0013.0004/hidraw/hidraw3";
constexpr const char* kBluetooth =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-10/1-10:1.0/bluetooth/hci0/hci0:256/"
    "0005:05AC:0265.000B/hidraw/hidraw5";

TEST(HidrawDevpath, ReadsTheHidDeviceAndTheNode) {
    struct Case {
        const char* devpath;
        std::optional<HidrawDevpath> expected;
    };
    const Case cases[] = {
        {kBehindHub, HidrawDevpath{0x0003, 0x1AAD, 0x000F, "hidraw12"}},
        {kDirect, HidrawDevpath{0x0003, 0x1FF7, 0x0013, "hidraw3"}},
        {kBluetooth, HidrawDevpath{0x0005, 0x05AC, 0x0265, "hidraw5"}},
        // A virtual device made from user space, and a device number past 0xFFFF.
        {"/devices/virtual/misc/uhid/0003:DF51:DF51.1000A/hidraw/hidraw0",
         HidrawDevpath{0x0003, 0xDF51, 0xDF51, "hidraw0"}},
        // The nearest HID device above the node counts.
        {"/devices/0003:1111:2222.0001/x/0003:8888:0001.0002/hidraw/hidraw7",
         HidrawDevpath{0x0003, 0x8888, 0x0001, "hidraw7"}},

        // No HID device above the node.
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/hidraw/hidraw3", std::nullopt},
        // The HID device itself and its class directory are not nodes.
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:1AAD:000F.0004", std::nullopt},
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:1AAD:000F.0004/hidraw",
         std::nullopt},
        {"/devices/usb1/1-1/1-1:1.0/0003:1AAD:000F.0004/input/input7", std::nullopt},
        {"/devices/usb1/1-1/1-1:1.0/0003:1AAD:000F.0004/hidraw/hidraw03", std::nullopt},
        {"/devices/usb1/1-1/1-1:1.0/0003:1AAD:000F.0004/hidraw/hidraw3/", std::nullopt},
        // Not the kernel's spelling of a HID device.
        {"/devices/usb1/1-1/1-1:1.0/0003:1aad:000f.0004/hidraw/hidraw3", std::nullopt},
        {"/devices/usb1/1-1/1-1:1.0/0003:1AAD:00F.0004/hidraw/hidraw3", std::nullopt},
        {"/devices/usb1/1-1/1-1:1.0/0003:1AAD:000F.004/hidraw/hidraw3", std::nullopt},
        {"/devices/usb1/1-1/1-1:1.0/0003:1AAD:000F:0004/hidraw/hidraw3", std::nullopt},
        {"/devices/usb1/1-1/1-1:1.0/00003:1AAD:000F.0004/hidraw/hidraw3", std::nullopt},
        {"hidraw3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devpath);
        EXPECT_EQ(ParseHidrawDevpath(c.devpath), c.expected);
    }
}

TEST(HidrawNotification, AddAndRemoveOfUsbNodesOnly) {
    struct Case {
        const char* action;
        const char* devpath;
        std::optional<HidrawNotification> expected;
    };
    const Case cases[] = {
        {"add", kBehindHub,
         HidrawNotification{DeviceChange::Arrival, R"(\\?\HID#Vid_1aad&Pid_000f#hidraw12)"}},
        {"remove", kBehindHub,
         HidrawNotification{DeviceChange::RemoveComplete, R"(\\?\HID#Vid_1aad&Pid_000f#hidraw12)"}},
        {"add", kDirect,
         HidrawNotification{DeviceChange::Arrival, R"(\\?\HID#Vid_1ff7&Pid_0013#hidraw3)"}},
        {"change", kDirect, std::nullopt},
        {"bind", kDirect, std::nullopt},
        {"unbind", kDirect, std::nullopt},
        {"", kDirect, std::nullopt},
        {"add", kBluetooth, std::nullopt},
        {"remove", "/devices/usb1/1-1/1-1:1.0/hidraw/hidraw3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.devpath);
        EXPECT_EQ(HidrawNotificationFor(c.action, c.devpath), c.expected);
    }
}

// The port a change carries is read from the DEVPATH, which a removal still has: the USB device
// of the interface right above the HID device, as Locate names it; nothing for a node with no USB
// interface there.
TEST(HidrawNotification, PortOfTheUsbDeviceFromTheDevpath) {
    const std::pair<const char*, const char*> cases[] = {
        {kBehindHub, "3-2.4"},
        {kDirect, "1-1"},
        {"/devices/pci0000:00/0000:00:14.0/usb2/2-0:1.0/0003:1AAD:000F.0002/hidraw/hidraw1",
         "usb2"},
        {kBluetooth, ""},
        {"/devices/virtual/misc/uhid/0003:1AAD:000F.0005/hidraw/hidraw4", ""},
        {"/devices/usb1/1-1/1-1:1.0/hidraw/hidraw3", ""},
        {"hidraw3", ""},
    };
    for (const auto& [devpath, port] : cases)
        EXPECT_EQ(UsbPortOfHidrawDevpath(devpath), port) << devpath;
}

class UdevHidWatcherTest : public EventLoopTest {
protected:
    // Skips the test when udev events cannot be injected here; call before starting a watcher,
    // whose socket must be made in the injector's network namespace.
    bool OpenInjector() {
        std::string error;
        if (m_injector.Open(error)) return true;
        m_skipReason = error;
        return false;
    }
    void Inject(const std::string& action, const std::string& devpath,
                const std::string& subsystem = "hidraw") {
        std::string error;
        ASSERT_TRUE(m_injector.Send(action, subsystem, devpath, error)) << error;
    }
    const std::string& SkipReason() const { return m_skipReason; }

    WatchLog m_log;

private:
    UdevEventInjector m_injector;
    std::string m_skipReason;
};

// This container has no udev daemon: the monitor opens and stays silent.
TEST_F(UdevHidWatcherTest, StartsStopsAndRestarts) {
    UdevHidWatcher watcher;
    std::string error;
    ASSERT_TRUE(watcher.Start(m_log.Handler(), error)) << error;
    EXPECT_FALSE(watcher.Start(m_log.Handler(), error));
    EXPECT_EQ(error, "the device watcher is already running");
    ProcessEventsFor(std::chrono::milliseconds(20));
    watcher.Stop();
    watcher.Stop();
    error.clear();
    ASSERT_TRUE(watcher.Start(m_log.Handler(), error)) << error;
    EXPECT_EQ(error, "");
    // The destructor stops the second session.
}

TEST_F(UdevHidWatcherTest, FailsReadablyWhenTheMonitorCannotBeOpened) {
    UdevHidWatcher watcher("no-such-group");
    std::string error;
    EXPECT_FALSE(watcher.Start(m_log.Handler(), error));
    EXPECT_EQ(error,
              "device changes cannot be watched: the udev monitor \"no-such-group\" cannot be "
              "opened (Invalid argument)");
    watcher.Stop();
}

TEST_F(UdevHidWatcherTest, FailsReadablyOnAThreadWithoutEventLoop) {
    bool started = true;
    std::string error;
    std::thread worker([&] {
        UdevHidWatcher watcher;
        started = watcher.Start(m_log.Handler(), error);
    });
    worker.join();
    EXPECT_FALSE(started);
    EXPECT_EQ(error, "device changes cannot be watched: this thread runs no Qt event loop");
}

TEST_F(UdevHidWatcherTest, ReportsHidrawNodesOfUsbDevicesOnTheStartThread) {
    if (!OpenInjector()) GTEST_SKIP() << SkipReason();
    UdevHidWatcher watcher;
    std::string error;
    ASSERT_TRUE(watcher.Start(m_log.Handler(), error)) << error;

    Inject("add", kBehindHub);
    Inject("change", kBehindHub);
    Inject("add", "/devices/usb3/3-2/3-2.4/3-2.4:1.2/0003:1AAD:000F.001A/input/input7", "input");
    Inject("add", kBluetooth);
    Inject("remove", kBehindHub);
    // Changes arrive in order, so once this one is in everything before it has been dealt with.
    Inject("add", kDirect);

    ASSERT_TRUE(ProcessEventsUntil([&] { return m_log.notifications.size() >= 3; }));
    const std::vector<Notification> expected = {
        {DeviceChange::Arrival, R"(\\?\HID#Vid_1aad&Pid_000f#hidraw12)"},
        {DeviceChange::RemoveComplete, R"(\\?\HID#Vid_1aad&Pid_000f#hidraw12)"},
        {DeviceChange::Arrival, R"(\\?\HID#Vid_1ff7&Pid_0013#hidraw3)"},
    };
    EXPECT_EQ(m_log.notifications, expected);
    EXPECT_TRUE(m_log.AllOn(std::this_thread::get_id()));
}

// A handler that stops or destroys the watcher hears of nothing more, not even of changes
// already waiting on the socket; a watcher started afterwards hears only of later ones.
TEST_F(UdevHidWatcherTest, HandlerMayStopOrDestroyTheWatcher) {
    if (!OpenInjector()) GTEST_SKIP() << SkipReason();
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "stop");
        m_log = {};
        auto watcher = std::make_unique<UdevHidWatcher>();
        std::string error;
        const DeviceWatcher::Handler record = m_log.Handler();
        ASSERT_TRUE(watcher->Start(
            [&](DeviceChange change, const std::string& path) {
                record(change, path);
                if (destroy) {
                    watcher.reset();
                } else {
                    watcher->Stop();
                }
            },
            error))
            << error;
        Inject("add", kBehindHub);
        Inject("remove", kBehindHub);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !m_log.notifications.empty(); }));
        ProcessEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(m_log.notifications.size(), 1u);
        EXPECT_EQ(watcher == nullptr, destroy);

        UdevHidWatcher next;
        ASSERT_TRUE(next.Start(m_log.Handler(), error)) << error;
        Inject("add", kDirect);
        ASSERT_TRUE(ProcessEventsUntil([&] { return m_log.notifications.size() >= 2; }));
        EXPECT_EQ(m_log.notifications.back(),
                  (Notification{DeviceChange::Arrival, R"(\\?\HID#Vid_1ff7&Pid_0013#hidraw3)"}));
    }
}

}  // namespace
}  // namespace irtouch
