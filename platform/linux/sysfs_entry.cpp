#include "platform/linux/sysfs_entry.h"

#include "platform/linux/hid_uevent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace irtouch {

namespace {

// The kernel caps report descriptors at 4 KiB; the margin only keeps a stray huge file in a
// fixture tree from being read whole.
constexpr size_t kMaxFileBytes = 64 * 1024;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Reads a whole small file, or says why it could not.
bool ReadSmallFile(const std::string& path, std::string& contents, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + ErrnoText(errno);
        return false;
    }
    contents.clear();
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + ErrnoText(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (contents.size() + static_cast<size_t>(n) > kMaxFileBytes) {
            error = path + " is longer than " + std::to_string(kMaxFileBytes) + " bytes";
            ok = false;
            break;
        }
        contents.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

// The uevent's HID_ID line holds bus, vendor and product; vendor and product ids are 16 bits wide
// inside their 32-bit fields. The version is not published there.
bool ParseHidId(std::string_view uevent, HidAttributes& out) {
    const std::optional<HidUeventId> id = ParseHidUeventId(uevent);
    if (!id) return false;
    out.vendorId = static_cast<uint16_t>(id->vendor & 0xFFFF);
    out.productId = static_cast<uint16_t>(id->product & 0xFFFF);
    out.versionNumber = 0;
    return true;
}

}  // namespace

SysfsEntry ReadSysfsEntry(const std::string& entryDir) {
    SysfsEntry entry;
    struct stat info {};
    if (::stat(entryDir.c_str(), &info) != 0) {
        const int error = errno;
        entry.error = entryDir + ": " + ErrnoText(error);
        // Only an absent entry means the device is gone; anything else is a fault to report.
        if (error != ENOENT && error != ENOTDIR) entry.status = SysfsEntry::Status::Unusable;
        return entry;
    }
    entry.status = SysfsEntry::Status::Unusable;
    const std::string deviceDir = entryDir + "/device";

    std::string uevent;
    if (!ReadSmallFile(deviceDir + "/uevent", uevent, entry.error)) return entry;
    std::string descriptor;
    if (!ReadSmallFile(deviceDir + "/report_descriptor", descriptor, entry.error)) return entry;
    const auto* bytes = reinterpret_cast<const uint8_t*>(descriptor.data());
    return ParseSysfsEntry(entryDir, uevent, {bytes, descriptor.size()});
}

SysfsEntry ParseSysfsEntry(const std::string& entryDir, std::string_view uevent,
                           std::span<const uint8_t> descriptor) {
    SysfsEntry entry;
    entry.status = SysfsEntry::Status::Unusable;
    if (!ParseHidId(uevent, entry.attributes)) {
        entry.error = entryDir + ": uevent has no valid HID_ID line";
        return entry;
    }
    ReportDescriptorInfo parsed = ParseReportDescriptor(descriptor);
    if (!parsed.Ok()) {
        entry.error = entryDir + ": " + parsed.error;
        return entry;
    }
    entry.collections = std::move(parsed.collections);
    entry.status = SysfsEntry::Status::Ok;
    return entry;
}

std::optional<std::string> ReadSysfsAttribute(const std::string& path) {
    // An attribute holds at most one page, its trailing newline included.
    constexpr size_t kMaxAttributeBytes = 4096;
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

}  // namespace irtouch
