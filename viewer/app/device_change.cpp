/*
 * Stateless helpers for the window: one filters device notifications by path, the other two turn a
 * vendor id or an open failure into display text.
 */
#include "viewer/app/device_change.h"

namespace irtouch {

bool IsWatchedControllerPath(const std::string& path) {
    const size_t at = path.find(kWatchedInterface);
    // For `\\?\HID#Vid_1aad&Pid_000f` `at` is 4 and the path passes; the bare text gives 0 and is
    // refused.
    return at != std::string::npos && at != 0;
}

const char* FirstSearchStatus(uint16_t vendorId) {
    switch (vendorId) {
        case 0x1AAD:
        case 0x1FF7: return "Touchscreen connected, Please press Start button......";
        case 0x8888: return "Device connected, Please press Start button......";
        case 0x05AC: return "Brell Quinta connected, Please press Start button.......";
        case 0x8342: return "touchscreen connected, Please press Start button......";
        // Vendor id 0, meaning no controller was found, lands here with every unlisted id.
        default: return kTextPressStart;
    }
}

std::string OpenProblem(OpenFailure failure, const std::string& detail) {
    if (failure == OpenFailure::None) return {};
    // A controller that is there but cannot be opened would otherwise look like a cable fault.
    if (failure == OpenFailure::AccessDenied)
        return "(no access rights: " + detail +
               "; see \"Real controllers without root\" in the README)";
    return "(" + detail + ")";
}

}  // namespace irtouch
