#include "platform/device_watcher.h"

#include <cstdio>

namespace irtouch {

DeviceWatcher::~DeviceWatcher() = default;

std::string HidInterfacePath(uint16_t vendorId, uint16_t productId, std::string_view instance) {
    char head[32];
    std::snprintf(head, sizeof head, "\\\\?\\HID#Vid_%04x&Pid_%04x#", vendorId, productId);
    std::string path = head;
    for (const char c : instance) path += c == '#' ? '_' : c;
    return path;
}

}  // namespace irtouch
