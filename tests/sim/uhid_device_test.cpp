// The simulated controller behind uhid, driven through a stand-in for /dev/uhid: a sequenced
// socket pair carries one struct uhid_event a message each way, as the real file does, so the
// tests play the kernel's part and see every event the device sends. Time is passed in.
#include "sim/uhid/uhid_device.h"

#include <gtest/gtest.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/report_descriptor.h"
#include "sim/uhid/uhid_descriptor.h"
#include "sim/uhid/uhid_loop.h"
#include "tests/sim/sim_test_support.h"

namespace irtouch::sim {
namespace {

using namespace std::chrono_literals;
using testing::DfuCommand;
using testing::Handshake;
using TimePoint = UhidDevice::TimePoint;

// Runs the simulated descriptor through the host's own parser, so the two have to agree on one
// collection with report id 5. The lengths of 64 and 32 are those of the whole report, with the id
// byte counted in.
TEST(UhidDescriptor, ParsesAsTheControllersCollectionForEachReportLength) {
    for (const uint8_t length : {uint8_t{64}, uint8_t{32}}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> bytes = ControllerReportDescriptor(length);
        const ReportDescriptorInfo info = ParseReportDescriptor(bytes);
        ASSERT_TRUE(info.Ok()) << info.error;
        ASSERT_EQ(info.collections.size(), 1u);
        const TopLevelCollection& collection = info.collections[0];
        EXPECT_EQ(collection.usagePage, 0xFF00);
        EXPECT_EQ(collection.usage, 1);
        EXPECT_EQ(collection.inputReportByteLength, length);
        EXPECT_EQ(collection.outputReportByteLength, length);
        EXPECT_EQ(collection.featureReportByteLength, 0);
        EXPECT_EQ(collection.reportIds, std::vector<uint8_t>{5});
    }
}

// The kernel's end of one device's uhid file.
class FakeKernel {
public:
    // A sequenced-packet socket keeps message boundaries, so one read returns one event, as the
    // tests expect. Being non-blocking lets Next report that nothing is waiting where it would
    // otherwise hang.
    FakeKernel() {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
        device = pair[0];
        kernel = pair[1];
    }
    // The fake closes both ends, including the one the device uses. The tests declare it before
    // the UhidDevice, so the device is destroyed first, while its descriptor is still open.
    ~FakeKernel() {
        ::close(device);
        ::close(kernel);
    }

