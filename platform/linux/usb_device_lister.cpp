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

#include "platform/linux/usb_instance_id.h"
#include "platform/linux/usb_topology.h"

namespace irtouch {

namespace {

// A sysfs attribute holds at most one page, its trailing newline included. A longer file is not
// an attribute the kernel wrote, so it is refused rather than read whole; a serial number that
// long is therefore no serial number and the entry's name stands in for it.
constexpr size_t kMaxAttributeBytes = 4096;

// Reads one attribute without its trailing newline (the kernel ends each value with one).
// Entries in real sysfs are symbolic links to the device's directory; open() follows them.
std::optional<std::string> ReadAttribute(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string contents;
    char chunk[1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        contents.append(chunk, static_cast<size_t>(n));
        if (contents.size() > kMaxAttributeBytes) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    if (!contents.empty() && contents.back() == '\n') contents.pop_back();
    return contents;
}

DeviceEntry ReadEntry(const std::string& devicesDir, const std::string& name) {
    const bool isInterface = name.find(':') != std::string::npos;
    const std::string deviceDir =
        devicesDir + "/" + (isInterface ? UsbParentDeviceName(name) : name);
    UsbAttributeTexts texts;
    texts.idVendor = ReadAttribute(deviceDir + "/idVendor");
    texts.idProduct = ReadAttribute(deviceDir + "/idProduct");
    if (isInterface)
        texts.bInterfaceNumber = ReadAttribute(devicesDir + "/" + name + "/bInterfaceNumber");
    texts.serial = ReadAttribute(deviceDir + "/serial");
    return MakeUsbDeviceEntry(name, texts);
}

}  // namespace

UsbDeviceLister::UsbDeviceLister(std::string sysfsRoot)
    : m_busDir(sysfsRoot + "/bus"), m_devicesDir(std::move(sysfsRoot) + "/bus/usb/devices") {}

bool UsbDeviceLister::ListDevices(std::vector<DeviceEntry>& out) {
    out.clear();
    DIR* dir = ::opendir(m_devicesDir.c_str());
    if (dir == nullptr) {
        // A system whose buses can be read but that has no USB subsystem at all (a machine or
        // container without USB) has no USB devices: that is an empty list, not a failure.
        const int error = errno;
        struct stat bus {};
        return error == ENOENT && ::stat(m_busDir.c_str(), &bus) == 0 && S_ISDIR(bus.st_mode);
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
    return true;
}

}  // namespace irtouch
