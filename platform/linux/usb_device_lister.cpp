#include "platform/linux/usb_device_lister.h"

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/hid_uevent.h"
#include "platform/linux/sysfs_entry.h"
#include "platform/linux/usb_instance_id.h"
#include "platform/linux/usb_topology.h"

namespace irtouch {

namespace {

DeviceEntry ReadEntry(const std::string& devicesDir, const std::string& name) {
    const bool isInterface = name.find(':') != std::string::npos;
    const std::string deviceDir =
        devicesDir + "/" + (isInterface ? UsbParentDeviceName(name) : name);
    UsbAttributeTexts texts;
    texts.idVendor = ReadSysfsAttribute(deviceDir + "/idVendor");
    texts.idProduct = ReadSysfsAttribute(deviceDir + "/idProduct");
    if (isInterface)
        texts.bInterfaceNumber = ReadSysfsAttribute(devicesDir + "/" + name + "/bInterfaceNumber");
    texts.serial = ReadSysfsAttribute(deviceDir + "/serial");
    return MakeUsbDeviceEntry(name, texts);
}

// HID devices on the USB bus that no USB interface carries: those made from user space through
// uhid (the simulated controller run as a real device, for instance). The kernel gives them the
// USB bus type and the identity they stand for, so they are listed as the USB devices they stand
// for. A HID device of a real USB device sits in its interface's directory, which the walk of
// the USB devices has listed already. Sorted by name, which is creation order for each identity.
void AppendUsbHidWithoutUsbDevice(const std::string& hidDevicesDir, std::vector<DeviceEntry>& out) {
    DIR* dir = ::opendir(hidDevicesDir.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string deviceDir = hidDevicesDir + "/" + name;
        // The parent directory, reached through the entry's link as the kernel resolves it.
        struct stat ignored {};
        if (::stat((deviceDir + "/../bInterfaceNumber").c_str(), &ignored) == 0) continue;
        const std::optional<std::string> uevent = ReadSysfsAttribute(deviceDir + "/uevent");
        if (!uevent) continue;
        const std::optional<HidUeventId> identity = ParseHidUeventId(*uevent);
        if (!identity || identity->bus != kHidBusUsb || identity->vendor > 0xFFFF ||
            identity->product > 0xFFFF)
            continue;
        DeviceEntry entry;
        entry.instanceId = UsbInstanceId(
            static_cast<uint16_t>(identity->vendor), static_cast<uint16_t>(identity->product),
            UsbHidInstancePart(UeventValue(*uevent, "HID_UNIQ"), name));
        out.push_back(std::move(entry));
    }
}

}  // namespace

UsbDeviceLister::UsbDeviceLister(std::string sysfsRoot)
    : m_busDir(sysfsRoot + "/bus"),
      m_devicesDir(sysfsRoot + "/bus/usb/devices"),
      m_hidDevicesDir(std::move(sysfsRoot) + "/bus/hid/devices") {}

bool UsbDeviceLister::ListDevices(std::vector<DeviceEntry>& out) {
    out.clear();
    DIR* dir = ::opendir(m_devicesDir.c_str());
    if (dir == nullptr) {
        // A system whose buses can be read but that has no USB subsystem at all (a machine or
        // container without USB) has no USB devices: that is an empty list, not a failure.
        const int error = errno;
        struct stat bus {};
        if (error != ENOENT || ::stat(m_busDir.c_str(), &bus) != 0 || !S_ISDIR(bus.st_mode))
            return false;
        AppendUsbHidWithoutUsbDevice(m_hidDevicesDir, out);
        return true;
    }
    std::vector<UsbTopologyEntry> entries;
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (item == nullptr) {
            ok = errno == 0;
            break;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), ParseUsbTopology(name)});
    }
    ::closedir(dir);
    // A directory read that broke off part-way would give a list that looks complete but is not.
    if (!ok) return false;

    std::sort(entries.begin(), entries.end(), UsbTopologyLess);
    out.reserve(entries.size());
    for (const UsbTopologyEntry& entry : entries) out.push_back(ReadEntry(m_devicesDir, entry.name));
    AppendUsbHidWithoutUsbDevice(m_hidDevicesDir, out);
    return true;
}

}  // namespace irtouch
