#pragma once
// The window's reaction to HID interfaces coming and going, and the status texts of the first
// device search at start-up.

#include <cstdint>
#include <string>

namespace irtouch {

inline constexpr const char* kWatchedInterface = "HID#Vid_1aad&Pid_000f";

// Whether a device-change notification concerns the watched controller: the path holds the
// watched text, case for case, and not at its very start.
bool IsWatchedControllerPath(const std::string& path);

inline constexpr const char* kTextPressStart = "Please press Start button......";
inline constexpr const char* kTextDeviceInformation = "Device Information......";
inline constexpr const char* kTextDeviceConnected = "Device connected, Please press Start button......";
inline constexpr const char* kTextDeviceRemoved = "The device was removed......";

// The status text after the first device search found a controller of `vendorId`; 0 for none.
const char* FirstSearchStatus(uint16_t vendorId);

}  // namespace irtouch
