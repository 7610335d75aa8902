// The Windows backend above the system's calls: which interfaces it offers and how, what a
// transfer's end becomes, where a device is plugged in, the census and the watcher's names. The
// calls are a fake that answers as the HID class driver and SetupAPI do.

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "link/controller_ports.h"
#include "platform/windows/windows_device_lister.h"
#include "platform/windows/windows_hid_platform.h"

namespace irtouch {
namespace {

using End = Win32HidFile::Transfer::End;

// What the fake answers for one device path. Open files refer to the entry in FakeApi's map, so it
// must not be erased while a handle on it lives.
struct FakeDevice {
    HidAttributes attributes;
    HidCaps caps;
    Win32HidApi::Carrier carrier;
    uint32_t openError = 0;  // non-zero: CreateFile fails with it
};

// One log serves every file a FakeApi opens, so transfers made through different handles end up in
// the same lists, in call order.
struct FakeLog {
    std::vector<std::vector<uint8_t>> written;  // each overlapped write's whole buffer
    std::deque<Win32HidFile::Transfer> ends;    // how the next transfers end (default: whole)
    std::vector<uint8_t> report;                // what a completed read gives
    std::vector<int> timeouts;
    std::vector<std::pair<bool, bool>> opens;   // read, write asked for
};

// Holds references into the FakeApi that opened it, which must outlive it. It is not told which
// access was asked for, so any refusal of a read or write for want of access has to come from the
// code above it.
class FakeFile final : public Win32HidFile {
public:
    FakeFile(const FakeDevice& device, FakeLog& log) : m_device(device), m_log(log) {}
    bool Attributes(HidAttributes& out) override {
        out = m_device.attributes;
        return true;
    }
    bool Caps(HidCaps& out) override {
        out = m_device.caps;
        return true;
    }
    // Takes its outcome from the front of the log's queue, or completes with the full length when
    // the queue is empty. A write is logged even when its outcome is a failure; a read fills the
    // buffer only when it completes.
    Transfer Overlapped(bool write, uint8_t* buffer, uint32_t length, int timeoutMs) override {
        m_log.timeouts.push_back(timeoutMs);
        Transfer t{End::Completed, length, 0};
        if (!m_log.ends.empty()) {
            t = m_log.ends.front();
            m_log.ends.pop_front();
        }
        if (write) m_log.written.emplace_back(buffer, buffer + length);
        // Copies the smaller of the two sizes, so bytes beyond the prepared report are left as
        // they were.
        if (!write && t.end == End::Completed)
            std::copy_n(m_log.report.begin(), std::min<std::size_t>(length, m_log.report.size()),
                        buffer);
        return t;
    }
    // Logged in the same list as overlapped writes, so a test that counts writes sees both kinds.
    bool SetOutputReport(uint8_t* buffer, uint32_t length, uint32_t&) override {
        m_log.written.emplace_back(buffer, buffer + length);
        return true;
    }

private:
    const FakeDevice& m_device;
    FakeLog& m_log;
};

class FakeApi final : public Win32HidApi {
public:
    std::map<std::string, FakeDevice> devices;  // by device path, in path order
    // Two levels of absence: no list at all means the census failed, while an empty element is a
    // device that is present but whose id could not be read.
    std::optional<std::vector<std::optional<std::string>>> instanceIds;
    FakeLog log;

