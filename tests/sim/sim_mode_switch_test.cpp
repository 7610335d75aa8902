// A controller switching modes on the bus: it leaves once its reply has been taken (or after the
// grace), comes back under the other mode's identity after replug_ms, and old handles stay lost.
// The tests wait for the bus's own arrival and removal events; a generous limit only ends a test
// that would otherwise hang. Time is simulated, so the grace and the replug cost no wall time.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_clock.h"
#include "sim/sim_device_lister.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/temp_folder.h"

namespace irtouch::sim {
namespace {

using namespace irtouch::sim::testing;

constexpr auto kHangLimit = std::chrono::seconds(30);
constexpr DownloadLayout kSmallLayout{0x0288, 200, 0x08004000, 0x1000};

struct Seen {
    BusEvent event;
    uint16_t vendorId;
    uint16_t productId;

    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
    *out << (seen.event == BusEvent::Arrival ? "arrival " : "removal ") << std::hex
         << seen.vendorId << ":" << seen.productId;
}

const Seen kNormalLeft{BusEvent::Removal, 0x1AAD, 0x000F};
const Seen kNormalBack{BusEvent::Arrival, 0x1AAD, 0x000F};
const Seen kDownloadLeft{BusEvent::Removal, 0xDF51, 0xDF51};
const Seen kDownloadBack{BusEvent::Arrival, 0xDF51, 0xDF51};

ControllerOptions Fast(uint32_t latencyUs = 0) {
    ControllerOptions options;
    options.latencyUs = latencyUs;
    options.replugMs = 0;
    options.layout = kSmallLayout;
    return options;
}

// A bus with one controller, at sim:0, whose events after its arrival are recorded with their
// identities for the test to wait on.
class Rig {
public:
    explicit Rig(const ControllerOptions& options) {
        bus.AddController(options);
        bus.SetListener([this](BusEvent event, const std::string& path, const UsbIdentity& id) {
            EXPECT_EQ(path, "sim:0");
            std::lock_guard lock(m_mutex);
            m_events.push_back({event, id.vendorId, id.productId});
            clock.NotifyAll(m_changed);
        });
    }

    // The events so far, once there are at least `count` of them.
    std::vector<Seen> WaitForEvents(std::size_t count) {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(clock.WaitUntil(lock, m_changed, clock.Now() + kHangLimit,
                                    [&] { return m_events.size() >= count; }))
            << "only " << m_events.size() << " of " << count << " events";
        return m_events;
    }

    std::unique_ptr<HidHandle> Open(HidAccess access = HidAccess::ReadWrite) {
        OpenResult result = bus.Open("sim:0", access);
        EXPECT_NE(result.handle, nullptr) << result.detail;
        return std::move(result.handle);
    }

    UsbIdentity Identity() {
        HidAttributes attributes;
        const auto query = Open(HidAccess::Query);
        EXPECT_TRUE(query && query->GetAttributes(attributes));
        return {attributes.vendorId, attributes.productId};
    }

    std::vector<std::string> Census() {
        SimDeviceLister lister(bus);
        std::vector<DeviceEntry> entries;
        lister.ListDevices(entries);
        std::vector<std::string> ids;
        for (const DeviceEntry& entry : entries) ids.push_back(entry.instanceId);
        return ids;
    }

