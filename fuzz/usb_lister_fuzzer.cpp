// What the device lister reads from sysfs: the names of the entries in bus/usb/devices, which
// set the order of the list, and the attribute texts that make each entry's instance ID. The
// input is a list of entries, one a line, each a tab-separated name, idVendor, idProduct,
// bInterfaceNumber and serial; a field left off is an attribute that could not be read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "platform/linux/usb_instance_id.h"
#include "platform/linux/usb_topology.h"

namespace {

using namespace irtouch;

// Sorting trusts the order to be a strict weak one; libstdc++'s sort reads past the range when
// it is not. Checked on every pair and on every triple of the first four entries, which is as
// much as the fuzzer needs to build a counterexample and keeps long port lists cheap.
void CheckStrictWeakOrder(const std::vector<UsbTopologyEntry>& entries) {
    const auto less = UsbTopologyLess;
    const size_t tripled = std::min<size_t>(entries.size(), 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& a = entries[i];
        FUZZ_CHECK(!less(a, a));
        for (size_t j = 0; j < entries.size(); ++j) {
            const auto& b = entries[j];
            if (less(a, b)) FUZZ_CHECK(!less(b, a));
            if (i >= tripled || j >= tripled) continue;
            for (size_t k = 0; k < tripled; ++k) {
                const auto& c = entries[k];
                if (less(a, b) && less(b, c)) FUZZ_CHECK(less(a, c));
                // Incomparability is transitive too.
                const bool abEqual = !less(a, b) && !less(b, a);
                const bool bcEqual = !less(b, c) && !less(c, b);
                if (abEqual && bcEqual) FUZZ_CHECK(!less(a, c) && !less(c, a));
            }
        }
    }
}

void CheckEntry(std::string_view name, const UsbAttributeTexts& texts, const DeviceEntry& entry) {
    if (!entry.idReadable) return;
    const std::string& id = entry.instanceId;
    FUZZ_CHECK(id.starts_with("USB\\VID_"));
    const bool isInterface = name.find(':') != std::string_view::npos;
    // "USB\VID_XXXX&PID_XXXX" and, for an interface, "&MI_XX", then the separator.
    const size_t identity = isInterface ? 27 : 21;
    FUZZ_CHECK(id.size() > identity && id[identity] == '\\');
    const std::string_view instance = std::string_view(id).substr(identity + 1);
    if (texts.serial && IsUsableSerial(*texts.serial)) {
        FUZZ_CHECK(instance == *texts.serial);
    } else {
        FUZZ_CHECK(instance == name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMostEntries = 6;
    std::vector<UsbTopologyEntry> entries;
    std::vector<UsbAttributeTexts> texts;
    for (const std::string& line : fuzz::SplitInput(data, size, '\n')) {
        if (entries.size() == kMostEntries) break;
        const std::vector<std::string> fields =
            fuzz::SplitInput(reinterpret_cast<const uint8_t*>(line.data()), line.size(), '\t');
        const auto field = [&](size_t i) -> std::optional<std::string> {
            if (i < fields.size()) return fields[i];
            return std::nullopt;
        };
        entries.push_back({fields[0], ParseUsbTopology(fields[0])});
        texts.push_back({field(1), field(2), field(3), field(4)});
        (void)UsbParentDeviceName(fields[0]);
    }

    for (size_t i = 0; i < entries.size(); ++i)
        CheckEntry(entries[i].name, texts[i], MakeUsbDeviceEntry(entries[i].name, texts[i]));

    CheckStrictWeakOrder(entries);
    std::sort(entries.begin(), entries.end(), UsbTopologyLess);
    FUZZ_CHECK(std::is_sorted(entries.begin(), entries.end(), UsbTopologyLess));
    return 0;
}
