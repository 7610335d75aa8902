#pragma once
// The window's reaction to HID interfaces coming and going, the status texts of the first
// device search at start-up, and the reason shown below them when a controller cannot be opened.

#include <cstdint>
#include <string>

#include "platform/hid_platform.h"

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

// Why the controller's node could not be opened, in parentheses, for the row below the status
// text; empty when the last open did not fail.
std::string OpenProblem(OpenFailure failure, const std::string& detail);

}  // namespace irtouch
