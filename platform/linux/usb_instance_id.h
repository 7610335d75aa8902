#pragma once
// The instance ID the device lister gives one USB entry of sysfs, made from the texts of its
// attributes as read (each without the kernel's trailing newline). A device `1-1.4` is
// `USB\VID_%04X&PID_%04X\<instance>`, an interface `1-1.4:1.0` is
// `USB\VID_%04X&PID_%04X&MI_%02X\<instance>` with its device's identity and its
// bInterfaceNumber. The instance part is the device's serial number when it has a usable one,
// otherwise the entry's own name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_lister.h"

namespace irtouch {

// An attribute that is missing or could not be read is empty.
struct UsbAttributeTexts {
    std::optional<std::string> idVendor;          // of the device, for an interface its parent's
    std::optional<std::string> idProduct;
    std::optional<std::string> bInterfaceNumber;  // of the interface; unused for a device
    std::optional<std::string> serial;            // of the device, for an interface its parent's
};

// The kernel writes idVendor and idProduct as exactly four hex digits and bInterfaceNumber as
// two; anything else means the entry is not what it should be.
std::optional<uint16_t> ParseUsbHexAttribute(std::string_view text, size_t digits);

// A serial number names the instance only when it could be one: printable ASCII with no blank,
// since the instance part ends the ID, and no backslash, which separates the ID's parts.
bool IsUsableSerial(std::string_view serial);

// The instance part of a HID device that no USB device carries (one made through uhid): its unique
// id (HID_UNIQ) when that is usable as a serial number is, otherwise the HID device's name.
std::string_view UsbHidInstancePart(std::optional<std::string_view> uniq, std::string_view name);

// An entry whose identity does not read is listed as unreadable. `name` is an interface's when
// it holds ':'.
DeviceEntry MakeUsbDeviceEntry(std::string_view name, const UsbAttributeTexts& texts);

}  // namespace irtouch
