// What both programs rely on from a controller, checked through the viewer's own operations
// against every backend that can stand where a controller stands: the simulated bus, and the
// hidraw backend talking to a stand-in device node behind which the simulated controller's
// logic answers.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "link/hid_channel.h"
#include "platform/linux/hidraw_platform.h"
#include "sim/sim_bus.h"
#include "sim/sim_controller.h"
#include "fixtures/report_descriptors.h"
#include "tests/platform/linux/fixture_tree.h"
#include "tests/platform/linux/pty_device.h"
#include "viewer/acquisition/viewer_commands.h"

namespace irtouch {
namespace {

sim::ControllerOptions ControllerFor(uint16_t variant) {
    sim::ControllerOptions options;
    options.variant = variant;
    options.channelsA = 150;
    options.channelsB = 90;
    options.signal = {sim::SignalKind::Ramp, 0};
    options.latencyUs = 0;
    return options;
}

// Something that puts one controller where the viewer can find it.
class ControllerStand {
public:
    virtual ~ControllerStand() = default;
    virtual HidPlatform& Platform() = 0;
};

class SimBusStand final : public ControllerStand {
public:
    explicit SimBusStand(uint16_t variant) { m_bus.AddController(ControllerFor(variant)); }
    HidPlatform& Platform() override { return m_bus; }

private:
    sim::SimBus m_bus;
};

// The hidraw backend on a fixture tree whose node is a pseudo-terminal; a thread plays the
// device, handing every report it receives to the simulated controller's logic.
class HidrawStand final : public ControllerStand {
public:
    explicit HidrawStand(uint16_t variant)
        : m_controller(ControllerFor(variant)),
          m_platform(m_tree.SysRoot(), m_tree.DevRoot(), m_tree.LockRoot()) {
        m_tree.AddEntry("hidraw0", 0x1AAD, 0x000F, test::kControllerDescriptor);
        m_tree.AddNodeLink("hidraw0", m_device.TerminalPath());
        m_thread = std::thread([this] { Serve(); });
    }
    ~HidrawStand() override {
        m_stop = true;
        m_thread.join();
    }
    HidPlatform& Platform() override { return m_platform; }

private:
    void Serve() {
        while (!m_stop) {
            const std::vector<uint8_t> report = m_device.Receive(REPORT_SIZE, 20);
            if (report.size() != REPORT_SIZE) continue;
            const sim::ControllerResponse response =
                m_controller.Receive(report.data(), report.size());
            if (response.action == sim::ControllerResponse::Action::Reply)
                m_device.SendNow({response.reply.begin(), response.reply.end()});
        }
    }

    test::FixtureTree m_tree;
    test::PtyDevice m_device;
    sim::SimController m_controller;
    HidrawPlatform m_platform;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct ContractCase {
    const char* name;
    uint16_t variant;
    std::function<std::unique_ptr<ControllerStand>(uint16_t)> make;
};

class ControllerContract : public ::testing::TestWithParam<ContractCase> {
protected:
    void SetUp() override { ASSERT_EQ(m_channel.Discover(0x1AAD, 0x000F), 1); }
    // Nothing more arrives within a short wait: the command had at most one reply.
    bool NothingMore() {
        uint8_t extra[REPORT_SIZE];
        return !m_channel.ReadReport(50, extra);
    }
    // One command and its reply. A time-out above clears `connected`, but the viewer's handles
    // stay open and keep working.
    uint8_t Exchange(uint8_t code) {
        if (!m_commands.SendCommand(code)) return REPLY_READ_FAILED;
        return m_commands.ReadReply();
    }
    void Greet() {
        ASSERT_EQ(Exchange(CMD_HELLO), REPLY_HELLO);
        ASSERT_EQ(Exchange(CMD_HANDSHAKE), REPLY_HANDSHAKE);
    }

