/*
 * Builds imitation sysfs trees in temporary folders, lists them through the USB device lister and
 * checks the instance IDs that come back, mostly as whole ordered lists, so that a missing,
 * doubled or misplaced entry fails like a wrong ID. A test first fills a UsbTree with devices,
 * interfaces or links and then calls List, which runs a new lister on that root and shows an entry
 * without a readable identity as "<unreadable>". The tree must be complete before that call,
 * because List returns a snapshot.
 */
#include "platform/linux/usb_device_lister.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/linux/usb_tree.h"

namespace irtouch {
namespace {

namespace fs = std::filesystem;
using test::List;
using test::Listed;
using test::UsbTree;

// Numbers within names compare as numbers: usb2 comes before usb10, 1-1.2 before 1-1.10, and
// 1-1:1.2 before 1-1:1.10. A device is followed by its own interfaces and then by the devices
// below it, so 1-1:2.0 precedes 1-1.2, and 1-1.2.1 still precedes 1-1.10. A root hub's interfaces
// carry port 0, which puts 1-0:1.0 right behind usb1.
TEST(UsbDeviceLister, FollowsTheUsbTreeWhateverTheDirectoryOrder) {
    UsbTree tree;
    // Created out of order; without serials each ID ends in the entry's name.
    const std::vector<std::string> devices = {"usb10", "2-1", "1-10", "1-1.10", "1-1", "1-2",
                                              "usb2",  "10-1", "1-1.2", "usb1", "1-1.2.1"};
    // All devices share one identity, so only the entry name at the end tells their IDs apart.
    for (const std::string& name : devices) tree.AddDevice(name, 0x1D6B, 0x0002);
    const std::vector<std::pair<std::string, uint8_t>> interfaces = {
        {"1-1:1.1", 1}, {"1-0:1.0", 0}, {"1-1:2.0", 0}, {"1-1:1.0", 0}, {"1-1:1.10", 10},
        {"1-1:1.2", 2}, {"1-1.2:1.0", 0}, {"2-0:1.0", 0}};
    for (const auto& [name, number] : interfaces) tree.AddInterface(name, number);
    // Not a name the kernel gives: it still has a fixed place, after every known one.
    tree.AddDevice("odd", 0x1D6B, 0x0002);

    std::vector<std::string> names;
    // Keeps what follows the last backslash. An unreadable entry has none: npos + 1 wraps to 0,
    // and the whole "<unreadable>" text would show up in the comparison.
    for (const std::string& id : List(tree.Root()).ids)
        names.push_back(id.substr(id.rfind('\\') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{
                         "usb1", "1-0:1.0", "1-1", "1-1:1.0", "1-1:1.1", "1-1:1.2", "1-1:1.10",
                         "1-1:2.0", "1-1.2", "1-1.2:1.0", "1-1.2.1", "1-1.10", "1-2", "1-10",
                         "usb2", "2-0:1.0", "2-1", "usb10", "10-1", "odd"}));
}

// An interface directory holds only its number here; vendor, product and serial come from the
// device named before the colon, or from usb1 for 1-0:1.0.
TEST(UsbDeviceLister, NamesDevicesAndInterfacesWithTheirDevicesIdentity) {
    UsbTree tree;
    tree.AddDevice("usb1", 0x1D6B, 0x0002, "0000:00:14.0");
    tree.AddInterface("1-0:1.0", 0);
    tree.AddDevice("1-1", 0x1AAD, 0x000F, "ab12cd");
    tree.AddInterface("1-1:1.0", 0x00);
    // The MI_ part comes from the attribute, not from the name: 1-1:1.1 with number 0x0A gives
    // MI_0A.
    tree.AddInterface("1-1:1.1", 0x0A);
    // The attribute text is lower-case "df51", yet the ID has DF51. Without a serial, device and
    // interface each end in their own entry name.
    tree.AddDevice("1-2", 0xDF51, 0xdf51);
    tree.AddInterface("1-2:1.0", 0x03);

    const Listed listed = List(tree.Root());
    ASSERT_TRUE(listed.ok);
    EXPECT_EQ(listed.ids, (std::vector<std::string>{
                              "USB\\VID_1D6B&PID_0002\\0000:00:14.0",
                              "USB\\VID_1D6B&PID_0002&MI_00\\0000:00:14.0",
                              "USB\\VID_1AAD&PID_000F\\ab12cd",
                              "USB\\VID_1AAD&PID_000F&MI_00\\ab12cd",
                              "USB\\VID_1AAD&PID_000F&MI_0A\\ab12cd",
                              "USB\\VID_DF51&PID_DF51\\1-2",
                              "USB\\VID_DF51&PID_DF51&MI_03\\1-2:1.0",
                          }));
}

TEST(UsbDeviceLister, UsesTheSerialOnlyWhenItCanNameTheInstance) {
    struct Case {
        std::optional<std::string> serial;  // empty: no serial attribute
        std::string instance;
    };
    // A usable serial is non-empty and made of visible ASCII other than the backslash, which
    // separates the parts of an ID; its case is kept. Write appends a newline, so 4095 characters
    // fill exactly 4096 bytes, while 4096 characters make 4097 and the entry name is used instead.
    const std::vector<Case> cases = {
        {std::nullopt, "1-1.4"},
        {"", "1-1.4"},
        {"has blank", "1-1.4"},
        {"back\\slash", "1-1.4"},
        {"tab\there", "1-1.4"},
        {"caf\xC3\xA9", "1-1.4"},
        {"ctl\x7F", "1-1.4"},
        {"!~&.:#", "!~&.:#"},
        {"deadBEEF", "deadBEEF"},
        // A sysfs attribute fills at most a page of 4096 bytes, its newline included; a longer
        // file is not one the kernel wrote.
        {std::string(4095, 'S'), std::string(4095, 'S')},
        {std::string(4096, 'S'), "1-1.4"},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters so that the page-long serials do not flood a failure message.
        SCOPED_TRACE(c.serial ? c.serial->substr(0, 20) : "no serial");
        UsbTree tree;
        // A null pointer writes no serial file at all, whereas "" writes one that holds just a
        // newline; both must lead to the entry name.
        tree.AddDevice("1-1.4", 0x1AAD, 0x000F, c.serial ? c.serial->c_str() : nullptr);
        tree.AddInterface("1-1.4:1.0", 0);
        // The interface falls back to its own name, not its device's.
        const std::string interfaceInstance = c.instance == "1-1.4" ? "1-1.4:1.0" : c.instance;
        EXPECT_EQ(List(tree.Root()).ids,
                  (std::vector<std::string>{"USB\\VID_1AAD&PID_000F\\" + c.instance,
                                            "USB\\VID_1AAD&PID_000F&MI_00\\" + interfaceInstance}));
    }
}

TEST(UsbDeviceLister, MarksAnEntryWithoutAReadableIdentityInItsPlace) {
    UsbTree tree;
    tree.AddDevice("1-1", 0x1AAD, 0x000F);
    tree.AddInterface("1-1:1.0", 0);
    tree.Write("1-2", "idVendor", "zzzz");  // not hex
    tree.Write("1-2", "idProduct", "0001");
    tree.Write("1-3", "idVendor", "1aad");  // idProduct missing
    tree.Write("1-4", "idVendor", "01aad");  // five digits
    tree.Write("1-4", "idProduct", "0001");
    // Four characters long, but the sign is no hex digit; a parser like strtoul would accept it.
    tree.Write("1-5", "idVendor", "+aad");
    tree.Write("1-5", "idProduct", "0001");
    tree.AddDevice("1-6", 0x1AAD, 0x000F);
    tree.Write("1-6:1.0", "bInterfaceNumber", "0");  // one digit
    tree.Write("1-6:1.1", "other", "");              // no bInterfaceNumber
    tree.AddInterface("1-7:1.0", 0);                 // its device is missing
    tree.AddInterface("3-0:1.0", 0);                 // so is its root hub, usb3
    tree.AddDevice("1-8", 0x1AAD, 0x0010);

    const Listed listed = List(tree.Root());
    // Unreadable entries do not make the listing fail. In the list below, the first four are 1-2
    // to 1-5, the next three are both interfaces of 1-6 and then 1-7:1.0, and the last is 3-0:1.0.
    ASSERT_TRUE(listed.ok);
    EXPECT_EQ(listed.ids, (std::vector<std::string>{
                              "USB\\VID_1AAD&PID_000F\\1-1",
                              "USB\\VID_1AAD&PID_000F&MI_00\\1-1:1.0",
                              "<unreadable>", "<unreadable>", "<unreadable>", "<unreadable>",
                              "USB\\VID_1AAD&PID_000F\\1-6", "<unreadable>", "<unreadable>",
                              "<unreadable>", "USB\\VID_1AAD&PID_0010\\1-8", "<unreadable>"}));
}

TEST(UsbDeviceLister, FollowsSymbolicLinksAsInRealSysfs) {
    UsbTree tree;
    // In sysfs the directories nest, an interface inside its device and a device inside its hub,
    // while bus/usb/devices holds flat links to them.
    const std::string hub = "devices/pci0000:00/0000:00:14.0/usb1";
    tree.Link("usb1", hub);
    tree.Link("1-0:1.0", hub + "/1-0:1.0");
    tree.Link("1-1", hub + "/1-1");
    tree.Link("1-1:1.0", hub + "/1-1/1-1:1.0");
    tree.Link("1-2", "devices/gone");  // the target disappears below
    const std::string real = tree.Root() + "/" + hub;
    // The empty entry name puts the attribute into the hub's own directory.
    tree.Write("", "idVendor", "1d6b", real);
    tree.Write("", "idProduct", "0002", real);
    tree.Write("", "serial", "0000:00:14.0", real);
    tree.Write("1-0:1.0", "bInterfaceNumber", "00", real);
    tree.Write("1-1", "idVendor", "1aad", real);
    tree.Write("1-1", "idProduct", "000f", real);
    tree.Write("1-1/1-1:1.0", "bInterfaceNumber", "00", real);
    // Link had to create the target; removing it leaves a dangling link, which must still be
    // listed in its place as unreadable.
    fs::remove(tree.Root() + "/devices/gone");

    EXPECT_EQ(List(tree.Root()).ids,
              (std::vector<std::string>{"USB\\VID_1D6B&PID_0002\\0000:00:14.0",
                                        "USB\\VID_1D6B&PID_0002&MI_00\\0000:00:14.0",
                                        "USB\\VID_1AAD&PID_000F\\1-1",
                                        "USB\\VID_1AAD&PID_000F&MI_00\\1-1:1.0", "<unreadable>"}));
}

TEST(UsbDeviceLister, FailsWithoutADevicesDirectory) {
    UsbTree tree;
    EXPECT_FALSE(List(tree.Root() + "/absent").ok);
    // List puts a stale entry into the vector beforehand, so an empty result shows that it is
    // cleared even when listing fails.
    EXPECT_TRUE(List(tree.Root() + "/absent").entries.empty());

    // Readable buses without a USB subsystem: no USB devices, which is no failure.
    fs::create_directories(tree.Root() + "/nousb/bus/pci");
    const Listed none = List(tree.Root() + "/nousb");
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.entries.empty());

