/*
 * Checks, orders and looks up controller ports. Listing enumerates the interfaces that carry the
 * controller's collection, keeps the first for each port and sorts them with the numeric-aware
 * comparison. The port check runs that listing afresh on each call and turns a miss into a message
 * naming the ports found. Nothing is kept between calls.
 */
#include "link/controller_ports.h"

#include <algorithm>
#include <cstddef>

namespace irtouch {

namespace {

// Plain comparisons ignore the locale and accept a negative char, which std::isdigit does not.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsValidPortName(std::string_view port) {
    if (port.empty() || port.size() > 32) return false;
    for (const char c : port) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !IsDigit(c) && c != '.' && c != '-' && c != '_' && c != ':') return false;
    }
    return true;
}

bool PortLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Leading zeros do not count; a longer run of significant digits is the larger.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            // No number is ever converted, so a long run cannot overflow. Past its zeros a run may
            // be empty: "0" against "5" compares lengths 0 and 1, so "0" comes first.
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            const std::string_view runA = a.substr(i, endA - i);
            const std::string_view runB = b.substr(j, endB - j);
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            // With equal lengths, byte order is numeric order. For "1-1.4" and "1-1.10" the
            // lengths 1 and 2 have already decided.
            if (runA != runB) return runA < runB;
            i = endA;
            j = endB;
            continue;
        }
        // The casts put bytes from 0x80 up after ASCII even where char is signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name is used up here, so the one with text left comes later: "1-1" before
    // "1-1.2".
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;  // equal but for leading zeros: any strict order will do
}

bool IsDownloadModeIdentity(const HidAttributes& attributes) {
    return attributes.vendorId == attributes.productId &&
           std::find(kDownloadModeVendorIds.begin(), kDownloadModeVendorIds.end(),
                     attributes.vendorId) != kDownloadModeVendorIds.end();
}

std::vector<AttachedController> ListControllerPorts(HidPlatform& platform, ChannelKind kind) {
    HidInterfaceFilter filter;
    filter.collection = [kind](const HidCaps& caps) { return IsControllerCollection(caps, kind); };
    filter.located = true;
    std::vector<AttachedController> found;
    for (HidInterfaceRecord& record : platform.EnumerateRecords(filter)) {
        // This must run before the moves below, which empty the record's port.
        const bool known = std::any_of(found.begin(), found.end(), [&](const auto& controller) {
            return controller.port == record.location.port;
        });
        if (known) continue;
        found.push_back({std::move(record.location.port), std::move(record.location.instanceId),
                         std::move(record.path), record.attributes,
                         std::move(record.location.serial), std::move(record.location.plug)});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return PortLess(a.port, b.port);
    });
    return found;
}

std::string JoinPorts(const std::vector<AttachedController>& controllers) {
    if (controllers.empty()) return "none";
    std::string text;
    for (const AttachedController& controller : controllers) {
        if (!text.empty()) text += ", ";
        text += controller.port;
    }
    return text;
}

// The match is exact text, so "1-01" does not find a controller at "1-1", although PortLess gives
// both the same numbers.
std::string CheckControllerPort(HidPlatform& platform, ChannelKind kind, const std::string& port) {
    const std::vector<AttachedController> controllers = ListControllerPorts(platform, kind);
    for (const AttachedController& controller : controllers)
        if (controller.port == port) return {};
    if (controllers.empty()) return "no controller is attached at port " + port + ", nor anywhere";
    return "no controller is attached at port " + port + "; the ports with one: " +
           JoinPorts(controllers);
}

}  // namespace irtouch