    // The stand is made first, as the channel needs its platform from the start.
    std::unique_ptr<ControllerStand> m_stand;
    HidChannel m_channel{[this]() -> HidPlatform& {
                             m_stand = GetParam().make(GetParam().variant);
                             return m_stand->Platform();
                         }(),
                         ChannelKind::Viewer};
    AcquisitionContext m_context;
    ViewerCommands m_commands{m_channel, m_context};
};

TEST_P(ControllerContract, ShowsTheVendorCollectionWithSixtyFourByteReports) {
    const HidCaps& caps = m_channel.Caps();
    EXPECT_EQ(caps.usagePage, 0xFF00);
    EXPECT_EQ(caps.usage, 1);
    EXPECT_EQ(caps.inputReportByteLength, 64);
    EXPECT_EQ(caps.outputReportByteLength, 64);
}

TEST_P(ControllerContract, AnswersEachCommandWithOneReplyCarryingItsCodeWithBitSeven) {
    ASSERT_EQ(Exchange(CMD_HELLO), REPLY_HELLO);
    EXPECT_TRUE(NothingMore());
    ASSERT_EQ(Exchange(CMD_HANDSHAKE), REPLY_HANDSHAKE);
    EXPECT_EQ(m_context.deviceVariant.load(), GetParam().variant) << "0x80 carries the variant";
    for (uint8_t code : {CMD_MODE, CMD_SETTINGS, CMD_E_PWR, CMD_Z_PWR, CMD_E_AGC, CMD_Z_AGC}) {
        EXPECT_EQ(Exchange(code), code | kReplyBit) << "command " << int(code);
        EXPECT_TRUE(NothingMore()) << "command " << int(code);
    }
}

TEST_P(ControllerContract, DeviceInfoComesWithTheCountsAndIsAcceptedBack) {
    Greet();
    ASSERT_EQ(Exchange(CMD_SETTINGS), REPLY_SETTINGS);
    DeviceInfo info = m_context.deviceInfo.Load();
    EXPECT_EQ(info.channelsA(), 150);
    EXPECT_EQ(info.channelsB(), 90);

    info[DeviceInfo::kXo] = 21;
    info[DeviceInfo::kOutputSelect] = 2;
    Report write;
    BeginReport(write, kCommandFill, CMD_SETTINGS);
    std::copy(info.bytes.begin(), info.bytes.end(), write.begin() + kPayloadOffset);
    if (m_context.Framing() == FramingMode::Checked) SealReport(write);
    ASSERT_TRUE(m_channel.WriteReport(write, kPreparedWriteTimeoutMs));
    ASSERT_EQ(m_commands.ReadReply(), REPLY_SETTINGS);

    const DeviceInfo back = m_context.deviceInfo.Load();
    EXPECT_EQ(back[DeviceInfo::kXo], 21);
    EXPECT_EQ(back[DeviceInfo::kOutputSelect], 2);
    EXPECT_EQ(back.channelsA(), 150);
    EXPECT_EQ(back.channelsB(), 90);
}

TEST_P(ControllerContract, StreamPacketsEchoIndexAndLengthAndCarryThatManyBytes) {
    Greet();
    ASSERT_EQ(Exchange(CMD_MODE), REPLY_MODE);
    ASSERT_EQ(Exchange(CMD_SETTINGS), REPLY_SETTINGS);
    const FramingMode framing = m_context.Framing();
    const PacketPlan plan{m_context.packetCount.load(), m_context.lastPacketLength.load()};
    ASSERT_EQ(plan.packetCount, 5);  // 240 channels: 4 x 55 + 20, or 4 x 58 + 8
    FrameBuffer frame;
    frame.fill(0xEE);
    for (uint8_t i = 0; i < plan.packetCount; ++i) {
        const uint8_t length = PacketLength(plan, i, framing);
        ASSERT_TRUE(m_commands.SendPacketRequest(CMD_PACKET, i, length));
        ASSERT_EQ(m_commands.ReceivePacket(REPLY_PACKET, i, length, frame.data()), REPLY_PACKET)
            << "packet " << int(i);
    }
    for (size_t k = 0; k < 240; ++k) ASSERT_EQ(frame[k], k % 256) << "channel " << k;
    EXPECT_EQ(frame[240], 0xEE) << "nothing lands past the announced channels";
}

std::unique_ptr<ControllerStand> MakeSim(uint16_t v) { return std::make_unique<SimBusStand>(v); }
std::unique_ptr<ControllerStand> MakeHidraw(uint16_t v) {
    return std::make_unique<HidrawStand>(v);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ControllerContract,
    ::testing::Values(ContractCase{"SimulatedBusChecked", 0x0100, MakeSim},
                      ContractCase{"SimulatedBusPlain", 0x0000, MakeSim},
                      ContractCase{"HidrawChecked", 0x0100, MakeHidraw},
                      ContractCase{"HidrawPlain", 0xFFFF, MakeHidraw}),
    [](const ::testing::TestParamInfo<ContractCase>& info) { return info.param.name; });

}  // namespace
}  // namespace irtouch
