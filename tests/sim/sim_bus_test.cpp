/*
 * Drives the simulated bus through the calls a host makes on a HID platform and checks what comes
 * back. Each test makes its own bus, usually adds controllers built by Fast(), opens them by a
 * path such as "sim:0", then writes a report and reads the reply through handles. The number in
 * the path is the index AddController returned. Replies are told apart by the packet index they
 * echo, and arrivals and removals are collected by a listener whose list is emptied at each check.
 * Tests of late replies and of schedules give the bus a SimClock, so that simulated seconds cost
 * no wall time and times can be compared exactly.
 */
#include "sim/sim_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/transcript.h"
#include "sim/sim_clock.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/temp_folder.h"

namespace irtouch::sim {
namespace {

using namespace irtouch::sim::testing;
using Clock = std::chrono::steady_clock;

// With a latency of zero a reply is due as soon as its request is written, so tests may read it
// with a timeout of 0. Tests about the endpoint period or waiting transfers set latencyUs again.
ControllerOptions Fast(uint16_t variant = kPlain) {
    ControllerOptions options = Options(variant, {SignalKind::Ramp, 0}, 100, 20);
    options.latencyUs = 0;
    return options;
}

// Reports a failed open with its path and detail but still returns the null handle: gtest's fatal
// ASSERT macros only work in functions that return void.
std::unique_ptr<HidHandle> OpenOk(HidPlatform& bus, const std::string& path, HidAccess access) {
    OpenResult result = bus.Open(path, access);
    EXPECT_NE(result.handle, nullptr) << path << ": " << result.detail;
    return std::move(result.handle);
}

// Hands over the whole Report whatever the controller's report length, so cutting it down for a
// short collection is left to the bus.
TransferResult Write(HidHandle& handle, const Report& report, int timeoutMs = 1000) {
    return handle.Write(report.data(), report.size(), timeoutMs);
}

// The report starts zeroed, so bytes beyond received read as 0 and not as leftovers of an earlier
// reply.
struct ReadOutcome {
    TransferResult result;
    Report report{};
    size_t received = 0;
};

// Gathers the result, the bytes and their count in one value, so a test can compare just the part
// it is about in a single expression.
ReadOutcome Read(HidHandle& handle, int timeoutMs = 1000) {
    ReadOutcome outcome;
    outcome.result = handle.Read(outcome.report.data(), outcome.report.size(), timeoutMs,
                                 outcome.received);
    return outcome;
}

// Reads the echoed index of a Plain stream-packet reply, to tell replies apart.
int EchoedIndex(const ReadOutcome& outcome) {
    // An echoed index is one byte, 0 to 255, so -1 can't equal an expected index and a failed read
    // fails the comparison too.
    if (outcome.result != TransferResult::Ok) return -1;
    // Byte 4 follows the three leading bytes 05 4A 57 and the reply code in byte 3.
    return outcome.report[4];
}

// The bus calls its listener on the thread that causes the change, which may be a writer's, so the
// list is guarded by a mutex.
struct RecordedEvents {
    std::mutex mutex;
    std::vector<std::pair<BusEvent, std::string>> events;

