/*
 * Turns the instance IDs of the present devices into lister entries, and reduces a Windows device
 * path to an interface name made of vendor, product and instance.
 */
#include "platform/windows/windows_device_lister.h"

#include <cctype>
#include <charconv>

#include "platform/device_watcher.h"

namespace irtouch {

namespace {

// The four hex digits after `key` ("VID_"), whatever their case, in `text`.
std::optional<uint16_t> HexAfter(std::string_view text, std::string_view key) {
    // `key` must be in upper case, as only the text is converted. "vid_1aad" with "VID_" gives
    // 0x1AAD; "VID_12G4" stops after two digits, so the search goes on behind it.
    for (std::size_t at = 0; at + key.size() + 4 <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(text[at + i])) == key[i];
        if (!same) continue;
        uint16_t value = 0;
        const char* first = text.data() + at + key.size();
        const auto [end, ec] = std::from_chars(first, first + 4, value, 16);
        if (ec == std::errc() && end == first + 4) return value;
    }
    return std::nullopt;
}

}  // namespace

bool WindowsDeviceLister::ListDevices(std::vector<DeviceEntry>& out) {
    // Cleared before asking, so a failed listing leaves no entries of an earlier one.
    out.clear();
    const auto ids = m_api->DeviceInstanceIds();
    if (!ids) return false;
    for (const std::optional<std::string>& id : *ids) {
        DeviceEntry entry;
        entry.idReadable = id.has_value();
        if (id) entry.instanceId = *id;
        out.push_back(std::move(entry));
    }
    return true;
}

// A path with "HID#VID_1AAD&PID_000F#7&1&0#{...}" yields 0x1AAD, 0x000F and "7&1&0". Without two
// '#', both IDs and an instance there is no name.
std::optional<std::string> WatchedInterfaceName(std::string_view devicePath) {
    // \\?\HID#<hardware id>#<instance>#{class guid}
    const std::size_t first = devicePath.find('#');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = devicePath.find('#', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::size_t third = devicePath.find('#', second + 1);
    const std::string_view hardware = devicePath.substr(first + 1, second - first - 1);
    // Without a third '#', the instance runs to the end of the path.
    const std::string_view instance = devicePath.substr(
        second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);
    const auto vendor = HexAfter(hardware, "VID_");
    const auto product = HexAfter(hardware, "PID_");
    if (!vendor || !product || instance.empty()) return std::nullopt;
    return HidInterfacePath(*vendor, *product, instance);
}

}  // namespace irtouch
