/*
 * Narrows Watch to a handler without the port, and builds the interface names that handlers
 * receive.
 */
#include "platform/device_watcher.h"

#include <cstdio>
#include <utility>

namespace irtouch {

DeviceWatcher::~DeviceWatcher() = default;

bool DeviceWatcher::Start(Handler handler, std::string& error) {
    return Watch(
        [handler = std::move(handler)](const WatchedChange& change) {
            handler(change.change, change.interfacePath);
        },
        error);
}

std::string HidInterfacePath(uint16_t vendorId, uint16_t productId, std::string_view instance) {
    // Sixteen-bit ids never exceed four hex digits, so the head takes 26 characters plus its
    // terminator.
    char head[32];
    std::snprintf(head, sizeof head, "\\\\?\\HID#Vid_%04x&Pid_%04x#", vendorId, productId);
    std::string path = head;
    for (const char c : instance) path += c == '#' ? '_' : c;
    return path;
}

}  // namespace irtouch
