#pragma once
// Every attached controller, one per port, with the kind the updater's status gives it when the
// controller at that port is counted alone. Counting opens each controller through discovery,
// as the status does.

#include <optional>
#include <string>
#include <vector>

#include "platform/hid_platform.h"
#include "updater/firmware/device_status.h"

namespace irtouch {

struct ControllerRow {
    std::string port;
    std::string instanceId;
    HidAttributes attributes;  // the ids it has now, which depend on its mode
    std::optional<std::string> serial;  // the USB serial number, when the device gives one
    DeviceKind kind = DeviceKind::NoDevice;
    std::string inUseBy;  // the program that drives it, "kestrune (process 4242)"; empty if none
    std::string plug;     // which plugging-in of the device this is (HidLocation::plug)
};

// Ports where counting finds no controller of the updater (another device with a collection of
// the same usage) are left out. In port order.
std::vector<ControllerRow> ListControllers(HidPlatform& platform,
                                           const ConfiguredDevice& configured);

// The word for a kind, as the status's counts name them: "touchscreen", "brand", "family",
// "download mode"; "several" when one port shows more than one controller.
const char* KindWord(DeviceKind kind);

}  // namespace irtouch
