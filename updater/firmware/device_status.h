#pragma once
// The updater's device status: how many controllers of each family are attached, what kind of
// situation that is, the title text that says so, and which of the four action buttons the user
// may press. Counting opens controllers through discovery, so it also leaves the channel on the
// last controller it opened. The rest is pure: the window and the command line only apply it.

#include <cstdint>
#include <string>
#include <string_view>

#include "link/hid_channel.h"

namespace irtouch {

inline constexpr const char* kSettingsFileName = "oviktouch.ini";
inline constexpr std::string_view kSettingsSection = "USB_VID_PID";
inline constexpr std::string_view kSettingsVidKey = "USB_VID";
inline constexpr std::string_view kSettingsPidKey = "USB_PID";

// The controllers the updater counts in normal mode, by the ids it asks for (kQuintaIds: either
// of kFamilyProducts); in download mode a controller has one of kDownloadModeVendorIds as both.
inline constexpr HidAttributes kTouchIds{0x1AAD, 0x000F, 0};
inline constexpr HidAttributes kQuintaIds{0x05AC, 0xF6FF, 0};
inline constexpr HidAttributes kOvikIdsA{0x8342, 0x010A, 0};
inline constexpr HidAttributes kOvikIdsB{0x1FF7, 0x0007, 0};

// A device configured in the settings file; vendorId 0 means none.
struct ConfiguredDevice {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// Reads `path` if it can be opened; otherwise nothing is configured.
ConfiguredDevice ReadConfiguredDevice(const std::string& path);

// The settings file in the working folder makes one device the download-mode controller and
// hides every other: wherever that changes what is seen, this says so, with the ids it names.
std::string ConfiguredDeviceNote(const std::string& path, const ConfiguredDevice& configured);

struct DeviceCounts {
    uint16_t download = 0;
    uint16_t touch = 0;
    uint16_t quinta = 0;
    uint16_t ovik = 0;
};

// Counts in the fixed order: download-mode vendor ids, the touchscreen, the product-checked
// family, the brand touchscreens. With a configured device only that one is counted.
DeviceCounts CountDevices(HidChannel& channel, const ConfiguredDevice& configured);

enum class DeviceKind { NoDevice, Touchscreen, OvikTouchscreen, BrellQuinta, DownloadDevice,
                        TooManyDevices };

DeviceKind ClassifyDevices(const DeviceCounts& counts);

// One controller running its application: a touchscreen of one family or another.
inline bool IsNormalMode(DeviceKind kind) {
    return kind == DeviceKind::Touchscreen || kind == DeviceKind::OvikTouchscreen ||
           kind == DeviceKind::BrellQuinta;
}

// Which of the two forms of the refresh runs: once at start-up, or at every timer tick.
enum class RefreshForm { StartUp, Tick };

struct StatusView {
    DeviceKind kind = DeviceKind::NoDevice;
    std::string title;
    bool connect = false;
    bool download = false;
    bool erase = false;
    bool defaults = false;
};

// The title and the buttons for `counts`. A tick in the download state advances `blinkPhase`,
// which makes the title's face cycle over five ticks.
StatusView DeviceStatus(RefreshForm form, const DeviceCounts& counts, bool fileReady, bool busy,
                        uint8_t& blinkPhase);

// `view` as it stands where the one controller counted is this program's to drive. Where another
// program drives it (`failure` is InUse, `detail` names the holder), the title says so and no
// button acts on it; the window goes on counting and takes the controller once it is free.
StatusView WithOwner(StatusView view, OpenFailure failure, const std::string& detail);

}  // namespace irtouch
