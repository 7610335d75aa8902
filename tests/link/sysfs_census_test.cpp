// The census over the USB device lister, read from a stand-in for /sys: what a technician's census
// line shows for the devices the lister finds there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "link/device_census.h"
#include "platform/linux/usb_device_lister.h"
#include "tests/platform/linux/usb_tree.h"

namespace irtouch {
namespace {

namespace fs = std::filesystem;
using test::UsbTree;

// The lister hands on IDs of any length; the census then finds that one does not fit its buffer.
TEST(SysfsCensus, LongSerialGivesAnIdTheCensusCannotRead) {
    UsbTree tree;
    const std::string serial(240, '7');
    tree.AddDevice("1-1", 0x046D, 0xC52B, serial.c_str());
    tree.AddDevice("1-2", 0x1AAD, 0x000F);

    UsbDeviceLister lister(tree.Root());
    for (CensusProgram program : {CensusProgram::Viewer, CensusProgram::Updater}) {
        const CensusResult result = TakeDeviceCensus(lister, program);
        EXPECT_EQ(result.message, kCensusIdFailedMessage);
        EXPECT_EQ(result.fieldText, "");
        EXPECT_TRUE(result.ok);
    }
}

TEST(SysfsCensus, ShowsAKnownDevice) {
    UsbTree tree;
    tree.AddDevice("usb1", 0x1D6B, 0x0002, "0000:00:14.0");
    tree.AddDevice("1-1", 0x046D, 0xC52B);
    tree.AddDevice("1-2", 0x1AAD, 0x000F, "a1b2");
    UsbDeviceLister lister(tree.Root());
    const CensusResult result = TakeDeviceCensus(lister, CensusProgram::Updater);
    EXPECT_EQ(result.fieldText, "Dev Info:USB\\VID_1AAD&PID_000F\\A1B2\r\n");
    EXPECT_EQ(result.message, "");
}

// A controller made through uhid has no USB device above it, and no USB subsystem need be there at
// all (a virtual machine whose kernel has it as a module): the census finds it as it finds a real
// one.
TEST(SysfsCensus, FindsAUhidControllerWithoutAnyUsbDevice) {
    UsbTree tree;
    fs::remove_all(tree.Devices());
    const std::string dir = tree.Root() + "/devices/virtual/misc/uhid/0003:1AAD:000F.0003";
    fs::create_directories(dir);
    std::ofstream(dir + "/uevent") << "DRIVER=hid-generic\nHID_ID=0003:00001AAD:0000000F\nHID_NAME=x\nHID_UNIQ=SIM0\n";
    fs::create_directories(tree.Root() + "/bus/hid/devices");
    fs::create_symlink(dir, tree.Root() + "/bus/hid/devices/0003:1AAD:000F.0003");

    UsbDeviceLister lister(tree.Root());
    const CensusResult result = TakeDeviceCensus(lister, CensusProgram::Viewer);
    EXPECT_EQ(result.fieldText, "USB\\VID_1AAD&PID_000F\\SIM0\r\n");
}

}  // namespace
}  // namespace irtouch