    // The returned function keeps a pointer to this recorder, which must therefore stay where it
    // is while events can still arrive. The identity is dropped; the tests compare only kind and
    // path.
    BusListener Listener() {
        return [this](BusEvent event, const std::string& path, const UsbIdentity&) {
            std::lock_guard lock(mutex);
            events.emplace_back(event, path);
        };
    }
    // Returns the events since the previous call and leaves the list empty, so each check names
    // only what happened in its own step.
    std::vector<std::pair<BusEvent, std::string>> Take() {
        std::lock_guard lock(mutex);
        // Swapping under the lock puts an event from another thread either in this result or in
        // the next one, never in neither.
        return std::exchange(events, {});
    }
};

using Events = std::vector<std::pair<BusEvent, std::string>>;

TEST(SimBusEnumeration, ListsAttachedControllersInTheOrderAddedAndNotifiesChanges) {
    SimBus bus;
    RecordedEvents recorded;
    bus.SetListener(recorded.Listener());
    EXPECT_EQ(bus.AddController(Fast()), 0u);
    // Added unplugged: it takes index 1 all the same, but it is not listed and no arrival is told.
    // That is why the next controller is "sim:2".
    EXPECT_EQ(bus.AddController(Fast(), false), 1u);
    EXPECT_EQ(bus.AddController(Fast()), 2u);
    EXPECT_EQ(bus.EnumerateInterfaces(), (std::vector<std::string>{"sim:0", "sim:2"}));
    EXPECT_EQ(recorded.Take(),
              (Events{{BusEvent::Arrival, "sim:0"}, {BusEvent::Arrival, "sim:2"}}));

    EXPECT_TRUE(bus.Detach(0));
    // Detach and Attach return whether they changed anything. A repeated call, or an index that
    // was never added such as 7 below, gives false and tells no event.
    EXPECT_FALSE(bus.Detach(0));
    EXPECT_TRUE(bus.Attach(1));
    EXPECT_FALSE(bus.Attach(1));
    EXPECT_FALSE(bus.Attach(7));
    EXPECT_TRUE(bus.Attach(0));
    // The listing follows the index and not the time of plugging in: controller 0 was attached
    // last, yet comes first. The events below keep the order in which things happened.
    EXPECT_EQ(bus.EnumerateInterfaces(),
              (std::vector<std::string>{"sim:0", "sim:1", "sim:2"}));
    EXPECT_EQ(recorded.Take(), (Events{{BusEvent::Removal, "sim:0"},
                                       {BusEvent::Arrival, "sim:1"},
                                       {BusEvent::Arrival, "sim:0"}}));

    // A null listener turns the telling off, so the removal of controller 2 is not recorded.
    bus.SetListener(nullptr);
    bus.Detach(2);
    EXPECT_TRUE(recorded.Take().empty());
}

TEST(SimBusEnumeration, AListenerMayCallTheBus) {
    SimBus bus;
    bus.AddController(Fast());
    std::vector<std::vector<std::string>> seen;
    // The callback goes back into the bus, so the bus must not hold a non-recursive lock while it
    // calls a listener, or this test would hang.
    bus.SetListener(
        [&](BusEvent, const std::string&, const UsbIdentity&) {
            seen.push_back(bus.EnumerateInterfaces());
        });
    bus.Detach(0);
    bus.Attach(0);
    // The change is already made when the listener hears of it: the listing is empty during the
    // removal and holds "sim:0" during the arrival.
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{}, {"sim:0"}}));
}

// A controller pulled out while the listing locates it, and the next one plugged into its
// port at once (an operator at a line): the listing holds no record that joins the first one's
// identity to the second one's place, nor the first one's name and serial at a port it left.
TEST(SimBusEnumeration, AControllerPulledOutWhileLocatedLeavesNoRecord) {
    SimBus bus;
    ControllerOptions first = Fast();
    first.port = "1-3";
    first.serial = "U10";
    // Copied after the port was set, so both controllers share port 1-3 and only the serial tells
    // them apart.
    ControllerOptions second = first;
    second.serial = "U14";
    bus.AddController(first);
    bus.AddController(second, false);

    // The bus, with the operator's hands between the query of an interface and its locating.
    class Moving final : public HidPlatform {
    public:
        // EnumerateRecords comes from the base class and reaches the bus through these overrides,
        // which lets the test step in between two of its calls.
        explicit Moving(SimBus& bus) : m_bus(bus) {}
        std::vector<std::string> EnumerateInterfaces() override { return m_bus.EnumerateInterfaces(); }
        OpenResult Open(const std::string& path, HidAccess access) override {
            return m_bus.Open(path, access);
        }
        HidLocation Locate(const std::string& path) override {
            // The swap happens once, on the first Locate. The second listing then runs on a bus
            // that stands still.
            if (!m_moved) {
                m_moved = true;
                // Controller 0 leaves before the lookup is passed on, so the bus is asked for the
                // place of a path it listed a moment ago but no longer has.
                m_bus.Detach(0);
                m_bus.Attach(1);
            }
            return m_bus.Locate(path);
        }

    private:
        SimBus& m_bus;
        bool m_moved = false;
    } moving(bus);

    // Empty for two reasons: "sim:0" was gone when it was located, and "sim:1" arrived after the
    // list of paths had been taken.
    EXPECT_TRUE(moving.EnumerateRecords().empty());
    EXPECT_TRUE(bus.Locate("sim:0").port.empty()) << "a controller that left has no place";
    const std::vector<HidInterfaceRecord> now = moving.EnumerateRecords();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].path, "sim:1");
    EXPECT_EQ(now[0].location.serial, "U14");
}

