#include "link/unit_tracker.h"

#include <algorithm>

#include "link/controller_ports.h"

namespace irtouch {

std::vector<std::string> UnitTracker::Look(const std::set<std::string>& present) {
    // A served unit whose port is empty was pulled out, even if its removal was not seen.
    for (auto& [port, state] : m_ports)
        if (state == PortState::Served && present.count(port) == 0) state = PortState::Free;
    std::vector<std::string> serve;
    for (const std::string& port : present) {
        PortState& state = m_ports[port];
        if (state != PortState::Free) continue;
        state = PortState::Serving;
        serve.push_back(port);
    }
    std::sort(serve.begin(), serve.end(), PortLess);
    return serve;
}

void UnitTracker::Removed(const std::string& port) {
    const auto found = m_ports.find(port);
    if (found != m_ports.end() && found->second == PortState::Served) found->second = PortState::Free;
}

void UnitTracker::Finished(const std::string& port, bool stillThere) {
    m_ports[port] = stillThere ? PortState::Served : PortState::Free;
}

UnitTracker::PortState UnitTracker::StateOf(const std::string& port) const {
    const auto found = m_ports.find(port);
    return found == m_ports.end() ? PortState::Free : found->second;
}

std::size_t UnitTracker::Serving() const {
    return static_cast<std::size_t>(std::count_if(m_ports.begin(), m_ports.end(), [](const auto& p) {
        return p.second == PortState::Serving;
    }));
}

}  // namespace irtouch
