// Counting the attached controllers, the kind of situation, the title and the four buttons.

#include "updater/firmware/device_status.h"

#include <gtest/gtest.h>

#include "tests/support/fake_hid_platform.h"

namespace irtouch {
namespace {

struct Attached {
    uint16_t vid;
    uint16_t pid;
};

// The path is held as a string of its own because the platform and channel behind it are local to
// Count and gone when it returns.
struct Counted {
    DeviceCounts counts;
    std::string openedPath;
};

// Attaches the devices to a new platform as dev0, dev1 and so on in list order, counts them once,
// then asks which device the channel has open. With an empty `configured` the built-in ids decide;
// a filled one replaces them, so an attached touchscreen no longer counts.
Counted Count(const std::vector<Attached>& devices, ConfiguredDevice configured = {}) {
    testing::FakeHidPlatform platform;
    int n = 0;
    for (const Attached& d : devices) platform.Add("dev" + std::to_string(n++), d.vid, d.pid);
    HidChannel channel(platform, ChannelKind::Updater);
    Counted c;
    c.counts = CountDevices(channel, configured);
    // Read after the counting, since CountDevices opens devices as it searches and this test pins
    // down where that search ends.
    c.openedPath = channel.OpenedPath();
    return c;
}

TEST(DeviceStatus, CountsKindsTitlesAndButtons) {
    struct Case {
        const char* what;
        std::vector<Attached> devices;
        ConfiguredDevice configured;
        DeviceKind kind;
        const char* title;  // at start-up
        bool connect, defaults;
        const char* channelOn;  // the device the channel is left on
    };
    // Download-mode controllers are told apart by vendor id: two with 0xDF51 still give
    // DownloadDevice, while 0xDF51 beside 0xDF59 gives TooManyDevices. The open device follows the
    // search and not the order of attachment: the two brand touchscreens end on dev1, a
    // touchscreen beside a download-mode controller on dev0.
    const Case cases[] = {
        {"nothing", {}, {}, DeviceKind::NoDevice, ":( No device connected...", false, false, ""},
        {"touchscreen", {{0x1AAD, 0x1234}}, {}, DeviceKind::Touchscreen,
         ":) The touchscreen is connected...", true, true, "dev0"},
        {"reserved product", {{0x1AAD, 0x8888}}, {}, DeviceKind::NoDevice,
         ":( No device connected...", false, false, ""},
        {"brand touchscreen", {{0x1FF7, 0x0001}}, {}, DeviceKind::OvikTouchscreen,
         ":) The Ovik touchscreen is connected...", true, true, "dev0"},
        {"other brand touchscreen", {{0x8342, 0x0001}}, {}, DeviceKind::OvikTouchscreen,
         ":) The Ovik touchscreen is connected...", true, true, "dev0"},
        {"both brand touchscreens", {{0x8342, 0x010A}, {0x1FF7, 0x0007}}, {},
         DeviceKind::TooManyDevices, ":( Not support too many devices connected...", false,
         false, "dev1"},
        {"family device", {{0x05AC, 0xF8FF}}, {}, DeviceKind::BrellQuinta,
         ":) Brell Quinta is connected...", true, true, "dev0"},
        {"family vendor, other product", {{0x05AC, 0x1234}}, {}, DeviceKind::NoDevice,
         ":( No device connected...", false, false, ""},
        {"download mode", {{0xDF51, 0xDF51}}, {}, DeviceKind::DownloadDevice,
         ":) The download device is connected...", false, false, "dev0"},
        {"vendor id outside the download list", {{0xDF55, 0xDF55}}, {}, DeviceKind::NoDevice,
         ":( No device connected...", false, false, ""},
        {"touchscreen and download mode", {{0x1AAD, 0x000F}, {0xDF50, 0xDF50}}, {},
         DeviceKind::TooManyDevices, ":( Not support too many devices connected...", false,
         false, "dev0"},
        {"two download-mode controllers of one vendor id", {{0xDF51, 0xDF51}, {0xDF51, 0xDF51}},
         {}, DeviceKind::DownloadDevice, ":) The download device is connected...", false, false,
         "dev0"},
        {"two of two vendor ids", {{0xDF51, 0xDF51}, {0xDF59, 0xDF59}}, {},
         DeviceKind::TooManyDevices, ":( Not support too many devices connected...", false,
         false, "dev1"},
        {"configured device, whatever it is", {{0x1AAD, 0x000F}, {0x2222, 0x3333}},
         {0x2222, 0x3333}, DeviceKind::DownloadDevice, ":) The download device is connected...",
         false, false, "dev1"},
        {"configured device absent", {{0x1AAD, 0x000F}}, {0x2222, 0x3333}, DeviceKind::NoDevice,
         ":( No device connected...", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Counted counted = Count(c.devices, c.configured);
        EXPECT_EQ(counted.openedPath, c.channelOn);
        uint8_t phase = 0;
        // Both flags are false, so even a lone download-mode controller must leave Download and
        // Erase disabled here.
        const StatusView startUp = DeviceStatus(RefreshForm::StartUp, counted.counts, false,
                                                false, phase);
        EXPECT_EQ(startUp.kind, c.kind);
        EXPECT_EQ(startUp.title, c.title);
        EXPECT_EQ(startUp.connect, c.connect);
        EXPECT_EQ(startUp.defaults, c.defaults);
        EXPECT_FALSE(startUp.download) << "no file is ready at start-up";
        EXPECT_FALSE(startUp.erase);
        EXPECT_EQ(phase, 0) << "start-up does not blink";
    }
}

// The two buttons need exactly one kind of device, in download mode, with a file ready and no
// procedure running. Counts of {1, 1, 0, 0} disable them although a download-mode controller is
// present, because the touchscreen beside it makes the target ambiguous.
TEST(DeviceStatus, DownloadAndEraseFollowTheFileAndTheBusyFlag) {
    // The first count is the download-mode one and the second the touchscreen one; the brace lists
    // below rely on that order.
    const DeviceCounts download{1, 0, 0, 0};
    struct Case {
        RefreshForm form;
        DeviceCounts counts;
        bool ready, busy, enabled;
    };
    const Case cases[] = {
        {RefreshForm::StartUp, download, true, false, true},
        {RefreshForm::StartUp, download, false, false, false},
        {RefreshForm::Tick, download, true, false, true},
        {RefreshForm::Tick, download, false, false, false},
        {RefreshForm::Tick, download, true, true, false},
        {RefreshForm::Tick, {0, 1, 0, 0}, true, false, false},
        {RefreshForm::Tick, {1, 1, 0, 0}, true, false, false},
    };
    for (const Case& c : cases) {
        uint8_t phase = 0;
        const StatusView v = DeviceStatus(c.form, c.counts, c.ready, c.busy, phase);
        EXPECT_EQ(v.download, c.enabled);
        EXPECT_EQ(v.erase, c.enabled);
        // Connect is for a controller still running as a touchscreen and Download for one in
        // download mode, so no row may enable both.
        EXPECT_FALSE(v.connect && v.download);
    }
}

// One cycle is :P, :b and three times :), with the position kept in the caller's `phase` between
// calls.
TEST(DeviceStatus, TheDownloadTitleBlinksOverFiveTicksAndResumesWhereItStopped) {
    const DeviceCounts download{1, 0, 0, 0};
    const DeviceCounts touch{0, 1, 0, 0};
    uint8_t phase = 0;
    std::vector<std::string> faces;
    // Captures `phase` by reference so that each call goes on from the last; the first two
    // characters of the title are the face.
    const auto tick = [&](const DeviceCounts& counts) {
        faces.push_back(DeviceStatus(RefreshForm::Tick, counts, false, false, phase).title.substr(0, 2));
    };
    // Seven ticks are one full cycle of five plus two, which stops the blinking just after :b.
    for (int i = 0; i < 7; ++i) tick(download);
    tick(touch);  // leaving the state keeps the phase
    // This is the third position of the cycle, hence :). Had the touchscreen tick reset the phase,
    // the face would be :P again.
    tick(download);
    EXPECT_EQ(faces, (std::vector<std::string>{":P", ":b", ":)", ":)", ":)", ":P", ":b", ":)",
                                               ":)"}));
    // The tenth call is the fourth position, another :), so the whole title can be compared in its
    // resting form.
    EXPECT_EQ(DeviceStatus(RefreshForm::Tick, download, false, false, phase).title,
              ":) The download device is connected...");
}

}  // namespace
}  // namespace irtouch
