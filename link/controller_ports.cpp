#include "link/controller_ports.h"

#include <algorithm>

#include "platform/port_filter.h"

namespace irtouch {

std::vector<AttachedController> ListControllerPorts(HidPlatform& platform, ChannelKind kind) {
    std::vector<AttachedController> found;
    for (const std::string& path : platform.EnumerateInterfaces()) {
        OpenResult query = platform.Open(path, HidAccess::Query);
        if (!query.handle) continue;
        HidCaps caps;
        HidAttributes attributes;
        if (!query.handle->GetCaps(caps) || !query.handle->GetAttributes(attributes)) continue;
        if (!IsControllerCollection(caps, kind)) continue;
        HidLocation location = platform.Locate(path);
        if (location.port.empty()) continue;
        const bool known = std::any_of(found.begin(), found.end(), [&](const auto& controller) {
            return controller.port == location.port;
        });
        if (known) continue;
        found.push_back({std::move(location.port), std::move(location.instanceId), path,
                         attributes});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return PortLess(a.port, b.port);
    });
    return found;
}

std::string JoinPorts(const std::vector<AttachedController>& controllers) {
    if (controllers.empty()) return "none";
    std::string text;
    for (const AttachedController& controller : controllers) {
        if (!text.empty()) text += ", ";
        text += controller.port;
    }
    return text;
}

std::string CheckControllerPort(HidPlatform& platform, ChannelKind kind, const std::string& port) {
    const std::vector<AttachedController> controllers = ListControllerPorts(platform, kind);
    for (const AttachedController& controller : controllers)
        if (controller.port == port) return {};
    if (controllers.empty()) return "no controller is attached at port " + port + ", nor anywhere";
    return "no controller is attached at port " + port + "; the ports with one: " +
           JoinPorts(controllers);
}

}  // namespace irtouch