    std::vector<std::string> HidInterfacePaths() override {
        std::vector<std::string> paths;
        for (const auto& [path, device] : devices) paths.push_back(path);
        return paths;
    }
    std::unique_ptr<Win32HidFile> Open(const std::string& path, bool read, bool write,
                                       uint32_t& error) override {
        // Logged before the lookup, so opens that fail are seen by the access check too.
        log.opens.emplace_back(read, write);
        const auto found = devices.find(path);
        if (found == devices.end()) {
            error = win32_error::kFileNotFound;
            return nullptr;
        }
        if (found->second.openError != 0) {
            error = found->second.openError;
            return nullptr;
        }
        return std::make_unique<FakeFile>(found->second, log);
    }
    std::optional<std::vector<std::optional<std::string>>> DeviceInstanceIds() override {
        return instanceIds;
    }
    // An unknown path gives an empty carrier, not an error.
    Carrier CarrierOf(const std::string& path) override {
        const auto found = devices.find(path);
        return found == devices.end() ? Carrier{} : found->second.carrier;
    }
};

constexpr HidCaps kControllerCaps{kUsageVendor, kUsagePageVendor, 64, 64};
const char* const kController =
    "\\\\?\\hid#vid_1aad&pid_000f#7&1d2c3b4a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Three interfaces, of which one can be offered as a controller. The result is shared so that a
// test can go on changing devices after a platform has been built on it. The first controller's
// instance id ends in a part with '&', so a test that wants a serial number must replace it.
std::shared_ptr<FakeApi> Bus() {
    auto api = std::make_shared<FakeApi>();
    api->devices[kController] = {{0x1AAD, 0x000F, 0x0100}, kControllerCaps,
                                 {"USB\\VID_1AAD&PID_000F\\5&2a3b4c&0&3",
                                  "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)", true}};
    // A mouse of the same maker, a collection the programs do not take.
    api->devices["\\\\?\\hid#vid_1aad&pid_0001#7&aa&0&0000#{guid}"] = {
        {0x1AAD, 0x0001, 1}, {2, 1, 5, 0},
        {"USB\\VID_1AAD&PID_0001\\SN77", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)", true}};
    // A controller that another program holds exclusively.
    api->devices["\\\\?\\hid#vid_1aad&pid_000f#7&bb&0&0000#{guid}"] = {
        {0x1AAD, 0x000F, 0x0100}, kControllerCaps, {}, win32_error::kSharingViolation};
    return api;
}

TEST(WindowsBackend, OffersTheControllersCollectionsWithTheirPortAndSerial) {
    const auto api = Bus();
    api->devices[kController].carrier.instanceId = "USB\\VID_1AAD&PID_000F\\A1B2";
    WindowsHidPlatform platform(api);
    const std::vector<AttachedController> controllers =
        ListControllerPorts(platform, ChannelKind::Viewer);
    // The mouse is another product with other usages, and the second controller cannot be opened,
    // which leaves one of the three.
    ASSERT_EQ(controllers.size(), 1u);
    // PCI(1400) gives the part before the dash, and USB(1) and USB(3) give 1.3 after it;
    // USBROOT(0) adds nothing.
    EXPECT_EQ(controllers[0].port, "1400-1.3");
    EXPECT_EQ(controllers[0].instanceId, "USB\\VID_1AAD&PID_000F\\A1B2");
    EXPECT_EQ(controllers[0].serial, "A1B2");
    EXPECT_EQ(controllers[0].attributes.productId, 0x000F);
    // Only query opens: neither read nor write access is asked to learn what an interface is.
    for (const auto& [read, write] : api->log.opens) EXPECT_FALSE(read || write);

    // A part Windows made up (with '&') is no serial number.
    api->devices[kController].carrier.instanceId = "USB\\VID_1AAD&PID_000F\\5&2a3b4c&0&3";
    // The same platform gave A1B2 a moment ago, so the carrier has to be asked anew at each call.
    EXPECT_FALSE(platform.Locate(kController).serial.has_value());
}

TEST(WindowsBackend, AnOpenThatFailsSaysWhy) {
    const auto api = Bus();
    WindowsHidPlatform platform(api);
    // The first path is in the map with a sharing violation; the second is in no map entry, so the
    // fake answers file not found.
    const struct {
        const char* path;
        OpenFailure failure;
        const char* detail;
    } cases[] = {
        {"\\\\?\\hid#vid_1aad&pid_000f#7&bb&0&0000#{guid}", OpenFailure::InUse,
         "is in use by another program: wait for it to finish"},
        {"\\\\?\\hid#gone", OpenFailure::NotFound, "no such device"},
    };
    for (const auto& c : cases) {
        const OpenResult opened = platform.Open(c.path, HidAccess::ReadWrite);
        EXPECT_EQ(opened.handle, nullptr);
        EXPECT_EQ(opened.failure, c.failure) << c.path;
        EXPECT_NE(opened.detail.find(c.detail), std::string::npos) << opened.detail;
    }
}

TEST(WindowsBackend, TransfersAreWholeReportsAndTheirEndsAreTold) {
    const auto api = Bus();
    WindowsHidPlatform platform(api);
    OpenResult opened = platform.Open(kController, HidAccess::ReadWrite);
    ASSERT_NE(opened.handle, nullptr) << opened.detail;
    // Refers into opened, which therefore has to stay in scope for the rest of the test.
    HidHandle& handle = *opened.handle;

    // A short report is padded with zeros to the collection's output report.
    const uint8_t command[] = {0x00, 0x52, 0x01};
    EXPECT_EQ(handle.Write(command, sizeof command, 300), TransferResult::Ok);
    ASSERT_EQ(api->log.written.size(), 1u);
    EXPECT_EQ(api->log.written[0].size(), 64u);
    // The caller's bytes keep their places: 0x52 was at index 1 and is still there, so nothing is
    // put in front of them.
    EXPECT_EQ(api->log.written[0][1], 0x52);
    EXPECT_EQ(api->log.written[0][63], 0x00);
    EXPECT_EQ(api->log.timeouts.back(), 300);
    // One byte more than the 64 of an output report: refused, not cut to fit.
    const std::vector<uint8_t> tooLong(65, 1);
    EXPECT_EQ(handle.Write(tooLong.data(), tooLong.size(), 300), TransferResult::Failed);

    // Each end is queued just before a write of 64 padded bytes, so a completed count of 10 is
    // short. An error that means the device or its handle is gone becomes Lost; another error,
    // such as an invalid parameter, is Failed.
    const struct {
        Win32HidFile::Transfer end;
        TransferResult result;
    } cases[] = {
        {{End::Completed, 64, 0}, TransferResult::Ok},
        {{End::Completed, 10, 0}, TransferResult::Failed},  // a write cut short
        {{End::TimedOut, 0, 0}, TransferResult::TimedOut},
        {{End::Failed, 0, win32_error::kDeviceNotConnected}, TransferResult::Lost},
        {{End::Failed, 0, win32_error::kInvalidHandle}, TransferResult::Lost},
        {{End::Failed, 0, win32_error::kInvalidParameter}, TransferResult::Failed},
    };
    for (const auto& c : cases) {
        api->log.ends.push_back(c.end);
        EXPECT_EQ(handle.Write(command, sizeof command, 100), c.result) << c.end.error;
    }

    // A read takes one whole input report and gives as much as the caller has room for.
    api->log.report.assign(64, 0);
    api->log.report[0] = 0;
    api->log.report[1] = 0xD2;
    uint8_t buffer[64] = {};
    std::size_t received = 0;
    EXPECT_EQ(handle.Read(buffer, sizeof buffer, 50, received), TransferResult::Ok);
    EXPECT_EQ(received, 64u);
    EXPECT_EQ(buffer[1], 0xD2);
    // Room for 8 of the 64 bytes is no failure: the caller gets the first 8 and a count of 8.
    EXPECT_EQ(handle.Read(buffer, 8, 50, received), TransferResult::Ok);
    EXPECT_EQ(received, 8u);
    api->log.ends.push_back({End::TimedOut, 0, 0});
    EXPECT_EQ(handle.Read(buffer, sizeof buffer, 0, received), TransferResult::TimedOut);
    // The count was 8 after the read before, so a read that times out must set it back to zero.
    EXPECT_EQ(received, 0u);
    api->log.ends.push_back({End::Failed, 0, win32_error::kDeviceNotConnected});
    EXPECT_EQ(handle.Read(buffer, sizeof buffer, 50, received), TransferResult::Lost);

    // A handle opened to write only does not read, nor one opened for a query transfer at all.
    OpenResult writer = platform.Open(kController, HidAccess::Write);
    ASSERT_NE(writer.handle, nullptr);
    // No end is queued, so the fake would have completed this read; Failed shows that the handle
    // itself refused it.
    EXPECT_EQ(writer.handle->Read(buffer, sizeof buffer, 50, received), TransferResult::Failed);
    OpenResult query = platform.Open(kController, HidAccess::Query);
    ASSERT_NE(query.handle, nullptr);
    EXPECT_EQ(query.handle->Write(command, sizeof command, 50), TransferResult::Failed);
}

TEST(WindowsBackend, PortsFromLocationPaths) {
    // PCI parts are joined by a dot, so 1C00 and 0000 with USB(2) give 1C00.0000-2. A path without
    // PCI parts takes the root's number instead: USBROOT(1) and USB(4) give root1-4. A path with
    // no USB part has no port.
    const struct {
        const char* path;
        std::optional<std::string> port;
    } cases[] = {
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)", "1400-1.3"},
        {"PCIROOT(0)#PCI(1C00)#PCI(0000)#USBROOT(0)#USB(2)", "1C00.0000-2"},
        {"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS03)", std::nullopt},
        {"USBROOT(1)#USB(4)", "root1-4"},
        {"PCIROOT(0)#PCI(14@0)#USBROOT(0)#USB(1)", std::nullopt},  // not a port's characters
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortFromLocationPath(c.path), c.port) << c.path;
        // A name made here must also pass the general check of port names, or it could not be used
        // as one.
        if (c.port) {
            EXPECT_TRUE(IsValidPortName(*c.port)) << *c.port;
        }
    }
}

TEST(WindowsBackend, TheCensusListsEveryDeviceAndTheWatcherNamesInterfacesAsEverywhere) {
    auto api = std::make_shared<FakeApi>();
    WindowsDeviceLister lister(api);
    // The entry left from before shows that a failed census empties the caller's list instead of
    // leaving old devices in it.
    std::vector<DeviceEntry> entries{{"left over", true}};
    EXPECT_FALSE(lister.ListDevices(entries));
    EXPECT_TRUE(entries.empty());
    api->instanceIds = std::vector<std::optional<std::string>>{
        "ACPI\\PNP0303\\4&1d401fb5&0", std::nullopt, "USB\\VID_1AAD&PID_000F\\5&2a3b4c&0&3"};
    ASSERT_TRUE(lister.ListDevices(entries));
    // The device without a readable id still takes its place, so the count is 3 and the last one
    // stays at index 2.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[1].idReadable);
    EXPECT_EQ(entries[2].instanceId, "USB\\VID_1AAD&PID_000F\\5&2a3b4c&0&3");

    // The closing class GUID is dropped and the ids take one spelling: hid#vid_1aad becomes
    // HID#Vid_1aad.
    EXPECT_EQ(WatchedInterfaceName(kController),
              "\\\\?\\HID#Vid_1aad&Pid_000f#7&1d2c3b4a&0&0000");
    // The interface part MI_00 is left out and the hex digits become lower case, so DF51 turns
    // into df51, while the instance part stays as it was.
    EXPECT_EQ(WatchedInterfaceName("\\\\?\\HID#VID_DF51&PID_DF51&MI_00#8&3&0&0000#{x}"),
              "\\\\?\\HID#Vid_df51&Pid_df51#8&3&0&0000");
    // Without a vendor and product id in the path there is nothing to build the name from.
    EXPECT_EQ(WatchedInterfaceName("\\\\?\\HID#ConvertedDevice&Col01#5&1&0&0000#{x}"),
              std::nullopt);
}

}  // namespace
}  // namespace irtouch
