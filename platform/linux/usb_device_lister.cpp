#include "platform/linux/usb_device_lister.h"

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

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

// The kernel writes idVendor and idProduct as exactly four hex digits and bInterfaceNumber as
// two; anything else means the entry is not what it should be.
std::optional<uint16_t> ReadHexAttribute(const std::string& path, size_t digits) {
    const std::optional<std::string> text = ReadAttribute(path);
    if (!text || text->size() != digits) return std::nullopt;
    if (!std::all_of(text->begin(), text->end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    uint16_t value = 0;
    std::from_chars(text->data(), text->data() + text->size(), value, 16);
    return value;
}

// A serial number names the instance only when it could be one: printable ASCII with no blank,
// since the instance part ends the ID, and no backslash, which separates the ID's parts.
bool IsUsableSerial(std::string_view serial) {
    if (serial.empty()) return false;
    return std::all_of(serial.begin(), serial.end(),
                       [](char c) { return c > ' ' && c <= '~' && c != '\\'; });
}

std::optional<unsigned long> ParseDecimal(std::string_view text) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Where an entry sits in the USB topology, parsed from its name. The kernel names a root hub
// `usbB`, a device `B-P.P...` after its bus and the ports leading to it, and an interface
// `<device>:C.I` after its configuration and interface numbers, the root hub's interfaces
// taking the device part `B-0`.
struct TopologyKey {
    bool parsed = false;
    unsigned long bus = 0;
    std::vector<unsigned long> ports;  // empty for the root hub
    bool isInterface = false;
    unsigned long configuration = 0;
    unsigned long interface = 0;
};

TopologyKey ParseTopology(std::string_view name) {
    TopologyKey key;
    if (name.starts_with("usb")) {
        const auto bus = ParseDecimal(name.substr(3));
        if (!bus) return key;
        key.bus = *bus;
        key.parsed = true;
        return key;
    }

    std::string_view device = name;
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        device = name.substr(0, colon);
        const std::string_view suffix = name.substr(colon + 1);
        const size_t dot = suffix.find('.');
        if (dot == std::string_view::npos) return key;
        const auto configuration = ParseDecimal(suffix.substr(0, dot));
        const auto interface = ParseDecimal(suffix.substr(dot + 1));
        if (!configuration || !interface) return key;
        key.isInterface = true;
        key.configuration = *configuration;
        key.interface = *interface;
    }

    const size_t dash = device.find('-');
    if (dash == std::string_view::npos) return key;
    const auto bus = ParseDecimal(device.substr(0, dash));
    if (!bus) return key;
    key.bus = *bus;
    std::string_view path = device.substr(dash + 1);
    if (path != "0") {
        for (;;) {
            const size_t dot = path.find('.');
            const auto port = ParseDecimal(path.substr(0, dot));
            if (!port) return key;
            key.ports.push_back(*port);
            if (dot == std::string_view::npos) break;
            path = path.substr(dot + 1);
        }
    }
    key.parsed = true;
    return key;
}

struct NamedEntry {
    std::string name;
    TopologyKey key;
};

// The order is that of a walk through the USB tree, which is what a technician reading the list
// expects and what stays the same from one run to the next whatever order the directory gives:
// buses by number; within a bus the root hub first, then each device followed by its interfaces
// (by configuration, then interface number) and then by the devices behind it, ports compared
// as numbers so that port 10 comes after port 2. A name of no known form sorts after every
// known one, by its bytes; the name itself breaks any remaining tie.
bool TopologyLess(const NamedEntry& a, const NamedEntry& b) {
    const TopologyKey& x = a.key;
    const TopologyKey& y = b.key;
    if (x.parsed != y.parsed) return x.parsed;
    if (x.parsed) {
        const auto left = std::tie(x.bus, x.ports, x.isInterface, x.configuration, x.interface);
        const auto right = std::tie(y.bus, y.ports, y.isInterface, y.configuration, y.interface);
        if (left != right) return left < right;
    }
    return a.name < b.name;
}

std::string FormatIdentity(uint16_t vendorId, uint16_t productId) {
    char text[32];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", vendorId, productId);
    return text;
}

// The sysfs name of the device an interface belongs to: the part before ':', except that a root
// hub's interfaces say `B-0` where the hub itself is `usbB`.
std::string ParentDeviceName(std::string_view interfaceName) {
    std::string_view device = interfaceName.substr(0, interfaceName.find(':'));
    if (device.ends_with("-0")) return "usb" + std::string(device.substr(0, device.size() - 2));
    return std::string(device);
}

DeviceEntry ReadEntry(const std::string& devicesDir, const std::string& name) {
    DeviceEntry entry;
    const bool isInterface = name.find(':') != std::string::npos;
    const std::string deviceDir = devicesDir + "/" + (isInterface ? ParentDeviceName(name) : name);

    const auto vendorId = ReadHexAttribute(deviceDir + "/idVendor", 4);
    const auto productId = ReadHexAttribute(deviceDir + "/idProduct", 4);
    std::optional<uint16_t> interfaceNumber;
    if (isInterface)
        interfaceNumber = ReadHexAttribute(devicesDir + "/" + name + "/bInterfaceNumber", 2);
    if (!vendorId || !productId || (isInterface && !interfaceNumber)) {
        entry.idReadable = false;
        return entry;
    }

    entry.instanceId = FormatIdentity(*vendorId, *productId);
    if (isInterface) {
        char text[16];
        std::snprintf(text, sizeof text, "&MI_%02X", *interfaceNumber);
        entry.instanceId += text;
    }
    entry.instanceId += '\\';
    const std::optional<std::string> serial = ReadAttribute(deviceDir + "/serial");
    entry.instanceId += serial && IsUsableSerial(*serial) ? *serial : name;
    return entry;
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
    std::vector<NamedEntry> entries;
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
        entries.push_back({std::string(name), ParseTopology(name)});
    }
    ::closedir(dir);
    // A directory read that broke off part-way would give a list that looks complete but is not.
    if (!ok) return false;

    std::sort(entries.begin(), entries.end(), TopologyLess);
    out.reserve(entries.size());
    for (const NamedEntry& entry : entries) out.push_back(ReadEntry(m_devicesDir, entry.name));
    return true;
}

}  // namespace irtouch
