// What the hidraw backend and the device watcher read from outside: a sysfs entry (its uevent
// text and its report descriptor), the names of nodes and of interface paths, and the DEVPATH
// of a udev event. The first byte chooses which; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "platform/linux/hid_uevent.h"
#include "platform/linux/hidraw_path.h"
#include "platform/linux/sysfs_entry.h"
#include "platform/linux/udev_hid_watcher.h"

namespace {

using namespace irtouch;

constexpr const char* kDeviceRoot = "/dev";

// uevent, a NUL, then the report descriptor.
void Entry(fuzz::ByteReader& input) {
    const std::string_view uevent = input.TakeUntil('\0');
    const SysfsEntry entry = ParseSysfsEntry("/sys/class/hidraw/hidraw0", uevent, input.TakeRest());
    FUZZ_CHECK(entry.status != SysfsEntry::Status::Missing);
    FUZZ_CHECK((entry.status == SysfsEntry::Status::Ok) == entry.error.empty());
    FUZZ_CHECK(entry.status != SysfsEntry::Status::Ok || !entry.collections.empty());
    // The lister reads the same line for devices made through uhid; both must agree.
    const std::optional<HidUeventId> id = ParseHidUeventId(uevent);
    if (entry.status == SysfsEntry::Status::Ok) {
        FUZZ_CHECK(id && (id->vendor & 0xFFFF) == entry.attributes.vendorId &&
                   (id->product & 0xFFFF) == entry.attributes.productId);
    }
    if (const auto uniq = UeventValue(uevent, "HID_UNIQ"))
        FUZZ_CHECK(uniq->find('\n') == std::string_view::npos);
}

void NodeName(fuzz::ByteReader& input) {
    const auto bytes = input.TakeRest();
    const std::string_view name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto number = ParseHidrawName(name))
        FUZZ_CHECK("hidraw" + std::to_string(*number) == name);
}

// An accepted path is one that enumeration could have produced: made again from what was read
// out of it, it is the same text.
void InterfacePath(fuzz::ByteReader& input) {
    const auto bytes = input.TakeRest();
    const std::string_view path(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto address = ParseHidrawInterfacePath(kDeviceRoot, path);
    if (!address) return;
    const size_t count = address->collectionIndex ? *address->collectionIndex + 2 : 1;
    FUZZ_CHECK(HidrawInterfacePath(kDeviceRoot, address->number,
                                   address->collectionIndex.value_or(0), count) == path);
}

// An action word, a NUL, then the DEVPATH.
void UdevEvent(fuzz::ByteReader& input) {
    const std::string_view action = input.TakeUntil('\0');
    const auto bytes = input.TakeRest();
    const std::string_view devpath(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto parsed = ParseHidrawDevpath(devpath)) {
        FUZZ_CHECK(ParseHidrawName(parsed->node).has_value());
        FUZZ_CHECK(devpath.ends_with("/" + parsed->node));
    }
    if (const auto notification = HidrawNotificationFor(action, devpath))
        FUZZ_CHECK(!notification->interfacePath.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader input(data, size);
    switch (input.TakeByte() % 4) {
        case 0: Entry(input); break;
        case 1: NodeName(input); break;
        case 2: InterfacePath(input); break;
        case 3: UdevEvent(input); break;
    }
    return 0;
}
