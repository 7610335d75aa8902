#pragma once
// The Linux backend: HID interfaces are hidraw nodes, described by their sysfs entries. Both
// roots can be moved so that tests run the backend on a fixture tree.

#include <string>
#include <vector>

#include "platform/hid_platform.h"

namespace irtouch {

class HidrawPlatform final : public HidPlatform {
public:
    explicit HidrawPlatform(std::string sysfsRoot = "/sys/class/hidraw",
                            std::string deviceRoot = "/dev");

    // One path per top-level collection of every hidrawN entry, in ascending order of N. An
    // entry that cannot be understood still gets a path, whose Open then says what is wrong.
    std::vector<std::string> EnumerateInterfaces() override;

    // A query open reads sysfs only and never touches the node.
    OpenResult Open(const std::string& path, HidAccess access) override;

private:
    std::string m_sysfsRoot;
    std::string m_deviceRoot;
};

}  // namespace irtouch
