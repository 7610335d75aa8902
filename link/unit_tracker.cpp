#include "link/unit_tracker.h"

#include <algorithm>

#include "link/controller_ports.h"

namespace irtouch {

std::vector<std::string> UnitTracker::Look(const std::set<std::string>& present) {
    // A served unit whose port is empty was pulled out, even if its removal was not seen.
    for (auto& [port, entry] : m_ports)
        if (entry.state == PortState::Served && present.count(port) == 0)
            entry.state = PortState::Free;
    std::vector<std::string> serve;
    for (const std::string& port : present) {
        Port& entry = m_ports[port];
        if (entry.state != PortState::Free) continue;
        entry.state = PortState::Serving;
        serve.push_back(port);
    }
    std::sort(serve.begin(), serve.end(), PortLess);
    return serve;
}

void UnitTracker::Removed(const std::string& port, const std::string& interfacePath) {
    const auto found = m_ports.find(port);
    if (found == m_ports.end() || found->second.state != PortState::Served) return;
    if (interfacePath.rfind(found->second.finalInterface, 0) == 0)
        found->second.state = PortState::Free;
}

void UnitTracker::Finished(const std::string& port, std::optional<std::string> finalInterface) {
    Port& entry = m_ports[port];
    entry.state = finalInterface ? PortState::Served : PortState::Free;
    entry.finalInterface = std::move(finalInterface).value_or(std::string());
}

UnitTracker::PortState UnitTracker::StateOf(const std::string& port) const {
    const auto found = m_ports.find(port);
    return found == m_ports.end() ? PortState::Free : found->second.state;
}

std::size_t UnitTracker::Serving() const {
    return static_cast<std::size_t>(std::count_if(m_ports.begin(), m_ports.end(), [](const auto& p) {
        return p.second.state == PortState::Serving;
    }));
}

}  // namespace irtouch
