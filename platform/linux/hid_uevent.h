#pragma once

// The uevent text of a HID device in sysfs: KEY=VALUE lines, among them
// HID_ID=BBBB:VVVVVVVV:PPPPPPPP (bus, vendor and product in hex) and HID_UNIQ (the device's unique
// id, a serial number for USB devices). Both the hidraw backend and the device lister read it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace irtouch {

// The kernel's bus number for USB, in HID_ID and in a HID device's name.
inline constexpr uint16_t kHidBusUsb = 0x0003;

struct HidUeventId {
    uint32_t bus = 0;
    uint32_t vendor = 0;
    uint32_t product = 0;
};

// The value of the first line that starts with "KEY=", or nothing when there is none.
std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key);

// The first HID_ID line, or nothing when it is missing or malformed. Vendor and product are given
// whole: the fields are 32 bits wide, and a device made from user space can fill all of them,
// while a USB id has 16.
std::optional<HidUeventId> ParseHidUeventId(std::string_view uevent);

}  // namespace irtouch
