#pragma once
// The names this backend gives its interfaces. A hidraw node that carries one top-level
// collection is named by its node path, "<root>/hidrawN"; a node that carries several gets one
// name per collection, "<root>/hidrawN&colNN" with a 1-based, two-digit collection number, the
// way Windows names the collections of a composite device.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace irtouch {

// The N of a sysfs entry or node named "hidrawN", written the way the kernel writes it (no sign,
// no leading zero); nothing for any other name.
std::optional<unsigned> ParseHidrawName(std::string_view name);

std::string HidrawNodePath(const std::string& deviceRoot, unsigned number);

// collectionIndex is 0-based; the suffix is left off when the node carries one collection.
std::string HidrawInterfacePath(const std::string& deviceRoot, unsigned number,
                                size_t collectionIndex, size_t collectionCount);

struct HidrawInterfaceAddress {
    unsigned number = 0;
    std::optional<size_t> collectionIndex;  // 0-based; empty for a path without "&col"
};

// The inverse of HidrawInterfacePath; only the exact spelling it produces is accepted.
std::optional<HidrawInterfaceAddress> ParseHidrawInterfacePath(const std::string& deviceRoot,
                                                               std::string_view path);

}  // namespace irtouch
