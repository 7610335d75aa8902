/*
 * Keeps one state per port: Look moves Free to Serving, Finished moves that to Served or Free, and
 * Look or Removed frees a Served port. The caller must report Finished for each port Look
 * returned, or it stays Serving and is not handed out again. Nothing here locks, so calls from
 * several threads need outside ordering.
 */
#include "link/unit_tracker.h"

#include <algorithm>

#include "link/controller_ports.h"

namespace irtouch {

std::vector<std::string> UnitTracker::Look(const std::map<std::string, std::string>& present) {
    // A served unit whose port is empty was pulled out, even if its removal was not seen; one
    // whose port holds another plugging-in was replaced.
    for (auto& [port, entry] : m_ports) {
        if (entry.state != PortState::Served) continue;
        const auto there = present.find(port);
        // An empty plug on either side proves nothing, so the port then stays Served.
        const bool replaced = there != present.end() && !there->second.empty() &&
                              !entry.final.plug.empty() && there->second != entry.final.plug;
        if (there == present.end() || replaced) entry.state = PortState::Free;
    }
    std::vector<std::string> serve;
    for (const auto& [port, plug] : present) {
        // Ports freed above, or added here as Free by the lookup, are handed out in this same
        // call.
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
    // Searching back from position 0 tests for a prefix only; an empty head would match every
    // path.
    if (interfacePath.rfind(found->second.final.interfaceHead, 0) == 0)
        found->second.state = PortState::Free;
}

void UnitTracker::Finished(const std::string& port, std::optional<Final> final) {
    Port& entry = m_ports[port];
    entry.state = final ? PortState::Served : PortState::Free;
    entry.final = std::move(final).value_or(Final{});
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
