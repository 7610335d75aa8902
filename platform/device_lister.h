#pragma once
// The device lister: every device the system currently has, of every class, each named by its
// device instance ID (for a USB device `USB\VID_1AAD&PID_000F\<instance part>`). Both programs
// use it only to show which known controller is present, so it carries nothing but the names.
// A backend is one of: sysfs on Linux, the simulated bus, or (planned) a Windows backend; no type
// of any one operating system appears here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace irtouch {

struct DeviceEntry {
    std::string instanceId;  // meaningful only when idReadable
    // False when the device is present but its instance ID cannot be read. The entry still takes
    // its place in the list, so that a caller sees where the failure happened.
    bool idReadable = true;
};

// The head of every USB instance ID, `USB\VID_%04X&PID_%04X` with upper-case hex digits: the one
// place that form is written, for the listers, the census and the updater's messages alike.
std::string UsbIdentityPrefix(uint16_t vendorId, uint16_t productId);

// The instance ID of a whole USB device: `USB\VID_%04X&PID_%04X\<instance part>`.
std::string UsbInstanceId(uint16_t vendorId, uint16_t productId, std::string_view instancePart);

class DeviceLister {
public:
    virtual ~DeviceLister() = default;

    // Replaces `out` with every present device in the system's enumeration order. Returns false,
    // with `out` empty, when the list cannot be obtained at all.
    virtual bool ListDevices(std::vector<DeviceEntry>& out) = 0;
};

}  // namespace irtouch
