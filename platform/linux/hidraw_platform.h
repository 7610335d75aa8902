#pragma once
// The Linux backend: HID interfaces are hidraw nodes, described by their sysfs entries. Both
// roots can be moved so that tests run the backend on a fixture tree.

#include <string>
#include <vector>

#include "platform/hid_platform.h"
#include "platform/linux/node_lock.h"

namespace irtouch {

class HidrawPlatform final : public HidPlatform {
public:
    // `lockFolder` holds the ports' lock files (see node_lock.h); empty for none.
    explicit HidrawPlatform(std::string sysfsRoot = "/sys/class/hidraw",
                            std::string deviceRoot = "/dev",
                            std::string lockFolder = PortLockFolder());

    // One path per top-level collection of every hidrawN entry, in ascending order of N. An
    // entry that cannot be understood still gets a path, whose Open then says what is wrong.
    std::vector<std::string> EnumerateInterfaces() override;

    // A query open reads sysfs only and never touches the node.
    OpenResult Open(const std::string& path, HidAccess access) override;

    // Read from sysfs, following the entry's device link as the kernel resolves it: a HID device
    // whose parent is a USB interface ("1-1.3:1.0") is at that interface's USB device ("1-1.3"),
    // named by the instance ID the device lister gives it. One with no USB parent (made through
    // uhid) is at its unique id when that is usable, otherwise at its HID device's name.
    HidLocation Locate(const std::string& path) override;

    // The port's lock file, as every open for data takes it.
    PortClaim ClaimPort(const std::string& port) override;

private:
    std::string m_sysfsRoot;
    std::string m_deviceRoot;
    std::string m_lockFolder;
};

}  // namespace irtouch
