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

void RunAtEachPort(HidPlatform& platform, DeviceLister& lister,
                   const std::vector<std::string>& ports,
                   const std::function<void(std::size_t, HidPlatform&, DeviceLister&)>& work) {
    std::vector<std::thread> workers;
    workers.reserve(ports.size());
    for (std::size_t index = 0; index < ports.size(); ++index) {
        workers.emplace_back([&, index] {
            PortFilteredPlatform atPort(platform, ports[index]);
            PortFilteredLister listerAtPort(lister, atPort);
            work(index, atPort, listerAtPort);
        });
    }
    for (std::thread& worker : workers) worker.join();
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool PortLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Leading zeros do not count; a longer run of significant digits is the larger.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            const std::string_view runA = a.substr(i, endA - i);
            const std::string_view runB = b.substr(j, endB - j);
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (runA != runB) return runA < runB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;  // equal but for leading zeros: any strict order will do
}

}  // namespace irtouch