TEST(SimBusEnumeration, OptionsMakeOneControllerEach) {
    // A semicolon starts the next controller and a comma the next setting of the same one, so this
    // text describes two controllers, the second with two settings.
    const SimOptionsResult parsed = ParseSimOptions("vid=0x1111;vid=0x2222,reportlen=32");
    ASSERT_TRUE(parsed.options) << parsed.error;
    SimBus bus(*parsed.options);
    EXPECT_EQ(bus.ControllerCount(), 2u);
    EXPECT_EQ(bus.EnumerateInterfaces(), (std::vector<std::string>{"sim:0", "sim:1"}));
    HidAttributes attributes;
    // The temporary handle lives until the end of the full expression, long enough for the
    // attributes to be copied out.
    ASSERT_TRUE(OpenOk(bus, "sim:1", HidAccess::Query)->GetAttributes(attributes));
    EXPECT_EQ(attributes.vendorId, 0x2222);
}

TEST(SimBusOpen, QueryGivesIdentityAndVendorCollection) {
    SimBus bus;
    ControllerOptions options = Fast();
    options.vendorId = 0x1AAD;
    options.productId = 0x000F;
    options.reportLength = 64;
    bus.AddController(options);
    const auto query = OpenOk(bus, "sim:0", HidAccess::Query);
    HidAttributes attributes;
    HidCaps caps;
    ASSERT_TRUE(query->GetAttributes(attributes));
    ASSERT_TRUE(query->GetCaps(caps));
    EXPECT_EQ(attributes.vendorId, 0x1AAD);
    EXPECT_EQ(attributes.productId, 0x000F);
    // 0xFF00 is the start of the vendor-defined range of HID usage pages.
    EXPECT_EQ(caps.usagePage, 0xFF00);
    EXPECT_EQ(caps.usage, 1);
    // Both directions take their length from the one reportLength option.
    EXPECT_EQ(caps.inputReportByteLength, 64);
    EXPECT_EQ(caps.outputReportByteLength, 64);
}

TEST(SimBusOpen, UnknownOrDetachedPathsAreNotFound) {
    SimBus bus;
    bus.AddController(Fast());
    bus.AddController(Fast(), false);
    // "sim:1" exists but is unplugged and "sim:2" was never added. "sim:01", "sim:-0" and "sim:0x"
    // would all pass a lenient number parser as 0 or 1, so they check that a path has to match
    // exactly.
    for (const char* path : {"sim:1", "sim:2", "sim:01", "sim:", "sim:-0", "sim:0x", "hid:0", ""}) {
        for (const HidAccess access : {HidAccess::Query, HidAccess::ReadWrite}) {
            const OpenResult result = bus.Open(path, access);
            EXPECT_EQ(result.handle, nullptr) << path;
            EXPECT_EQ(result.failure, OpenFailure::NotFound) << path;
            EXPECT_FALSE(result.detail.empty()) << path;
        }
    }
}

TEST(SimBusOpen, AccessModeLimitsTheTransfers) {
    SimBus bus;
    bus.AddController(Fast());
    const Report hello = Command(0x11, true);
    struct Case {
        HidAccess access;
        bool writes;
        bool reads;
    };
    const Case cases[] = {{HidAccess::Query, false, false},
                          {HidAccess::Read, false, true},
                          {HidAccess::Write, true, false},
                          {HidAccess::ReadWrite, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.access));
        const auto handle = OpenOk(bus, "sim:0", c.access);
        // Opened after the handle under test, since a reply only reaches handles already open for
        // reading when it is made. A handle that can't write could not fetch itself a reply.
        const auto other = OpenOk(bus, "sim:0", HidAccess::Write);
        ASSERT_EQ(Write(*other, hello), TransferResult::Ok);  // a reply for a reader to find
        // A transfer the access mode forbids ends with Failed and not with TimedOut, so a host can
        // tell it from a silent controller.
        EXPECT_EQ(Write(*handle, hello), c.writes ? TransferResult::Ok : TransferResult::Failed);
        EXPECT_EQ(handle->SetOutputReport(hello.data(), hello.size()), c.writes);
        EXPECT_EQ(Read(*handle, 0).result, c.reads ? TransferResult::Ok : TransferResult::Failed);
    }
}

