#pragma once
// A controller's port and the controllers there are, by port. A port names the place a
// controller is plugged into (for a USB device the name of its USB device in the system's
// topology, "1-1.3"; for a device with no USB parent its unique id), and it names one
// controller for as long as it stays plugged in, in whichever mode, so a program told to use one
// of several finds it by its port. This file holds every rule of a port: its form, the order
// ports are listed in, how a list of them is written, and which ports have a controller.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/hid_channel.h"
#include "platform/hid_platform.h"

namespace irtouch {

// A port that a user names (or a simulated controller is given) is made of letters, digits and
// . - _ : (1 to 32 of them), as the names of USB ports and unique ids are, so that it prints and
// parses back unchanged.
bool IsValidPortName(std::string_view port);

// The form above in words, for a message that refuses a port.
inline constexpr std::string_view kPortNameForm =
    "a port name of 1 to 32 letters, digits and . - _ :, such as 1-1.3";

// The order ports are listed in: runs of digits compared as numbers, so that "1-2" comes before
// "1-10" and "1-1.4" before "1-1.10"; anything else by its bytes.
bool PortLess(std::string_view a, std::string_view b);

struct AttachedController {
    std::string port;
    std::string instanceId;
    std::string path;  // the first interface at the port that carries the collection
    HidAttributes attributes;
    std::optional<std::string> serial;  // the USB serial number, when the device gives one
    std::string plug;  // which plugging-in of the device this is (HidLocation::plug)
};

// The vendor ids a controller in download mode has; its product id is the same as its vendor id.
inline constexpr std::array<uint16_t, 9> kDownloadModeVendorIds = {
    0xDF50, 0xDF51, 0xDF52, 0xDF53, 0xDF54, 0xDF56, 0xDF57, 0xDF58, 0xDF59};

// Whether a controller with these ids is in download mode: it waits for an image and gives no
// signals.
bool IsDownloadModeIdentity(const HidAttributes& attributes);

// Every interface that carries the controller's vendor-defined collection, one per port, in port
// order: the one enumeration that choosing a controller by port, listing the controllers and
// serving each of them all ask. Interfaces whose device's port cannot be read are left out:
// nothing could pick them by port. The collection is tested as the channel of `kind` tests it;
// the ids are not, since a controller in download mode has other ones.
std::vector<AttachedController> ListControllerPorts(HidPlatform& platform, ChannelKind kind);

// "1-1, 1-2", or "none" for an empty list, for messages that name the ports there are.
std::string JoinPorts(const std::vector<AttachedController>& controllers);

// Why `port` cannot be used, or empty when a controller is there.
std::string CheckControllerPort(HidPlatform& platform, ChannelKind kind, const std::string& port);

}  // namespace irtouch
