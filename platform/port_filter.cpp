/*
 * Narrows a HID platform, a device lister and a device watcher to one port by wrapping each and
 * dropping what lies elsewhere. The platform wrapper compares the port that Locate reports, and
 * the lister wrapper keeps the entries whose instance ID belongs to an interface its platform
 * still shows. RunAtEachPort builds such a pair for each port on a thread of its own, all over the
 * same inner objects, which must therefore bear concurrent calls.
 */
#include "platform/port_filter.h"

#include <algorithm>
#include <cstddef>
#include <thread>

namespace irtouch {

PortFilteredPlatform::PortFilteredPlatform(HidPlatform& inner, std::string port)
    : m_inner(inner), m_port(std::move(port)) {}

std::vector<std::string> PortFilteredPlatform::EnumerateInterfaces() {
    std::vector<std::string> paths = m_inner.EnumerateInterfaces();
    std::erase_if(paths,
                  [&](const std::string& path) { return m_inner.Locate(path).port != m_port; });
    return paths;
}

OpenResult PortFilteredPlatform::Open(const std::string& path, HidAccess access) {
    // Checked again here because the path need not have come from EnumerateInterfaces.
    if (m_inner.Locate(path).port != m_port) {
        OpenResult refused;
        refused.failure = OpenFailure::NotFound;
        refused.detail = path + ": not at port " + m_port;
        return refused;
    }
    return m_inner.Open(path, access);
}

bool PortFilteredLister::ListDevices(std::vector<DeviceEntry>& out) {
    if (!m_inner.ListDevices(out)) return false;
    std::vector<std::string> ids;
    for (const std::string& path : m_platform.EnumerateInterfaces())
        ids.push_back(m_platform.Locate(path).instanceId);
    // An entry whose ID cannot be read is no device at the port as far as anyone can tell.
    std::erase_if(out, [&](const DeviceEntry& entry) {
        return !entry.idReadable ||
               std::find(ids.begin(), ids.end(), entry.instanceId) == ids.end();
    });
    return true;
}

PortFilteredWatcher::PortFilteredWatcher(std::unique_ptr<DeviceWatcher> inner, std::string port)
    : m_inner(std::move(inner)), m_port(std::move(port)),
      m_arrived(std::make_shared<std::set<std::string>>()) {}

PortFilteredWatcher::~PortFilteredWatcher() { Stop(); }

bool PortFilteredWatcher::Watch(ChangeHandler handler, std::string& error) {
    // The callback holds its own port and handler and shares the set, so it never reaches back
    // into this object.
    return m_inner->Watch(
        [port = m_port, arrived = m_arrived,
         handler = std::move(handler)](const WatchedChange& change) {
            const bool atPort = change.port == port;
            if (change.change == DeviceChange::Arrival) {
                if (!atPort) return;
                arrived->insert(change.interfacePath);
            } else {
                // A removal may name no port, so the remembered arrival decides: a path that
                // arrived here passes once, and a second removal without a port is dropped.
                // Erasing comes before the test so that no removed path stays remembered.
                const bool remembered = arrived->erase(change.interfacePath) > 0;
                if (!atPort && !(change.port.empty() && remembered)) return;
            }
            handler(change);
        },
        error);
}

void RunAtEachPort(HidPlatform& platform, DeviceLister& lister,
                   const std::vector<std::string>& ports,
                   const std::function<void(std::size_t, HidPlatform&, DeviceLister&)>& work) {
    std::vector<std::thread> workers;
    workers.reserve(ports.size());
    for (std::size_t index = 0; index < ports.size(); ++index) {
        // index is copied because the loop goes on changing it; the references stay valid because
        // every worker is joined before the function returns.
        workers.emplace_back([&, index] {
            PortFilteredPlatform atPort(platform, ports[index]);
            PortFilteredLister listerAtPort(lister, atPort);
            work(index, atPort, listerAtPort);
        });
    }
    for (std::thread& worker : workers) worker.join();
}

}  // namespace irtouch
