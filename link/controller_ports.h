#pragma once
// Which ports have a controller: every interface that carries the controller's vendor-defined
// collection, one per port, in port order. A port names one controller for as long as it stays
// plugged in, in whichever mode, so a program told to use one of several finds it by its port.

#include <string>
#include <vector>

#include "link/hid_channel.h"
#include "platform/hid_platform.h"

namespace irtouch {

struct AttachedController {
    std::string port;
    std::string instanceId;
    std::string path;  // the first interface at the port that carries the collection
    HidAttributes attributes;
};

// Interfaces whose device's port cannot be read are left out: nothing could pick them by port.
// The collection is tested as the channel of `kind` tests it; the ids are not, since a
// controller in download mode has other ones.
std::vector<AttachedController> ListControllerPorts(HidPlatform& platform, ChannelKind kind);

// "1-1, 1-2", or "none" for an empty list, for messages that name the ports there are.
std::string JoinPorts(const std::vector<AttachedController>& controllers);

// Why `port` cannot be used, or empty when a controller is there.
std::string CheckControllerPort(HidPlatform& platform, ChannelKind kind, const std::string& port);

}  // namespace irtouch