TEST(SimBusHandles, RepliesGoToEveryHandleOpenForReadingAtThatMoment) {
    SimBus bus;
    bus.AddController(Fast());
    const auto writer = OpenOk(bus, "sim:0", HidAccess::Write);
    const auto early = OpenOk(bus, "sim:0", HidAccess::Read);
    const auto both = OpenOk(bus, "sim:0", HidAccess::ReadWrite);

    ASSERT_EQ(Write(*writer, PacketRequest(false, 1, 4)), TransferResult::Ok);
    // Opened between the two requests, so it finds the reply to packet 2 only.
    const auto late = OpenOk(bus, "sim:0", HidAccess::Read);
    // Sent through another handle than packet 1, yet both readers get both replies: what counts is
    // being open for reading, not having written the request.
    ASSERT_EQ(Write(*both, PacketRequest(false, 2, 4)), TransferResult::Ok);

    for (HidHandle* reader : {early.get(), both.get()}) {
        EXPECT_EQ(EchoedIndex(Read(*reader)), 1);
        EXPECT_EQ(EchoedIndex(Read(*reader)), 2);
        // A read with timeout 0 returns at once, so this shows that the queue is empty and no
        // reply was delivered twice.
        EXPECT_EQ(Read(*reader, 0).result, TransferResult::TimedOut);
    }
    EXPECT_EQ(EchoedIndex(Read(*late)), 2);
    EXPECT_EQ(Read(*late, 0).result, TransferResult::TimedOut);
}

TEST(SimBusHandles, AFullQueueDropsItsOldestReports) {
    SimBus bus;
    bus.AddController(Fast());
    const auto handle = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(Write(*handle, PacketRequest(false, static_cast<uint8_t>(i), 1)),
                  TransferResult::Ok);
    // The queue holds 64 reports. Of the 70 replies 0 to 69, the first six, 0 to 5, were pushed
    // out, and 6 to 69 are read in order.
    for (int i = 6; i < 70; ++i) ASSERT_EQ(EchoedIndex(Read(*handle)), i);
    EXPECT_EQ(Read(*handle, 0).result, TransferResult::TimedOut);
}

TEST(SimBusHandles, ReadTimesOutWhenNoReplyComesAndCopiesAtMostItsCapacity) {
    SimBus bus;
    bus.AddController(Fast());
    const auto handle = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    ASSERT_EQ(Write(*handle, Command(0x99, false)), TransferResult::Ok);  // unknown: no reply
    // Taken after the write, so the 50 ms lower bound below measures the read alone.
    const auto start = Clock::now();
    ReadOutcome outcome = Read(*handle, 50);
    EXPECT_EQ(outcome.result, TransferResult::TimedOut);
    EXPECT_EQ(outcome.received, 0u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));

    ASSERT_EQ(Write(*handle, Command(0x11, true)), TransferResult::Ok);
    uint8_t small[8];
    std::fill(std::begin(small), std::end(small), 0xEE);
    // Starts at a wrong value so that the check proves the call set it.
    size_t received = 99;
    // The buffer has 8 bytes but only 4 are offered; the 0xEE filling shows whether anything was
    // written beyond them.
    ASSERT_EQ(handle->Read(small, 4, 100, received), TransferResult::Ok);
    EXPECT_EQ(received, 4u);
    // The reply code is the command with its top bit set: 0x11 becomes 0x91.
    EXPECT_EQ(small[3], 0x91);
    EXPECT_EQ(small[4], 0xEE);  // untouched past the capacity
}

TEST(SimBusDetach, HandlesOpenedBeforeADetachStayLostAfterReattach) {
    SimBus bus;
    bus.AddController(Fast());
    const auto old = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    const auto query = OpenOk(bus, "sim:0", HidAccess::Query);
    ASSERT_EQ(Write(*old, Command(0x11, true)), TransferResult::Ok);  // a reply is waiting

    bus.Detach(0);
    // The reply queued before the detach is not handed out any more: loss comes before the waiting
    // reports.
    EXPECT_EQ(Read(*old).result, TransferResult::Lost);
    EXPECT_EQ(Write(*old, Command(0x11, true)), TransferResult::Lost);
    HidAttributes attributes;
    EXPECT_FALSE(query->GetAttributes(attributes));
    EXPECT_EQ(bus.Open("sim:0", HidAccess::Read).failure, OpenFailure::NotFound);

    bus.Attach(0);
    // Plugging the controller back in does not revive an old handle. A host has to open a new one,
    // as below.
    EXPECT_EQ(Read(*old).result, TransferResult::Lost);
    EXPECT_EQ(Write(*old, Command(0x11, true)), TransferResult::Lost);
    const auto fresh = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    ASSERT_EQ(Write(*fresh, Command(0x11, true)), TransferResult::Ok);
    EXPECT_EQ(Read(*fresh).report[3], 0x91);
}

