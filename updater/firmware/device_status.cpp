/*
 * Turns what is attached into what the user sees and may press. The settings file decides what
 * CountDevices looks for, ClassifyDevices reduces the counts to one kind, and DeviceStatus gives
 * that kind its title and buttons. WithOwner then overrides the result when another program holds
 * the controller. Only the blink phase lasts from one refresh to the next, and the caller keeps
 * it.
 */
#include "updater/firmware/device_status.h"

#include "link/controller_ports.h"

#include <array>
#include <cstdio>

#include "platform/printable_text.h"
#include "platform/profile_reader.h"

namespace irtouch {

namespace {

constexpr std::string_view kDownloadTitle = "The download device is connected...";

}  // namespace

ConfiguredDevice ReadConfiguredDevice(const std::string& path) {
    ConfiguredDevice device;
    const std::optional<ProfileFile> file = ProfileFile::Open(path);
    if (!file) return device;
    // A missing key reads as 0, and the cast keeps the low 16 bits: 0x11AAD would become 0x1AAD. A
    // vendor id that ends up 0 means that nothing is configured.
    device.vendorId = static_cast<uint16_t>(file->GetInt(kSettingsSection, kSettingsVidKey, 0));
    device.productId = static_cast<uint16_t>(file->GetInt(kSettingsSection, kSettingsPidKey, 0));
    return device;
}

std::string ConfiguredDeviceNote(const std::string& path, const ConfiguredDevice& configured) {
    char ids[48];
    std::snprintf(ids, sizeof ids, "USB_VID=0x%04X, USB_PID=0x%04X", configured.vendorId,
                  configured.productId);
    return PrintableText(path) + " is in effect: only the device with " + ids +
           " is counted, as the controller in download mode";
}

DeviceCounts CountDevices(HidChannel& channel, const ConfiguredDevice& configured) {
    DeviceCounts counts;
    // The other counts stay 0 here, so a configured device can only be classified as absent, in
    // download mode or too many, whatever its real family.
    if (configured.vendorId != 0) {
        counts.download = channel.Discover(configured.vendorId, configured.productId);
        return counts;
    }
    // A controller in download mode carries the same number as vendor and product id, hence one
    // value passed twice.
    for (uint16_t vid : kDownloadModeVendorIds)
        counts.download = static_cast<uint16_t>(counts.download + channel.Discover(vid, vid));
    counts.touch = channel.Discover(kTouchIds.vendorId, kTouchIds.productId);
    counts.quinta = channel.DiscoverByProduct(kQuintaIds.vendorId, kQuintaIds.productId);
    counts.ovik = static_cast<uint16_t>(channel.Discover(kOvikIdsA.vendorId, kOvikIdsA.productId) +
                                        channel.Discover(kOvikIdsB.vendorId, kOvikIdsB.productId));
    return counts;
}

StatusView WithOwner(StatusView view, OpenFailure failure, const std::string& detail) {
    const bool one = view.kind != DeviceKind::NoDevice && view.kind != DeviceKind::TooManyDevices;
    if (!one || failure != OpenFailure::InUse) return view;
    // Starts from an empty view so that all four buttons are off; just the kind is carried over.
    StatusView held;
    held.kind = view.kind;
    held.title = ":( " + detail;
    return held;
}

DeviceKind ClassifyDevices(const DeviceCounts& c) {
    // Summed as int, so 16-bit counts cannot wrap. One touchscreen beside one download-mode
    // controller gives 2, which matches none of the single cases and ends as too many.
    const int total = c.download + c.touch + c.quinta + c.ovik;
    if (total == 0) return DeviceKind::NoDevice;
    if (c.touch == 1 && total == 1) return DeviceKind::Touchscreen;
    if (c.ovik == 1 && total == 1) return DeviceKind::OvikTouchscreen;
    if (c.quinta == 1 && total == 1) return DeviceKind::BrellQuinta;
    if (c.download == 1 && total == 1) return DeviceKind::DownloadDevice;
    return DeviceKind::TooManyDevices;
}

StatusView DeviceStatus(RefreshForm form, const DeviceCounts& counts, bool fileReady, bool busy,
                        uint8_t& blinkPhase) {
    StatusView v;
    v.kind = ClassifyDevices(counts);
    // Download and Erase stay off in normal mode: the controller must first be switched with
    // Connect.
    const auto normalMode = [&](const char* title) {
        v.title = title;
        v.connect = true;
        v.defaults = true;
    };
    switch (v.kind) {
        case DeviceKind::NoDevice: v.title = ":( No device connected..."; break;
        case DeviceKind::Touchscreen: normalMode(":) The touchscreen is connected..."); break;
        case DeviceKind::OvikTouchscreen:
            normalMode(":) The Ovik touchscreen is connected...");
            break;
        case DeviceKind::BrellQuinta: normalMode(":) Brell Quinta is connected..."); break;
        case DeviceKind::TooManyDevices:
            v.title = ":( Not support too many devices connected...";
            break;
        case DeviceKind::DownloadDevice:
            if (form == RefreshForm::StartUp) {
                v.title = std::string(":) ") + std::string(kDownloadTitle);
                v.download = v.erase = true;
            } else {
                // The phase runs 0 to 4, then starts again: the faces are :P, :b, :), :), :). At 4
                // the increment just made is replaced by 0. The start-up form leaves the phase
                // alone.
                const uint8_t p = blinkPhase;
                blinkPhase = static_cast<uint8_t>(p + 1);
                const char* face = ":)";
                if (p > 3) {
                    blinkPhase = 0;
                } else if (p == 0) {
                    face = ":P";
                } else if (p == 1) {
                    face = ":b";
                }
                v.title = std::string(face) + " " + std::string(kDownloadTitle);
                // Unlike the start-up form, a tick can fall during a running procedure, so busy
                // also keeps both buttons off.
                v.download = v.erase = fileReady && !busy;
            }
            break;
    }
    // At start-up, whatever the kind, Download and Erase need exactly one download-mode
    // controller and a ready file.
    if (form == RefreshForm::StartUp) v.download = v.erase = counts.download == 1 && fileReady;
    return v;
}

}  // namespace irtouch
