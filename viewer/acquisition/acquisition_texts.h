#pragma once
// The status texts of starting and stopping the acquisition, exactly as the viewer shows them.

namespace irtouch {

inline constexpr const char* kTextNoDevice = "No device connected, please try again......";
inline constexpr const char* kTextHandshakeFailure =
    "The device handshake failure, please make sure whether the device is supported......";
inline constexpr const char* kTextThreadFailed = "DEBUG Thread Create Failed :(";
inline constexpr const char* kTextBaseSignal = "It is outputing base signal......";
inline constexpr const char* kTextExitedTestMode = "The device has exited the test mode......";

}  // namespace irtouch