TEST(SimBusDetach, WaitingTransfersEndWithLost) {
    SimBus bus;
    ControllerOptions slow = Fast();
    slow.latencyUs = kMaxLatencyUs;  // the first grid point is 10 s after the bus was made
    bus.AddController(slow);
    const auto reader = OpenOk(bus, "sim:0", HidAccess::Read);
    const auto writer = OpenOk(bus, "sim:0", HidAccess::Write);

    TransferResult readResult = TransferResult::Ok;
    TransferResult writeResult = TransferResult::Ok;
    // The timeout of -1 sets no limit, so only the detach can end these two calls.
    std::thread readThread([&] { readResult = Read(*reader, -1).result; });
    std::thread writeThread([&] { writeResult = Write(*writer, Command(0x11, true), -1); });
    // Gives both threads time to start waiting. One that starts later still gets Lost, so a slow
    // machine does not make the test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bus.Detach(0);
    readThread.join();
    writeThread.join();
    EXPECT_EQ(readResult, TransferResult::Lost);
    EXPECT_EQ(writeResult, TransferResult::Lost);
    // The write was still waiting for its grid point when the controller left, so nothing reached
    // the controller.
    EXPECT_EQ(bus.Counters(0).received, 0u);
}

TEST(SimBusDetach, AHandleMayOutliveTheBus) {
    std::unique_ptr<HidHandle> handle;
    {
        SimBus bus;
        bus.AddController(Fast());
        handle = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    }
    // The end of the bus counts as a loss for handles still open, so a handle must not reach into
    // the bus object after that.
    EXPECT_EQ(Write(*handle, Command(0x11, true)), TransferResult::Lost);
    EXPECT_EQ(Read(*handle).result, TransferResult::Lost);
}

TEST(SimBusReportLength, AShortCollectionCarriesOnlyItsFirstBytesBothWays) {
    SimBus bus;
    ControllerOptions plain = Fast(kPlain);
    plain.reportLength = 32;
    ControllerOptions checked = Fast(kChecked);
    checked.reportLength = 32;
    bus.AddController(plain);
    bus.AddController(checked);

    const auto plainHandle = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    HidCaps caps;
    ASSERT_TRUE(plainHandle->GetCaps(caps));
    EXPECT_EQ(caps.inputReportByteLength, 32);
    EXPECT_EQ(caps.outputReportByteLength, 32);

    // The checksum in byte 63 never arrives, so only a command that needs none is answered.
    ASSERT_EQ(Write(*plainHandle, Command(0x11, true)), TransferResult::Ok);
    ASSERT_EQ(Write(*plainHandle, PacketRequest(false, 0, 40)), TransferResult::Ok);
    ReadOutcome outcome = Read(*plainHandle);
    ASSERT_EQ(outcome.result, TransferResult::Ok);
    EXPECT_EQ(outcome.received, 32u);
    EXPECT_EQ(outcome.report[3], 0xD8);
    // Channel data starts at byte 6, so in packet 0 channel 25 lies at 6 + 25 = 31, the last byte
    // of the 32. Of the 40 channels asked for, 0 to 25 arrive.
    EXPECT_EQ(outcome.report[31], 25);  // ramp channel 25; the rest of the packet is cut off
    // The one rejected is the first command, which is why the single read above found the packet
    // reply and not an answer to 0x11.
    EXPECT_EQ(bus.Counters(0).rejected, 1u);

    const auto checkedHandle = OpenOk(bus, "sim:1", HidAccess::ReadWrite);
    ASSERT_EQ(Write(*checkedHandle, Command(0x50, true)), TransferResult::Ok);
    // The host sees a rejected command only as silence; the counter below shows that it did
    // arrive.
    EXPECT_EQ(Read(*checkedHandle, 20).result, TransferResult::TimedOut);
    EXPECT_EQ(bus.Counters(1).rejected, 1u);
}

