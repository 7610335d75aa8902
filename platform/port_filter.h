#pragma once
// A platform that shows only the interfaces of the device at one port, for a program told to
// talk to one controller among several. Everything that discovers controllers through it, the
// count of the updater's status included, then sees that controller alone, and finds it again
// under its other ids after a mode switch, because the port does not change with them.

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/device_lister.h"
#include "platform/device_watcher.h"
#include "platform/hid_platform.h"

namespace irtouch {

class PortFilteredPlatform final : public HidPlatform {
public:
    // `inner` must outlive this platform; it is used from whatever thread uses this one.
    PortFilteredPlatform(HidPlatform& inner, std::string port);

    // The inner platform's interfaces whose device is at the port, in the inner order.
    std::vector<std::string> EnumerateInterfaces() override;
    // Opens only an interface at the port; any other is refused as not found.
    OpenResult Open(const std::string& path, HidAccess access) override;
    HidLocation Locate(const std::string& path) override { return m_inner.Locate(path); }
    PortClaim ClaimPort(const std::string& port) override { return m_inner.ClaimPort(port); }

    const std::string& Port() const { return m_port; }

private:
    HidPlatform& m_inner;
    const std::string m_port;
};

// The device list as seen through a PortFilteredPlatform: only the device now at its port (the
// entry whose instance ID is the one that port's interfaces are located with), so that a census
// names the controller the program talks to rather than the first one attached.
class PortFilteredLister final : public DeviceLister {
public:
    // Both must outlive the lister.
    PortFilteredLister(DeviceLister& inner, PortFilteredPlatform& platform)
        : m_inner(inner), m_platform(platform) {}

    bool ListDevices(std::vector<DeviceEntry>& out) override;

private:
    DeviceLister& m_inner;
    PortFilteredPlatform& m_platform;
};

// The device watcher as seen through a PortFilteredPlatform: only the arrivals and removals of
// interfaces at its port, so that a program told to serve one controller is not disturbed when
// another comes or goes. A removal that names no port (its device is gone, and the backend could
// not tell where it was) passes when an arrival at the port named the same interface before.
class PortFilteredWatcher final : public DeviceWatcher {
public:
    PortFilteredWatcher(std::unique_ptr<DeviceWatcher> inner, std::string port);
    ~PortFilteredWatcher() override;

    bool Watch(ChangeHandler handler, std::string& error) override;
    void Stop() override { m_inner->Stop(); }

private:
    const std::unique_ptr<DeviceWatcher> m_inner;
    const std::string m_port;
    // The interfaces that arrived at the port and have not left; shared with the handler, which
    // the inner watcher may still hold while this one is destroyed from inside it.
    std::shared_ptr<std::set<std::string>> m_arrived;
};

// Runs `work` for every port at once, each on a thread of its own with a platform and a device
// list that show only that port, and returns when every one has returned. `index` is the port's
// place in `ports`.
void RunAtEachPort(HidPlatform& platform, DeviceLister& lister,
                   const std::vector<std::string>& ports,
                   const std::function<void(std::size_t index, HidPlatform& atPort,
                                            DeviceLister& listerAtPort)>& work);

}  // namespace irtouch
