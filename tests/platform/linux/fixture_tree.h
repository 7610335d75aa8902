#pragma once
// A stand-in for /sys/class/hidraw and /dev in a fresh temporary directory, removed again when
// the fixture goes. Entries are laid out as the kernel lays them out: <sys>/hidrawN/device/
// holding uevent and report_descriptor.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace irtouch::test {

class FixtureTree {
public:
    FixtureTree();

    const std::string& Root() const { return m_folder.Path(); }
    std::string SysRoot() const { return Root() + "/sys"; }
    std::string DevRoot() const { return Root() + "/dev"; }
    // The ports' lock files, a folder of the fixture's own, so that tests running side by side
    // never meet on one port's lock.
    std::string LockRoot() const { return Root() + "/lock"; }

    // An entry whose uevent carries HID_ID=0003:<vendor>:<product> and the given descriptor.
    void AddEntry(const std::string& name, uint16_t vendorId, uint16_t productId,
                  const std::vector<uint8_t>& descriptor);
    // An entry with exactly these files; a null pointer leaves that file out.
    void AddRawEntry(const std::string& name, const char* uevent,
                     const std::vector<uint8_t>* descriptor);
    // A regular file in place of a device node, for opens that must get past the node.
    std::string AddNodeFile(const std::string& name);
    // A symbolic link in place of a device node, to a stand-in such as a pseudo-terminal.
    std::string AddNodeLink(const std::string& name, const std::string& target);

private:
    TempFolder m_folder;
};

std::string HidIdUevent(uint16_t vendorId, uint16_t productId);

}  // namespace irtouch::test