    // First, so that it outlasts the bus.
    SimClock clock;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_events;

public:
    // Last, so that it goes first: its timer thread may still be telling the listener.
    SimBus bus{clock};
};

// A host's command and its reply, read with the updater's time-out unless told.
Report Exchange(HidHandle& handle, const Report& command, int timeoutMs = 800) {
    EXPECT_EQ(handle.Write(command.data(), command.size(), 800), TransferResult::Ok);
    Report reply{};
    size_t received = 0;
    EXPECT_EQ(handle.Read(reply.data(), reply.size(), timeoutMs, received), TransferResult::Ok);
    return reply;
}

TEST(SimModeSwitch, ConnectThenDownloadThenBackToTheApplication) {
    for (const uint32_t latencyUs : {0u, 1000u}) {
        SCOPED_TRACE(latencyUs);
        const irtouch::test::TempFolder folder;
        const std::string dump = folder.File("dump.bin");
        ControllerOptions options = Fast(latencyUs);
        options.dumpPath = dump;
        Rig rig(options);

        // Connect: the confirmation is read, and by the time the read returns the controller
        // has left, so the old handle is lost for good. (With replug_ms=0 it may already be
        // back, under a new generation.)
        const auto normal = rig.Open();
        EXPECT_EQ(Exchange(*normal, DfuCommand(0x10)), ReplyWith(0x90));
        EXPECT_EQ(normal->Write(DfuHandshake().data(), 64, 800), TransferResult::Lost);
        EXPECT_EQ(rig.WaitForEvents(2), (std::vector<Seen>{kNormalLeft, kDownloadBack}));
        EXPECT_EQ(rig.Identity(), (UsbIdentity{0xDF51, 0xDF51}));
        EXPECT_EQ(rig.Census(), std::vector<std::string>{"USB\\VID_DF51&PID_DF51\\1-1"});
        EXPECT_EQ(normal->Write(DfuHandshake().data(), 64, 800), TransferResult::Lost);

        // Download: 0x10 again is only confirmed; then the transfer; the stop sends it back.
        const auto download = rig.Open();
        const Transfer transfer(TestImage(450), 200, kSmallLayout.appStart,
                                kSmallLayout.appStart + kSmallLayout.appLength);
        EXPECT_EQ(Exchange(*download, DfuCommand(0x10)), ReplyWith(0x90));
        EXPECT_TRUE(rig.bus.IsAttached(0));
        EXPECT_EQ(Exchange(*download, DfuHandshake())[3], 0x80);
        EXPECT_EQ(Exchange(*download, transfer.Start()), ReplyWith(0x81));
        for (const Report& packet : transfer.Packets())
            ASSERT_EQ(Exchange(*download, packet), ReplyWith(0x82));
        EXPECT_EQ(Exchange(*download, DfuCommand(0x03)), ReplyWith(0x83));
        EXPECT_EQ(rig.WaitForEvents(4), (std::vector<Seen>{kNormalLeft, kDownloadBack,
                                                            kDownloadLeft, kNormalBack}));
        EXPECT_EQ(rig.Census(), std::vector<std::string>{"USB\\VID_1AAD&PID_000F\\1-1"});

        std::vector<uint8_t> expected(kSmallLayout.appLength, 0xFF);
        std::copy(transfer.image.begin(), transfer.image.end(), expected.begin());
        std::ifstream file(dump, std::ios::binary);
        const std::vector<uint8_t> dumped{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
        EXPECT_EQ(dumped, expected);
        std::remove(dump.c_str());

        // Back in normal mode, the viewer's handshake has its usual reply.
        const auto again = rig.Open();
        EXPECT_EQ(Exchange(*again, Handshake()),
                  ReplyWith(0x80, std::vector<uint8_t>{'I', 'R', 'T', 'O', 'K', 0x00, 0x01}));
    }
}

TEST(SimModeSwitch, AReplyNobodyTakesHoldsTheControllerOnlyForTheGrace) {
    Rig rig(Fast());
    // One handle that never reads and one that cannot: the controller goes all the same.
    const auto reader = rig.Open(HidAccess::ReadWrite);
    const auto writer = rig.Open(HidAccess::Write);
    ASSERT_EQ(writer->Write(DfuCommand(0x10).data(), 64, 800), TransferResult::Ok);
    EXPECT_EQ(rig.WaitForEvents(2), (std::vector<Seen>{kNormalLeft, kDownloadBack}));
    Report reply{};
    size_t received = 0;
    EXPECT_EQ(reader->Read(reply.data(), reply.size(), 0, received), TransferResult::Lost);
    EXPECT_EQ(rig.Identity(), (UsbIdentity{0xDF51, 0xDF51}));
}

TEST(SimModeSwitch, TheVendorMessageSwitchesInBothShapes) {
    for (const bool control : {false, true}) {
        SCOPED_TRACE(control ? "set-output-report" : "plain write");
        Rig rig(Fast());
        const auto handle = rig.Open();
        if (control) {
            const auto bytes = ForceDownloadControl();
            ASSERT_TRUE(handle->SetOutputReport(bytes.data(), bytes.size()));
        } else {
            ASSERT_EQ(handle->Write(ForceDownloadWrite().data(), 64, 100), TransferResult::Ok);
        }
        EXPECT_EQ(rig.WaitForEvents(2), (std::vector<Seen>{kNormalLeft, kDownloadBack}));
        EXPECT_EQ(rig.bus.Counters(0).replies, 0u);
    }
}

// The grace runs from when the reply is due, so a late confirmation still reaches a host that
// waits long enough for it.
TEST(SimModeSwitch, ALateConfirmationIsStillDeliveredBeforeTheControllerLeaves) {
    ControllerOptions options = Fast();
    options.faults = {{FaultKind::Late, 1}};
    Rig rig(options);
    const auto handle = rig.Open();
    EXPECT_EQ(Exchange(*handle, DfuCommand(0x10), kLateReplyMs + 5000), ReplyWith(0x90));
    EXPECT_EQ(rig.WaitForEvents(2), (std::vector<Seen>{kNormalLeft, kDownloadBack}));
}

TEST(SimModeSwitch, AttachingAControllerThatIsAwayBringsItBackRestarted) {
    ControllerOptions options = Fast();
    options.replugMs = kMaxReplugMs;  // it would be away for ten minutes
    options.mode = ControllerMode::Download;
    Rig rig(options);
    EXPECT_EQ(rig.Identity(), (UsbIdentity{0xDF51, 0xDF51}));
    const auto handle = rig.Open();
    EXPECT_EQ(Exchange(*handle, DfuCommand(0x03)), ReplyWith(0x83));
    EXPECT_EQ(rig.WaitForEvents(1), std::vector<Seen>{kDownloadLeft});
    EXPECT_TRUE(rig.bus.Attach(0));
    EXPECT_EQ(rig.WaitForEvents(2), (std::vector<Seen>{kDownloadLeft, kNormalBack}));
    EXPECT_EQ(rig.Identity(), (UsbIdentity{0x1AAD, 0x000F}));
    // The return that was due in ten minutes is void; the bus's destructor does not wait for it.
}

}  // namespace
}  // namespace irtouch::sim
