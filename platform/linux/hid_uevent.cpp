/*
 * Reads fields out of uevent text: UeventValue finds a line by its key, and ParseHidUeventId
 * splits the HID_ID value at its colons and parses each part as hex. The views returned point into
 * the caller's text, which must outlive them.
 */
#include "platform/linux/hid_uevent.h"

#include <charconv>
#include <system_error>

namespace irtouch {

namespace {

std::optional<uint32_t> ParseHexField(std::string_view text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    // Parsing stops at the first non-hex character, so "0x3" stops at the 'x' and is refused.
    if (text.empty() || text.size() > 8 || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        const size_t newline = uevent.find('\n');
        const std::string_view line = uevent.substr(0, newline);
        uevent = newline == std::string_view::npos ? std::string_view() : uevent.substr(newline + 1);
        // Testing for '=' right after the key keeps a longer key with the same beginning from
        // matching.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

std::optional<HidUeventId> ParseHidUeventId(std::string_view uevent) {
    const std::optional<std::string_view> value = UeventValue(uevent, "HID_ID");
    if (!value) return std::nullopt;
    const size_t first = value->find(':');
    const size_t second = first == std::string_view::npos ? first : value->find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto bus = ParseHexField(value->substr(0, first));
    const auto vendor = ParseHexField(value->substr(first + 1, second - first - 1));
    // A third colon would land in this part and fail the hex parse.
    const auto product = ParseHexField(value->substr(second + 1));
    if (!bus || !vendor || !product) return std::nullopt;
    return HidUeventId{*bus, *vendor, *product};
}

}  // namespace irtouch
