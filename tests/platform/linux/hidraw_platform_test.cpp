// The hidraw backend on fixture sysfs trees: which interfaces it lists and in what order, what a
// query open reports without any device node, and how each kind of failed open is told apart.

#include "platform/linux/hidraw_platform.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/report_descriptors.h"
#include "tests/platform/linux/fixture_tree.h"

namespace irtouch {
namespace {

constexpr uint16_t kVendorId = 0x5A5A;
constexpr uint16_t kProductId = 0x0042;

class HidrawPlatformTest : public testing::Test {
protected:
    std::string Dev(const std::string& name) const { return m_tree.DevRoot() + "/" + name; }

    // What a query open of `path` reports, on one line, or why it failed.
    std::string QueryCaps(const std::string& path) {
        OpenResult opened = m_platform.Open(path, HidAccess::Query);
        if (!opened.handle) return "refused: " + opened.detail;
        HidCaps caps;
        if (!opened.handle->GetCaps(caps)) return "no caps";
        char text[64];
        std::snprintf(text, sizeof text, "%04X/%u in=%u out=%u", caps.usagePage, caps.usage,
                      caps.inputReportByteLength, caps.outputReportByteLength);
        return text;
    }

    test::FixtureTree m_tree;
    HidrawPlatform m_platform{m_tree.SysRoot(), m_tree.DevRoot(), m_tree.LockRoot()};
};

TEST_F(HidrawPlatformTest, ListsEntriesInNumericOrder) {
    for (const char* name : {"hidraw10", "hidraw2", "hidraw1"})
        m_tree.AddEntry(name, kVendorId, kProductId, test::kControllerDescriptor);
    // Names the kernel never gives a hidraw node are not entries.
    for (const char* name : {"hidraw", "hidraw01", "hidraw3x", "event3"})
        m_tree.AddEntry(name, kVendorId, kProductId, test::kControllerDescriptor);

    EXPECT_EQ(m_platform.EnumerateInterfaces(),
              (std::vector<std::string>{Dev("hidraw1"), Dev("hidraw2"), Dev("hidraw10")}));
}

TEST_F(HidrawPlatformTest, MissingSysfsRootListsNothing) {
    HidrawPlatform platform(m_tree.Root() + "/absent", m_tree.DevRoot(), m_tree.LockRoot());
    EXPECT_TRUE(platform.EnumerateInterfaces().empty());
}

TEST_F(HidrawPlatformTest, CompositeDeviceAsTwoNodes) {
    m_tree.AddEntry("hidraw0", kVendorId, kProductId, test::kKeyboardDescriptor);
    m_tree.AddEntry("hidraw1", kVendorId, kProductId, test::kControllerDescriptor);

    EXPECT_EQ(m_platform.EnumerateInterfaces(),
              (std::vector<std::string>{Dev("hidraw0"), Dev("hidraw1")}));
    EXPECT_EQ(QueryCaps(Dev("hidraw0")), "0001/6 in=9 out=2");
    EXPECT_EQ(QueryCaps(Dev("hidraw1")), "FF00/1 in=64 out=64");
}

TEST_F(HidrawPlatformTest, CompositeDeviceAsOneNodeWithTwoCollections) {
    m_tree.AddEntry("hidraw4", kVendorId, kProductId, test::kCompositeDescriptor);

    EXPECT_EQ(m_platform.EnumerateInterfaces(),
              (std::vector<std::string>{Dev("hidraw4&col01"), Dev("hidraw4&col02")}));
    EXPECT_EQ(QueryCaps(Dev("hidraw4&col01")), "0001/6 in=9 out=2");
    EXPECT_EQ(QueryCaps(Dev("hidraw4&col02")), "FF00/1 in=64 out=64");
    // The bare node path and a collection past the last one name no interface of this node.
    for (const char* name : {"hidraw4", "hidraw4&col03"}) {
        const OpenResult opened = m_platform.Open(Dev(name), HidAccess::Query);
        EXPECT_EQ(opened.failure, OpenFailure::NotFound) << name;
        EXPECT_EQ(opened.handle, nullptr) << name;
    }
}

TEST_F(HidrawPlatformTest, UnusableEntryIsListedOnceAndRefusedWithReason) {
    const std::vector<uint8_t> truncated(test::kControllerDescriptor.begin(),
                                         test::kControllerDescriptor.end() - 1);
    const std::vector<uint8_t> empty;
    const std::string goodUevent = test::HidIdUevent(kVendorId, kProductId);
    struct Case {
        const char* name;
        const char* uevent;
        const std::vector<uint8_t>* descriptor;
        const char* reason;
    };
    const Case cases[] = {
        {"hidraw0", goodUevent.c_str(), &truncated, "ends inside"},
        {"hidraw1", goodUevent.c_str(), &empty, "empty"},
        {"hidraw2", goodUevent.c_str(), nullptr, "report_descriptor"},
        {"hidraw3", "DRIVER=hid-generic\nHID_NAME=No Identity\n", &test::kControllerDescriptor,
         "HID_ID"},
        {"hidraw4", "HID_ID=0003:5A5G:0042\n", &test::kControllerDescriptor, "HID_ID"},
        {"hidraw5", "HID_ID=0003:5A5A\n", &test::kControllerDescriptor, "HID_ID"},
    };
    for (const Case& c : cases) m_tree.AddRawEntry(c.name, c.uevent, c.descriptor);
    m_tree.AddEntry("hidraw6", kVendorId, kProductId, test::kCompositeDescriptor);

    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(Dev(c.name));
    expected.push_back(Dev("hidraw6&col01"));
    expected.push_back(Dev("hidraw6&col02"));
    EXPECT_EQ(m_platform.EnumerateInterfaces(), expected);

    for (const Case& c : cases) {
        for (const HidAccess access : {HidAccess::Query, HidAccess::ReadWrite}) {
            const OpenResult opened = m_platform.Open(Dev(c.name), access);
            EXPECT_EQ(opened.handle, nullptr) << c.name;
            EXPECT_EQ(opened.failure, OpenFailure::Other) << c.name;
            EXPECT_NE(opened.detail.find(c.name), std::string::npos) << opened.detail;
            EXPECT_NE(opened.detail.find(c.reason), std::string::npos) << opened.detail;
        }
    }
}

TEST_F(HidrawPlatformTest, QueryOpenAnswersFromSysfsWithoutANode) {
    // Vendor and product ids are the low 16 bits of their 32-bit fields.
    m_tree.AddRawEntry("hidraw7", "DRIVER=hid-generic\nHID_ID=0003:00015A5A:FFFF0042\n",
                       &test::kControllerDescriptor);

    OpenResult opened = m_platform.Open(Dev("hidraw7"), HidAccess::Query);
    ASSERT_NE(opened.handle, nullptr) << opened.detail;
    EXPECT_EQ(opened.failure, OpenFailure::None);
    HidAttributes attributes;
    ASSERT_TRUE(opened.handle->GetAttributes(attributes));
    EXPECT_EQ(attributes.vendorId, kVendorId);
    EXPECT_EQ(attributes.productId, kProductId);
    EXPECT_EQ(QueryCaps(Dev("hidraw7")), "FF00/1 in=64 out=64");

    // A query handle has no node to transfer through.
    uint8_t report[64] = {5};
    size_t received = 99;
    EXPECT_EQ(opened.handle->Write(report, sizeof report, 10), TransferResult::Failed);
    EXPECT_EQ(opened.handle->Read(report, sizeof report, 10, received), TransferResult::Failed);
    EXPECT_EQ(received, 0u);
    EXPECT_FALSE(opened.handle->SetOutputReport(report, sizeof report));
}

TEST_F(HidrawPlatformTest, OpensOfAbsentThingsAreNotFound) {
    m_tree.AddEntry("hidraw0", kVendorId, kProductId, test::kControllerDescriptor);
    struct Case {
        std::string path;
        HidAccess access;
    };
    const Case cases[] = {
        {Dev("hidraw0"), HidAccess::Read},         // sysfs entry but no node
        {Dev("hidraw9"), HidAccess::Query},        // unplugged since it was listed
        {Dev("hidraw0&col01"), HidAccess::Query},  // the node carries one collection only
        {Dev("hidraw0&col1"), HidAccess::Query},
        {Dev("hidraw0&col00"), HidAccess::Query},
        {Dev("hidraw00"), HidAccess::Query},
        {Dev("hidraw"), HidAccess::Query},
        {m_tree.Root() + "/elsewhere/hidraw0", HidAccess::Query},
    };
    for (const Case& c : cases) {
        const OpenResult opened = m_platform.Open(c.path, c.access);
        EXPECT_EQ(opened.handle, nullptr) << c.path;
        EXPECT_EQ(opened.failure, OpenFailure::NotFound) << c.path << ": " << opened.detail;
        EXPECT_NE(opened.detail.find(c.path), std::string::npos) << opened.detail;
    }
}

// Outcomes of the unprivileged child below, as its exit status.
constexpr int kChildSawAccessDenied = 0;
constexpr int kChildSawSomethingElse = 1;
constexpr int kChildCannotDropRoot = 2;
constexpr int kChildCannotReachTree = 3;

// Opens the node for reading and checks the open is refused as AccessDenied, while a query open
// of the same interface still succeeds. Returns the exit status for the child.
int CheckDeniedOpen(HidrawPlatform& platform, const std::string& path,
                    const std::string& ueventPath) {
    if (::access(ueventPath.c_str(), R_OK) != 0) return kChildCannotReachTree;
    if (!platform.Open(path, HidAccess::Query).handle) return kChildSawSomethingElse;
    const OpenResult opened = platform.Open(path, HidAccess::Read);
    const bool denied = opened.handle == nullptr && opened.failure == OpenFailure::AccessDenied &&
                        opened.detail.find(path) != std::string::npos;
    if (!denied) std::fprintf(stderr, "open gave: %s\n", opened.detail.c_str());
    return denied ? kChildSawAccessDenied : kChildSawSomethingElse;
}

TEST_F(HidrawPlatformTest, DataOpenWithoutRightToTheNodeIsAccessDenied) {
    m_tree.AddEntry("hidraw0", kVendorId, kProductId, test::kControllerDescriptor);
    const std::string node = m_tree.AddNodeFile("hidraw0");
    ASSERT_EQ(::chmod(node.c_str(), 0), 0);
    const std::string uevent = m_tree.SysRoot() + "/hidraw0/device/uevent";

    if (::geteuid() != 0) {
        EXPECT_EQ(CheckDeniedOpen(m_platform, node, uevent), kChildSawAccessDenied);
        return;
    }
    // Root passes every permission check, so the open is made by a child process that has
    // given up root for the unprivileged "nobody" identity.
    ASSERT_EQ(::chmod(m_tree.Root().c_str(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(kChildCannotDropRoot);
        ::_exit(CheckDeniedOpen(m_platform, node, uevent));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kChildCannotDropRoot) GTEST_SKIP() << "cannot give up root here";
    if (WEXITSTATUS(status) == kChildCannotReachTree)
        GTEST_SKIP() << "the temporary directory is closed to unprivileged users";
    EXPECT_EQ(WEXITSTATUS(status), kChildSawAccessDenied);
}

// One program drives a controller at a time: the opens of this one (its read and write handles)
// share the node, another program's open is refused, naming it, until it ends.
TEST_F(HidrawPlatformTest, ANodeAnotherProgramDrivesIsInUse) {
    m_tree.AddRawEntry("hidraw3", "DRIVER=hid-generic\nHID_ID=0003:00015A5A:00000042\nHID_UNIQ=2-4\n",
                       &test::kControllerDescriptor);
    const std::string node = m_tree.AddNodeFile("hidraw3");
    {
        OpenResult reading = m_platform.Open(Dev("hidraw3"), HidAccess::Read);
        OpenResult writing = m_platform.Open(Dev("hidraw3"), HidAccess::Write);
        EXPECT_NE(reading.handle, nullptr) << reading.detail;
        EXPECT_NE(writing.handle, nullptr) << writing.detail;
    }
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(done[1]);
        OpenResult held = m_platform.Open(Dev("hidraw3"), HidAccess::ReadWrite);
        const char answer = held.handle ? 'L' : 'R';
        if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
        char ignored;
        while (::read(done[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(done[0]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'L');
    const OpenResult refused = m_platform.Open(Dev("hidraw3"), HidAccess::Read);
    EXPECT_EQ(refused.handle, nullptr);
    EXPECT_EQ(refused.failure, OpenFailure::InUse);
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(refused.detail, "the controller at port 2-4 is in use by " + name + " (process " +
                                  std::to_string(child) + "): wait for it to finish");
    EXPECT_NE(m_platform.Open(Dev("hidraw3"), HidAccess::Query).handle, nullptr)
        << "a query needs no node, and takes no lock";
    ::close(done[1]);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const OpenResult after = m_platform.Open(Dev("hidraw3"), HidAccess::Read);
    EXPECT_NE(after.handle, nullptr) << after.detail;
    ::close(ready[0]);
    ::close(ready[1]);
}

// While a controller is away in download mode its node is gone, and the program that switched it
// holds its port: another program's open of whatever node comes up at that port is refused,
// naming the holder, until the hold ends. The holder's own opens share it.
TEST_F(HidrawPlatformTest, AClaimedPortIsInUseForOtherPrograms) {
    m_tree.AddRawEntry("hidraw5", "DRIVER=hid-generic\nHID_ID=0003:0000DF51:0000DF51\nHID_UNIQ=2-4\n",
                       &test::kControllerDescriptor);
    m_tree.AddNodeFile("hidraw5");
    {
        const PortClaim mine = m_platform.ClaimPort("2-4");
        ASSERT_NE(mine.hold, nullptr);
        EXPECT_NE(m_platform.Open(Dev("hidraw5"), HidAccess::ReadWrite).handle, nullptr);
    }
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(done[1]);
        const PortClaim held = m_platform.ClaimPort("2-4");
        const char answer = held.hold ? 'L' : 'R';
        if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
        char ignored;
        while (::read(done[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(done[0]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'L');
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    const std::string inUse = "the controller at port 2-4 is in use by " + name + " (process " +
                              std::to_string(child) + "): wait for it to finish";
    const OpenResult refused = m_platform.Open(Dev("hidraw5"), HidAccess::Write);
    EXPECT_EQ(refused.handle, nullptr);
    EXPECT_EQ(refused.failure, OpenFailure::InUse);
    EXPECT_EQ(refused.detail, inUse);
    const PortClaim second = m_platform.ClaimPort("2-4");
    EXPECT_EQ(second.hold, nullptr);
    EXPECT_EQ(second.detail, inUse);
    EXPECT_NE(m_platform.ClaimPort("2-5").hold, nullptr) << "another port is free";
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const OpenResult after = m_platform.Open(Dev("hidraw5"), HidAccess::Write);
    EXPECT_NE(after.handle, nullptr) << "a holder killed with SIGKILL frees the port: "
                                     << after.detail;
    ::close(done[1]);
    ::close(ready[0]);
    ::close(ready[1]);
}

// Where a node's device is attached, read through its sysfs link as the kernel lays it out: a
// USB device's HID device sits in an interface directory inside the USB device's directory, a
// uhid device's under the virtual misc device.
TEST_F(HidrawPlatformTest, LocatesTheUsbPortOrTheUniqueId) {
    namespace fs = std::filesystem;
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    const auto node = [&](const std::string& name, const fs::path& hidDevice,
                          const std::string& uevent) {
        write(hidDevice / "uevent", uevent);
        std::ofstream(hidDevice / "report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(test::kControllerDescriptor.data()),
                   static_cast<std::streamsize>(test::kControllerDescriptor.size()));
        fs::create_directories(m_tree.SysRoot() + "/" + name);
        fs::create_symlink(hidDevice, m_tree.SysRoot() + "/" + name + "/device");
    };
    const fs::path usb = fs::path(m_tree.Root()) / "devices/pci0000:00/usb1/1-1/1-1.3";
    write(usb / "idVendor", "1aad\n");
    write(usb / "idProduct", "000f\n");
    write(usb / "serial", "A1B2\n");
    write(usb / "1-1.3:1.0/bInterfaceNumber", "00\n");
    node("hidraw0", usb / "1-1.3:1.0/0003:1AAD:000F.0001", test::HidIdUevent(0x1AAD, 0x000F));
    const fs::path uhid = fs::path(m_tree.Root()) / "devices/virtual/misc/uhid";
    node("hidraw1", uhid / "0003:1AAD:000F.0002",
         test::HidIdUevent(0x1AAD, 0x000F) + "HID_UNIQ=2-4\n");
    // A unique id that cannot name a port (a blank in it) gives way to the device's name.
    node("hidraw2", uhid / "0003:DF51:DF51.0003",
         test::HidIdUevent(0xDF51, 0xDF51) + "HID_UNIQ=two words\n");

    struct Case {
        const char* node;
        const char* port;
        const char* instance;
        std::optional<std::string> serial;  // only a USB device's serial attribute is one
        // Which plugging-in: the HID device's name, which the kernel numbers afresh at every
        // arrival, where the port and the node's number are used again.
        const char* plug;
    };
    const Case cases[] = {
        {"hidraw0", "1-1.3", "USB\\VID_1AAD&PID_000F\\A1B2", "A1B2", "0003:1AAD:000F.0001"},
        {"hidraw1", "2-4", "USB\\VID_1AAD&PID_000F\\2-4", std::nullopt, "0003:1AAD:000F.0002"},
        {"hidraw2", "0003:DF51:DF51.0003", "USB\\VID_DF51&PID_DF51\\0003:DF51:DF51.0003",
         std::nullopt, "0003:DF51:DF51.0003"},
        {"hidraw9", "", "", std::nullopt, ""},  // no such node
    };
    for (const Case& c : cases) {
        const HidLocation location = m_platform.Locate(Dev(c.node));
        EXPECT_EQ(location.port, c.port) << c.node;
        EXPECT_EQ(location.instanceId, c.instance) << c.node;
        EXPECT_EQ(location.serial, c.serial) << c.node;
        EXPECT_EQ(location.plug, c.plug) << c.node;
    }
}

}  // namespace
}  // namespace irtouch