    void Send(const uhid_event& event) {
        // A failed ASSERT returns from Send alone; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(::write(kernel, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    }
    // Plays a program writing a report to the device. The report type can be changed to check that
    // a feature report is treated differently from an output report.
    void SendOutput(const Report& report, uint8_t rtype = UHID_OUTPUT_REPORT) {
        uhid_event event{};
        event.type = UHID_OUTPUT;
        event.u.output.size = report.size();
        event.u.output.rtype = rtype;
        std::memcpy(event.u.output.data, report.data(), report.size());
        Send(event);
    }
    // The next event the device sent, or none when it has sent nothing more.
    std::optional<uhid_event> Next() {
        uhid_event event{};
        const ssize_t count = ::read(kernel, &event, sizeof event);
        // With nothing waiting, the non-blocking read fails, and that counts as no event. A read
        // of 0 bytes, from a closed end, is not taken for silence: it fails the size check below.
        if (count < 0) return std::nullopt;
        EXPECT_EQ(count, static_cast<ssize_t>(sizeof event));
        return event;
    }
    // Drains the events still waiting and keeps just their types. Tests also call it after Start
    // and ignore the result, so that the create event does not get in the way of what they check
    // next.
    std::vector<uint32_t> Types() {
        std::vector<uint32_t> types;
        while (auto event = Next()) types.push_back(event->type);
        return types;
    }

    int device = -1;
    int kernel = -1;
};

// Parses the settings with the same code as the command line, so a test can name just the keys it
// cares about.
ControllerOptions Defaults(const std::string& text = "") {
    const SimOptionsResult parsed = ParseSimOptions(text);
    EXPECT_TRUE(parsed.options) << parsed.error;
    return parsed.options->controllers.at(0);
}

// The values differ from the defaults on purpose, so a device that ignored its options would fail.
TEST(UhidDevice, CreatesAUsbDeviceWithTheNormalModeIdentityAndDescriptor) {
    FakeKernel kernel;
    UhidDevice device(kernel.device, 0, Defaults("vid=0x1FF7,pid=0x0013,reportlen=32"));
    ASSERT_TRUE(device.Start()) << device.Error();
    const auto created = kernel.Next();
    ASSERT_TRUE(created);
    ASSERT_EQ(created->type, UHID_CREATE2);
    const uhid_create2_req& request = created->u.create2;
    EXPECT_EQ(request.bus, BUS_USB);
    EXPECT_EQ(request.vendor, 0x1FF7u);
    EXPECT_EQ(request.product, 0x0013u);
    const std::vector<uint8_t> expected = ControllerReportDescriptor(32);
    // The descriptor sits in a fixed array inside the request, of which the first rd_size bytes
    // count.
    EXPECT_EQ(std::vector<uint8_t>(request.rd_data, request.rd_data + request.rd_size), expected);
    EXPECT_TRUE(device.Present());
}

// HandleEvent takes in one event and queues the reply; RunDue sends what has come due by the time
// it is given. With a latency of 1000 us the reply must be held back at 999 us and go out at
// exactly 1000 us, the moment NextDue announces.
TEST(UhidDevice, AnswersAnOutputReportWithAnInputReportOnceTheLatencyHasPassed) {
    FakeKernel kernel;
    UhidDevice device(kernel.device, 0, Defaults("latency_us=1000"));
    ASSERT_TRUE(device.Start());
    kernel.Types();
    const TimePoint t0{};
    kernel.SendOutput(Handshake());
    ASSERT_TRUE(device.HandleEvent(t0)) << device.Error();
    // A feature report written the same way is not part of the protocol and gets no answer.
    kernel.SendOutput(Handshake(), UHID_FEATURE_REPORT);
    ASSERT_TRUE(device.HandleEvent(t0));
    // The count stays at 1 after the second event, so the feature report did not reach the
    // controller.
    EXPECT_EQ(device.Controller().Counters().received, 1u);

    ASSERT_TRUE(device.RunDue(t0 + 999us));
    EXPECT_FALSE(kernel.Next()) << "the reply went out before the latency had passed";
    ASSERT_EQ(device.NextDue(), t0 + 1000us);
    ASSERT_TRUE(device.RunDue(t0 + 1000us));
    const auto reply = kernel.Next();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->type, UHID_INPUT2);
    ASSERT_EQ(reply->u.input2.size, 64);
    EXPECT_EQ(reply->u.input2.data[0], 5);
    // Byte 3 is the reply's code: 0x80 answers the handshake, whose code is 0x00.
    EXPECT_EQ(reply->u.input2.data[3], 0x80);
    // With the one reply sent, nothing is left to wait for, which also shows that the feature
    // report queued no answer.
    EXPECT_FALSE(device.NextDue());
}

// A set-report request gets two separate answers: an immediate acknowledgement with the request's
// id, and later, for an output report, the controller's own reply as an input report.
TEST(UhidDevice, AnswersASetReportRequestAndTreatsItsOutputReportAsWritten) {
    FakeKernel kernel;
    UhidDevice device(kernel.device, 0, Defaults("latency_us=0"));
    ASSERT_TRUE(device.Start());
    kernel.Types();
    struct Case {
        uint8_t rtype;
        uint16_t err;
        uint64_t received;
    };
    // The last number is the running total for the device, not a count per row. It stays at 1 in
    // the second row because the feature report is refused with EIO and never reaches the
    // controller.
    const Case cases[] = {{UHID_OUTPUT_REPORT, 0, 1}, {UHID_FEATURE_REPORT, EIO, 1}};
    // Raised before each request, so the ids are 41 and 42 and an answer carrying a stale id would
    // be noticed.
    uint32_t id = 40;
    for (const Case& c : cases) {
        uhid_event request{};
        request.type = UHID_SET_REPORT;
        request.u.set_report.id = ++id;
        request.u.set_report.rtype = c.rtype;
        request.u.set_report.rnum = 5;
        const Report handshake = Handshake();
        request.u.set_report.size = handshake.size();
        std::memcpy(request.u.set_report.data, handshake.data(), handshake.size());
        kernel.Send(request);
        ASSERT_TRUE(device.HandleEvent(TimePoint{}));
        const auto answer = kernel.Next();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->type, UHID_SET_REPORT_REPLY);
        EXPECT_EQ(answer->u.set_report_reply.id, id);
        EXPECT_EQ(answer->u.set_report_reply.err, c.err);
        EXPECT_EQ(device.Controller().Counters().received, c.received);
    }
    ASSERT_TRUE(device.RunDue(TimePoint{}));
    // One input report for two requests: the acknowledgements were read in the loop, and the
    // refused feature report leads to no reply.
    EXPECT_EQ(kernel.Types(), std::vector<uint32_t>{UHID_INPUT2});
}

// Follows the switch to download mode along its timeline: the command arrives at 0, its reply goes
// out at 1 ms and the device is destroyed right after, and it is created again 700 ms later, at
// 701 ms. The replug time counts from the removal, not from the command.
TEST(UhidDevice, ReEnumeratesUnderTheDownloadIdentityAfterItsReplyAndTheReplugTime) {
    FakeKernel kernel;
    UhidDevice device(kernel.device, 0, Defaults("latency_us=1000,replug_ms=700,dfu_vid=0xDF52"));
    ASSERT_TRUE(device.Start());
    kernel.Types();
    const TimePoint t0{};
    kernel.SendOutput(DfuCommand(dfu::CMD_ENTER_DOWNLOAD));
    ASSERT_TRUE(device.HandleEvent(t0));
    // What arrives while the controller restarts is ignored, as on the simulated bus.
    kernel.SendOutput(Handshake());
    ASSERT_TRUE(device.HandleEvent(t0 + 500us));

    ASSERT_TRUE(device.RunDue(t0 + 1ms));
    // The reply must come before the destroy event, or the host would lose it. A single input
    // report also shows that the handshake sent at 500 us went unanswered.
    EXPECT_EQ(kernel.Types(), (std::vector<uint32_t>{UHID_INPUT2, UHID_DESTROY}));
    EXPECT_FALSE(device.Present());
    ASSERT_EQ(device.NextDue(), t0 + 1ms + 700ms);

    // At 700 ms the replug time would be over if it had been counted from the command, so an early
    // return shows up here.
    ASSERT_TRUE(device.RunDue(t0 + 700ms));
    EXPECT_FALSE(kernel.Next()) << "it came back before replug_ms had passed";
    ASSERT_TRUE(device.RunDue(t0 + 701ms));
    const auto created = kernel.Next();
    ASSERT_TRUE(created);
    ASSERT_EQ(created->type, UHID_CREATE2);
    EXPECT_EQ(created->u.create2.vendor, 0xDF52u);
    EXPECT_EQ(created->u.create2.product, 0xDF52u);
    // The controller itself has to change mode, not just the ids it is created with.
    EXPECT_EQ(device.Controller().Mode(), ControllerMode::Download);
    EXPECT_TRUE(device.Present());
}

// The fault is set on the second report, and zero latency lets each pass of the loop finish at the
// same time point.
TEST(UhidDevice, UnplugFaultDestroysTheDeviceForGood) {
    FakeKernel kernel;
    UhidDevice device(kernel.device, 0, Defaults("latency_us=0,fault=unplug@2"));
    ASSERT_TRUE(device.Start());
    kernel.Types();
    for (int i = 0; i < 2; ++i) {
        kernel.SendOutput(Handshake());
        ASSERT_TRUE(device.HandleEvent(TimePoint{}));
        ASSERT_TRUE(device.RunDue(TimePoint{}));
    }
    // The first report is answered; the second makes the controller leave instead.
    EXPECT_EQ(kernel.Types(), (std::vector<uint32_t>{UHID_INPUT2, UHID_DESTROY}));
    EXPECT_FALSE(device.Present());
    // Nothing is scheduled any more, in contrast to the switch to download mode, where the return
    // is already due when the device goes.
    EXPECT_FALSE(device.NextDue());
}

// Shutting down the kernel's writing side makes the device's read return end of file, which
// differs from having no data yet. HandleEvent must report that as a failure and leave a text in
// Error.
TEST(UhidDevice, AClosedOrFailingFileIsAnError) {
    FakeKernel kernel;
    UhidDevice device(kernel.device, 0, Defaults());
    ::shutdown(kernel.kernel, SHUT_WR);
    EXPECT_FALSE(device.HandleEvent(TimePoint{}));
    EXPECT_NE(device.Error(), "");
}

// Each device has its own fake kernel, so the events of the two can be checked separately.
TEST(UhidLoop, AStopRemovesEveryPresentDeviceAndReturns) {
    FakeKernel first, second;
    std::vector<std::unique_ptr<UhidDevice>> devices;
    devices.push_back(std::make_unique<UhidDevice>(first.device, 0, Defaults()));
    devices.push_back(std::make_unique<UhidDevice>(second.device, 1, Defaults()));
    for (const auto& device : devices) ASSERT_TRUE(device->Start());
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    // The stop byte is written before the loop starts, so the loop finds it waiting and the test
    // needs no second thread.
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    std::string error;
    EXPECT_TRUE(RunUhidLoop(devices, stop[0], error)) << error;
    // The create event comes from Start, the destroy event from the loop as it stops. Nothing lies
    // between them because no reports were sent.
    EXPECT_EQ(first.Types(), (std::vector<uint32_t>{UHID_CREATE2, UHID_DESTROY}));
    EXPECT_EQ(second.Types(), (std::vector<uint32_t>{UHID_CREATE2, UHID_DESTROY}));
    ::close(stop[0]);
    ::close(stop[1]);
}

}  // namespace
}  // namespace irtouch::sim