TEST(SimBusLatency, PairsFollowTheGridOfTheEndpointPeriod) {
    SimBus bus;
    ControllerOptions options = Fast();
    options.latencyUs = 2000;
    bus.AddController(options);
    const auto handle = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    const Report hello = Command(0x11, true);

    // The first write waits for up to a period, every later one a whole period, and each reply
    // a period after its write: n pairs take at least 2n-1 periods.
    constexpr int kPairs = 3;
    const auto start = Clock::now();
    for (int i = 0; i < kPairs; ++i) {
        ASSERT_EQ(Write(*handle, hello), TransferResult::Ok);
        ASSERT_EQ(Read(*handle).result, TransferResult::Ok);
    }
    // Three pairs take at least 5 periods of 2000 µs, so 10 ms. Only a lower bound is checked,
    // because the scheduler may add any delay.
    EXPECT_GE(Clock::now() - start, std::chrono::microseconds(2000 * (2 * kPairs - 1)));
}

TEST(SimBusLatency, AWriteThatCannotReachTheNextGridPointInTimeIsCancelled) {
    SimBus bus;
    ControllerOptions slow = Fast();
    slow.latencyUs = kMaxLatencyUs;
    bus.AddController(slow);
    const auto handle = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    const auto start = Clock::now();
    // The next grid point is up to 10 s away and the timeout is 20 ms. The write waits its timeout
    // out, and the count of 0 below shows that it was withdrawn and not delivered later.
    EXPECT_EQ(Write(*handle, Command(0x11, true), 20), TransferResult::TimedOut);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(bus.Counters(0).received, 0u);
}

TEST(SimBusFaults, ALateReplyTurnsUpWhileTheHostWaitsForTheNextOne) {
    SimClock clock;
    SimBus bus(clock);
    ControllerOptions options = Fast();
    // A fault names its kind and the number of the request it strikes, counted from 1: only the
    // reply to the first request is late.
    options.faults = {{FaultKind::Late, 1}};
    bus.AddController(options);
    const auto handle = OpenOk(bus, "sim:0", HidAccess::ReadWrite);

    const auto start = clock.Now();
    ASSERT_EQ(Write(*handle, PacketRequest(false, 5, 1)), TransferResult::Ok);
    EXPECT_EQ(Read(*handle, 100).result, TransferResult::TimedOut);
    // An exact comparison works because simulated time moves straight to the deadline of the only
    // waiting thread.
    EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(100));
    ASSERT_EQ(Write(*handle, PacketRequest(false, 6, 1)), TransferResult::Ok);
    // The answer to packet 6 does not overtake the late one: the host asks for 6 and reads 5
    // first, so it has to compare the echoed index before it uses a reply.
    EXPECT_EQ(EchoedIndex(Read(*handle, 5000)), 5);
    // The delay counts from the request that was struck, not from the read. The two reads reach
    // 100 + 5000 ms, so kLateReplyMs must lie above 100 and not beyond 5100.
    EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(kLateReplyMs));
    EXPECT_EQ(EchoedIndex(Read(*handle, 0)), 6);
}

TEST(SimBusFaults, UnplugTakesTheControllerOffTheBusOnTheWritersThread) {
    SimBus bus;
    ControllerOptions options = Fast();
    options.faults = {{FaultKind::Unplug, 2}};
    bus.AddController(options);
    RecordedEvents recorded;
    // Set after the controller was added, so its arrival is not among the events checked below.
    bus.SetListener(recorded.Listener());
    const auto handle = OpenOk(bus, "sim:0", HidAccess::ReadWrite);

    ASSERT_EQ(Write(*handle, Command(0x11, true)), TransferResult::Ok);
    EXPECT_EQ(Read(*handle).result, TransferResult::Ok);
    // The request that triggers the unplugging was itself delivered, so its write reports Ok and
    // the loss shows at the next read.
    EXPECT_EQ(Write(*handle, Command(0x11, true)), TransferResult::Ok);
    EXPECT_EQ(Read(*handle).result, TransferResult::Lost);
    EXPECT_FALSE(bus.IsAttached(0));
    EXPECT_TRUE(bus.EnumerateInterfaces().empty());
    EXPECT_EQ(recorded.Take(), (Events{{BusEvent::Removal, "sim:0"}}));

    // Put back, it carries on from where it was and does not unplug again.
    bus.Attach(0);
    const auto fresh = OpenOk(bus, "sim:0", HidAccess::ReadWrite);
    ASSERT_EQ(Write(*fresh, Command(0x11, true)), TransferResult::Ok);
    EXPECT_EQ(Read(*fresh).result, TransferResult::Ok);
    // Counters survive a detach: one request before, the one that unplugged, and this one. Request
    // number 2 is past, so the fault can't strike again.
    EXPECT_EQ(bus.Counters(0).received, 3u);
}

