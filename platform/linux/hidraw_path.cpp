/*
 * Turns a node number and a collection index into an interface path and back again. For a path
 * with a collection suffix, the parser splits it, converts the pieces, then rebuilds the path from
 * them and compares, so the builder alone settles the format. Whether the node really carries that
 * collection is left to the caller.
 */
#include "platform/linux/hidraw_path.h"

#include <charconv>
#include <cstdio>

namespace irtouch {

namespace {

constexpr std::string_view kNodePrefix = "hidraw";
constexpr std::string_view kCollectionMarker = "&col";

// For an unsigned value from_chars takes no sign or space and reports overflow, and comparing stop
// with end turns trailing text away. Leading zeros pass, "007" giving 7, so callers check the
// spelling themselves.
std::optional<unsigned> ParseDecimal(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<unsigned> ParseHidrawName(std::string_view name) {
    if (!name.starts_with(kNodePrefix)) return std::nullopt;
    const std::string_view digits = name.substr(kNodePrefix.size());
    // "hidraw01" would name the same node as "hidraw1"; refusing it keeps each name unique.
    if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
    return ParseDecimal(digits);
}

std::string HidrawNodePath(const std::string& deviceRoot, unsigned number) {
    return deviceRoot + "/" + std::string(kNodePrefix) + std::to_string(number);
}

std::string HidrawInterfacePath(const std::string& deviceRoot, unsigned number,
                                size_t collectionIndex, size_t collectionCount) {
    std::string path = HidrawNodePath(deviceRoot, number);
    // The width of two is a minimum: index 0 gives "&col01" and index 99 gives "&col100".
    if (collectionCount > 1) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%.*s%02zu",
                      static_cast<int>(kCollectionMarker.size()), kCollectionMarker.data(),
                      collectionIndex + 1);
        path += suffix;
    }
    return path;
}

std::optional<HidrawInterfaceAddress> ParseHidrawInterfacePath(const std::string& deviceRoot,
                                                               std::string_view path) {
    const std::string directory = deviceRoot + "/";
    if (!path.starts_with(directory)) return std::nullopt;
    std::string_view name = path.substr(directory.size());
    std::string_view collection;
    if (const size_t marker = name.find(kCollectionMarker); marker != std::string_view::npos) {
        collection = name.substr(marker + kCollectionMarker.size());
        name = name.substr(0, marker);
    }
    const std::optional<unsigned> number = ParseHidrawName(name);
    if (!number) return std::nullopt;
    HidrawInterfaceAddress address{*number, std::nullopt};
    // The lengths add up only when no marker was found; a bare "hidraw3&col" goes on and fails on
    // its empty number.
    if (name.size() + directory.size() == path.size()) return address;
    const std::optional<unsigned> ordinal = ParseDecimal(collection);
    // Zero is refused before the subtraction below, which would wrap.
    if (!ordinal || *ordinal == 0) return std::nullopt;
    address.collectionIndex = *ordinal - 1;
    // Checking the spelling against what enumeration produces turns "&col1" and "&col001" away.
    if (HidrawInterfacePath(deviceRoot, *number, *address.collectionIndex, 2) != path)
        return std::nullopt;
    return address;
}

}  // namespace irtouch
