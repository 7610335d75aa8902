#pragma once
// What sysfs says about one hidraw node: the identity of its device and the top-level
// collections of its report descriptor. Reading sysfs needs no right to the node itself, which
// is what lets a query open succeed where a data open would be refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid_platform.h"
#include "platform/linux/report_descriptor.h"

namespace irtouch {

struct SysfsEntry {
    // Missing: there is no such entry. Unusable: it exists but cannot be read or understood.
    enum class Status { Ok, Missing, Unusable };

    Status status = Status::Missing;
    std::string error;  // why the entry is Missing or Unusable, naming the entry
    HidAttributes attributes;
    std::vector<TopLevelCollection> collections;
};

// entryDir is "<sysfs root>/hidrawN"; the data is read from its "device" subdirectory.
SysfsEntry ReadSysfsEntry(const std::string& entryDir);

// What the two files of an existing entry say, once read: the uevent text with its HID_ID line
// and the report descriptor's bytes. entryDir only names the entry in error texts. Ok or
// Unusable, never Missing.
SysfsEntry ParseSysfsEntry(const std::string& entryDir, std::string_view uevent,
                           std::span<const uint8_t> descriptor);

// Reads one attribute without its trailing newline (the kernel ends each value with one); nothing
// when it is missing, cannot be read or is longer than the page an attribute fits in (a longer
// file is no attribute the kernel wrote). Links on the way are followed, as sysfs needs.
std::optional<std::string> ReadSysfsAttribute(const std::string& path);

}  // namespace irtouch