// A line of units on a station: controllers plugged in and pulled out by the bus's schedule,
// one port serving two units one after the other; told as any arrival and removal, each at its
// time. A unit pulled out while it is away restarting in its other mode does not come back.
TEST(SimBusSchedule, ControllersArriveAndLeaveAtTheirTimes) {
    SimClock clock;
    SimBus bus(clock);
    RecordedEvents recorded;
    bus.SetListener(recorded.Listener());
    // Without an arrival time a unit is there from the start, and without a leaving time it stays.
    const auto unit = [](std::string port, std::optional<uint32_t> arrive,
                         std::optional<uint32_t> leave) {
        ControllerOptions o = Fast();
        o.port = std::move(port);
        o.arriveMs = arrive;
        o.leaveMs = leave;
        return o;
    };
    const auto start = clock.Now();
    bus.AddController(unit("1-1", std::nullopt, 1000));  // there from the start
    ControllerOptions next = unit("1-1", 1500, 3000);     // the next unit on that port,
    next.replugMs = 5000;                                 // slow to restart
    bus.AddController(next);
    bus.AddController(unit("1-2", 500, std::nullopt));   // arrives and stays
    EXPECT_EQ(bus.EnumerateInterfaces(), std::vector<std::string>{"sim:0"});
    EXPECT_EQ(recorded.Take(), (Events{{BusEvent::Arrival, "sim:0"}}));

    // Sleeps up to a time counted from the start, so the steps don't add up errors. The times have
    // to rise from call to call, and each result holds only the events since the previous one.
    const auto at = [&](int ms) {
        clock.SleepFor(start + std::chrono::milliseconds(ms) - clock.Now());
        return std::make_pair(bus.EnumerateInterfaces(), recorded.Take());
    };
    using Interfaces = std::vector<std::string>;
    EXPECT_EQ(at(600), std::make_pair(Interfaces{"sim:0", "sim:2"},
                                      Events{{BusEvent::Arrival, "sim:2"}}));
    EXPECT_EQ(at(1200), std::make_pair(Interfaces{"sim:2"}, Events{{BusEvent::Removal, "sim:0"}}));
    EXPECT_EQ(at(1600), std::make_pair(Interfaces{"sim:1", "sim:2"},
                                       Events{{BusEvent::Arrival, "sim:1"}}));
    // The port became free at 1000 ms, when the first unit left, and was taken again at 1500 ms.
    EXPECT_EQ(bus.PortOf(1), "1-1");

    // Switched to download mode, it leaves to restart; pulled out meanwhile, it stays away.
    const auto handle = OpenOk(bus, "sim:1", HidAccess::ReadWrite);
    ASSERT_EQ(Write(*handle, DfuCommand(0x10)), TransferResult::Ok);
    // The reply to the switch is still delivered; the unit leaves the bus only afterwards.
    ASSERT_EQ(Read(*handle).result, TransferResult::Ok);
    // This removal is the restart, as the scheduled one is not due before 3000 ms.
    EXPECT_EQ(at(2000), std::make_pair(Interfaces{"sim:2"}, Events{{BusEvent::Removal, "sim:1"}}));
    // Without the schedule the unit would be back at about 1600 + 5000 = 6600 ms. Its leaving time
    // of 3000 ms falls within the restart, so it stays away, and no second removal is told because
    // it was already gone.
    EXPECT_EQ(at(9000), std::make_pair(Interfaces{"sim:2"}, Events{}));
}

