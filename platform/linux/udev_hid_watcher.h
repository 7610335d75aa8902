#pragma once
// The Linux device watcher: udev's announcements of hidraw nodes, turned into the HID interface
// names the window matches.
//
// The vendor and product ids come from the text of the event's DEVPATH, never from sysfs: when a
// node is removed its sysfs entries are gone already. A hidraw node's DEVPATH ends in
// `<HID device>/hidraw/hidrawN`, the HID device named by the kernel `BBBB:VVVV:PPPP.NNNN` (bus,
// vendor, product, and a number counting every HID device since boot, in upper-case hex), e.g.
// `/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:1AAD:000F.0004/hidraw/hidraw3`.
// The instance part of the interface name is the node's name, "hidraw3": the same on arrival and
// on removal, and the name of its file under /dev.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_watcher.h"
#include "platform/linux/hid_uevent.h"

namespace irtouch {

struct HidrawDevpath {
    uint16_t bus = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string node;  // the last component, "hidrawN"

    bool operator==(const HidrawDevpath&) const = default;
};

// Reads the DEVPATH of a hidraw node: its last component must be a node name as the kernel writes
// it and a component above it a HID device name in the kernel's exact spelling (the nearest one
// counts). Nothing otherwise.
std::optional<HidrawDevpath> ParseHidrawDevpath(std::string_view devpath);

struct HidrawNotification {
    DeviceChange change = DeviceChange::Arrival;
    std::string interfacePath;

    bool operator==(const HidrawNotification&) const = default;
};

// What one udev event of the hidraw subsystem tells the handler: "add" is an arrival and "remove"
// a removal, of HidInterfacePath(vendor, product, node). Nothing for any other action and nothing
// for a DEVPATH ParseHidrawDevpath cannot read. Nothing either for a HID device on another bus
// than USB: the ids of a Bluetooth or I2C device belong to other numbering schemes, so a
// Bluetooth keyboard could otherwise pass for a controller, and Windows does not give such
// devices a `HID#Vid_` name at all.
std::optional<HidrawNotification> HidrawNotificationFor(std::string_view action,
                                                        std::string_view devpath);

// The port of the USB device a hidraw node belongs to, read from its DEVPATH alone, so that a
// removal, whose sysfs entries are gone, names it as well as an arrival does: the USB device of
// the interface just above the HID device ("1-1.3" for `.../1-1.3/1-1.3:1.0/0003:...`), named as
// HidrawPlatform::Locate names it. Empty when no USB interface stands there (a device made
// through uhid, whose port is its unique id, which the text does not hold).
std::string UsbPortOfHidrawDevpath(std::string_view devpath);

class UdevHidWatcher final : public DeviceWatcher {
public:
    // `source` is the netlink group listened to. The programs keep "udev": its events come after
    // udev has run its rules, so an arriving node already carries the access rights the rules give
    // it and opens at once, which the kernel's own earlier announcement cannot promise. Tests name
    // a group libudev does not know to make Start fail.
    explicit UdevHidWatcher(std::string source = "udev");
    ~UdevHidWatcher() override;
    UdevHidWatcher(const UdevHidWatcher&) = delete;
    UdevHidWatcher& operator=(const UdevHidWatcher&) = delete;

    // Needs a Qt event loop on the calling thread, which watches the monitor's socket. Works
    // without a udev daemon: the monitor is then merely silent.
    // A change carries the port of its USB device (UsbPortOfHidrawDevpath); an arrival of a node
    // with no USB parent carries its unique id, or its HID device's name, as Locate gives them.
    bool Watch(ChangeHandler handler, std::string& error) override;
    void Stop() override;

    class Session;  // the udev context, monitor and socket notifier of one Start

private:
    std::string m_source;
    Session* m_session = nullptr;
};

}  // namespace irtouch
