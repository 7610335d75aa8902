#pragma once
// A stand-in for /sys holding bus/usb/devices, for the USB device lister and the census over it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/usb_device_lister.h"
#include "tests/support/temp_folder.h"

namespace irtouch::test {

namespace fs = std::filesystem;

// A stand-in for /sys in a fresh temporary directory, removed again when the fixture goes.
// Entries of bus/usb/devices are plain directories unless made with Link; attributes are written
// as the kernel writes them, each value ending in a newline.
class UsbTree {
public:
    UsbTree() { fs::create_directories(Devices()); }

    const std::string& Root() const { return m_folder.Path(); }
    std::string Devices() const { return Root() + "/bus/usb/devices"; }

    // A device entry; a null serial leaves the attribute out.
    void AddDevice(const std::string& name, uint16_t vendorId, uint16_t productId,
                   const char* serial = nullptr) {
        char id[8];
        std::snprintf(id, sizeof id, "%04x", vendorId);
        Write(name, "idVendor", id);
        std::snprintf(id, sizeof id, "%04x", productId);
        Write(name, "idProduct", id);
        if (serial != nullptr) Write(name, "serial", serial);
    }
    void AddInterface(const std::string& name, uint8_t number) {
        char text[4];
        std::snprintf(text, sizeof text, "%02x", number);
        Write(name, "bInterfaceNumber", text);
    }
    // One attribute of an entry in <root>/bus/usb/devices, or under `dir` when given.
    void Write(const std::string& entry, const std::string& attribute, const std::string& value,
               const std::string& dir = {}) {
        const std::string entryDir = (dir.empty() ? Devices() : dir) + "/" + entry;
        fs::create_directories(entryDir);
        std::ofstream out(entryDir + "/" + attribute, std::ios::binary | std::ios::trunc);
        out << value << '\n';
        ASSERT_TRUE(out.good()) << "cannot write " << entryDir << "/" << attribute;
    }
    // Makes bus/usb/devices/<name> a symbolic link to `target` under the root, as sysfs does.
    void Link(const std::string& name, const std::string& target) {
        fs::create_directories(Root() + "/" + target);
        fs::create_symlink(Root() + "/" + target, Devices() + "/" + name);
    }

private:
    TempFolder m_folder;
};

struct Listed {
    bool ok = false;
    std::vector<DeviceEntry> entries;
    std::vector<std::string> ids;  // "<unreadable>" for an unreadable entry
};

inline Listed List(const std::string& root) {
    UsbDeviceLister lister(root);
    Listed listed;
    listed.entries.push_back({"stale", true});  // must be replaced, not appended to
    listed.ok = lister.ListDevices(listed.entries);
    for (const DeviceEntry& entry : listed.entries)
        listed.ids.push_back(entry.idReadable ? entry.instanceId : "<unreadable>");
    return listed;
}

}  // namespace irtouch::test