    // A file where the directory should be cannot be listed either.
    fs::remove_all(tree.Devices());
    // The temporary stream closes at the end of this statement, so the file exists before List
    // runs.
    std::ofstream(tree.Devices()) << "x";
    EXPECT_FALSE(List(tree.Root()).ok);

    // An existing but empty devices directory is a success with no entries, unlike the missing one
    // above.
    UsbTree empty;
    const Listed listed = List(empty.Root());
    EXPECT_TRUE(listed.ok);
    EXPECT_TRUE(listed.entries.empty());
}

// The lister hands on IDs of any length; the census judges their length (tests/link).
TEST(UsbDeviceLister, HandsOnALongSerialWhole) {
    UsbTree tree;
    // The text before the serial, USB\VID_046D&PID_C52B\, has 22 characters, so the whole ID has
    // 262 and passes the 260 checked below.
    const std::string serial(240, '7');
    tree.AddDevice("1-1", 0x046D, 0xC52B, serial.c_str());
    tree.AddDevice("1-2", 0x1AAD, 0x000F);

    const Listed listed = List(tree.Root());
    // Stops the test here if the list is short, since the next lines index into it.
    ASSERT_EQ(listed.ids.size(), 2u);
    EXPECT_EQ(listed.ids[0], "USB\\VID_046D&PID_C52B\\" + serial);
    EXPECT_GE(listed.ids[0].size(), 260u);

}

// A HID device made through uhid sits under devices/virtual with no USB device around it; a real
// USB one sits in its interface's directory and is listed once, as the interface's device. Only
// the USB bus type counts.
TEST(UsbDeviceLister, ListsUsbHidDevicesThatNoUsbInterfaceCarries) {
    UsbTree tree;
    const std::string hub = "devices/pci0000:00/0000:00:14.0/usb1";
    tree.Link("1-1", hub + "/1-1");
    tree.Link("1-1:1.0", hub + "/1-1/1-1:1.0");
    const std::string real = tree.Root() + "/" + hub;
    tree.Write("1-1", "idVendor", "1ff7", real);
    tree.Write("1-1", "idProduct", "0013", real);
    tree.Write("1-1/1-1:1.0", "bInterfaceNumber", "00", real);

    const std::string hid = tree.Root() + "/bus/hid/devices";
    fs::create_directories(hid);
    struct HidDevice {
        const char* name;
        std::string dir;  // under the root
        const char* uevent;
    };
    // In order: carried by 1-1:1.0 and so not listed again; named by its HID_UNIQ; a HID_UNIQ with
    // a blank, so named by its own entry; and two that are left out altogether rather than marked
    // unreadable.
    const HidDevice devices[] = {
        {"0003:1FF7:0013.0001", hub + "/1-1/1-1:1.0/0003:1FF7:0013.0001",
         "HID_ID=0003:00001FF7:00000013\nHID_UNIQ=\n"},
        {"0003:1AAD:000F.0003", "devices/virtual/misc/uhid/0003:1AAD:000F.0003",
         "DRIVER=hid-generic\nHID_ID=0003:00001AAD:0000000F\nHID_NAME=x\nHID_UNIQ=SIM0\n"},
        {"0003:DF51:DF51.0004", "devices/virtual/misc/uhid/0003:DF51:DF51.0004",
         "HID_ID=0003:0000DF51:0000DF51\nHID_UNIQ=has blank\n"},
        {"0005:1AAD:000F.0002", "devices/virtual/misc/uhid/0005:1AAD:000F.0002",
         "HID_ID=0005:00001AAD:0000000F\n"},  // Bluetooth
        {"0003:1AAD:0010.0005", "devices/virtual/misc/uhid/0003:1AAD:0010.0005",
         "HID_ID=0003:0001FFFF:00000010\n"},  // no 16-bit vendor id
    };
    for (const HidDevice& device : devices) {
        fs::create_directories(tree.Root() + "/" + device.dir);
        std::ofstream(tree.Root() + "/" + device.dir + "/uevent") << device.uevent;
        // Where the link leads sets the first device apart: its directory lies inside that of
        // 1-1:1.0, the others under devices/virtual.
        fs::create_symlink(tree.Root() + "/" + device.dir, hid + "/" + device.name);
    }

    // HID devices come after the USB entries and have no MI_ part.
    EXPECT_EQ(List(tree.Root()).ids,
              (std::vector<std::string>{"USB\\VID_1FF7&PID_0013\\1-1",
                                        "USB\\VID_1FF7&PID_0013&MI_00\\1-1:1.0",
                                        "USB\\VID_1AAD&PID_000F\\SIM0",
                                        "USB\\VID_DF51&PID_DF51\\0003:DF51:DF51.0004"}));

}

}  // namespace
}  // namespace irtouch