TEST(SimBus, WorksUnderTheTranscript) {
    const test::TempFolder folder;
    const std::string path = folder.File("transcript.txt");
    {
        SimBus bus;
        bus.AddController(Fast());
        Transcript transcript(path);
        ASSERT_TRUE(transcript.IsOpen()) << transcript.Error();
        // Wraps the bus and passes the calls on, so handles opened through it write their
        // transfers to the transcript.
        TracingHidPlatform tracing(bus, transcript);
        EXPECT_EQ(tracing.EnumerateInterfaces(), std::vector<std::string>{"sim:0"});
        const auto handle = OpenOk(tracing, "sim:0", HidAccess::ReadWrite);
        ASSERT_EQ(Write(*handle, Command(0x11, true)), TransferResult::Ok);
        ASSERT_EQ(Read(*handle).result, TransferResult::Ok);
    }
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // Only the transfers leave a line: the listing and the open before them add none. The inner
    // block has ended by now, so the transcript is closed before its file is read.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("> 05 4A 57 11 00"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("< 05 4A 57 91 00"), std::string::npos) << lines[1];
    std::remove(path.c_str());
}

TEST(SimBusThreads, StreamingWhileAnotherThreadDetachesAndAttaches) {
    SimBus bus;
    ControllerOptions options = Fast(kChecked);
    options.signal = {SignalKind::Touch, 0};
    options.channelsA = 400;
    options.channelsB = 240;
    // Two equal controllers take turns at being unplugged, so the worker usually finds the other
    // one to go on with.
    bus.AddController(options);
    bus.AddController(options);
    std::atomic<int> events{0};
    // Set after both were added, so their arrivals are not counted and the total comes from the
    // rounds alone.
    bus.SetListener([&](BusEvent, const std::string&, const UsbIdentity&) { events.fetch_add(1); });

    std::atomic<bool> stop{false};
    std::atomic<int> lost{0};
    std::atomic<int> packets{0};
    std::thread worker([&] {
        std::unique_ptr<HidHandle> write;
        std::unique_ptr<HidHandle> read;
        uint8_t index = 0;
        while (!stop.load()) {
            // The two handles are made and dropped together, so an empty write handle stands for
            // having no connection.
            if (!write) {
                const auto paths = bus.EnumerateInterfaces();
                if (paths.empty()) {
                    std::this_thread::yield();
                    continue;
                }
                write = bus.Open(paths.front(), HidAccess::Write).handle;
                read = bus.Open(paths.front(), HidAccess::Read).handle;
                // The controller may leave between the listing and either open, so one of the two
                // can be missing. Both are dropped and the search starts again.
                if (!write || !read) {
                    write.reset();
                    read.reset();
                    continue;
                }
            }
            const TransferResult w = Write(*write, PacketRequest(true, index, 55));
            // A failed write has no reply to wait for, so its result is passed on without spending
            // the 100 ms of a read.
            const TransferResult r = w == TransferResult::Ok ? Read(*read, 100).result : w;
            if (r == TransferResult::Ok) {
                packets.fetch_add(1);
                // The 400 + 240 = 640 channels make 12 packets, so the index runs from 0 to 11 and
                // starts over.
                index = static_cast<uint8_t>((index + 1) % 12);
            } else {
                // The controller left the bus under these handles: start over with fresh
                // ones, as a host does after a removal.
                lost.fetch_add(1);
                write.reset();
                read.reset();
            }
        }
    });

    // The churn starts once the worker streams, and goes on until it has lost its handles at
    // least once: how the two threads interleave is the scheduler's choice, not the test's.
    while (packets.load() == 0) std::this_thread::yield();
    int rounds = 0;
    // Runs at least 200 rounds and goes on while no handle was lost, up to a cap of 2000000 that
    // keeps the test from running forever.
    for (; rounds < 200 || (lost.load() == 0 && rounds < 2000000); ++rounds) {
        const int round = rounds;
        const std::size_t which = static_cast<std::size_t>(round % 2);
        bus.Detach(which);
        std::vector<std::string> paths = bus.EnumerateInterfaces();
        // The result is not used: the call is there to read the counters while the worker may be
        // writing.
        bus.Counters(which);
        // The pauses let the worker run both with the controller away and with it back.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        bus.Attach(which);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    worker.join();

    // Each round makes one removal and one arrival. It also ends with the controller attached, so
    // both are listed at the end.
    EXPECT_EQ(events.load(), 2 * rounds);
    EXPECT_GT(packets.load(), 0);
    EXPECT_GT(lost.load(), 0);
    EXPECT_EQ(bus.EnumerateInterfaces(), (std::vector<std::string>{"sim:0", "sim:1"}));
}

}  // namespace
}  // namespace irtouch::sim
