/*
 * Reads a sysfs USB name into numbers and orders entries by them. ParseUsbTopology fills the key
 * piece by piece and sets parsed only when the name has been read to its end, so a rejected name
 * can leave some fields filled; UsbTopologyLess compares the numbers only when both keys are
 * parsed.
 */
#include "platform/linux/usb_topology.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <tuple>

namespace irtouch {

namespace {

std::optional<unsigned long> ParseDecimal(std::string_view text) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // from_chars accepts a leading run of digits, so comparing stop with end is what rejects "1a";
    // a number too large comes back as an error.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

UsbTopologyKey ParseUsbTopology(std::string_view name) {
    UsbTopologyKey key;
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
    // "1-0:1.0" belongs to the root hub, so its port list stays empty like that of "usb1" and the
    // two sort together.
    if (path != "0") {
        for (;;) {
            const size_t dot = path.find('.');
            // Without a further dot, find gives npos and substr takes the rest: "1.4" yields 1,
            // then 4.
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

bool UsbTopologyLess(const UsbTopologyEntry& a, const UsbTopologyEntry& b) {
    const UsbTopologyKey& x = a.key;
    const UsbTopologyKey& y = b.key;
    if (x.parsed != y.parsed) return x.parsed;
    if (x.parsed) {
        // Ports come before isInterface: 1-1 and 1-1:1.0 both hold [1] and the flag puts the
        // device first, while 1-1.4 holds [1, 4] and follows both.
        const auto left = std::tie(x.bus, x.ports, x.isInterface, x.configuration, x.interface);
        const auto right = std::tie(y.bus, y.ports, y.isInterface, y.configuration, y.interface);
        if (left != right) return left < right;
    }
    return a.name < b.name;
}

std::string UsbParentDeviceName(std::string_view interfaceName) {
    std::string_view device = interfaceName.substr(0, interfaceName.find(':'));
    // "1-0" becomes "usb1", while "1-10" lacks the "-0" ending and stays as it is.
    if (device.ends_with("-0")) return "usb" + std::string(device.substr(0, device.size() - 2));
    return std::string(device);
}

}  // namespace irtouch
