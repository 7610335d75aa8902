// The controller in normal mode as the updater meets it: the settings commands, the switch into
// download mode by command and by vendor message, and the restart that both begin; and faults
// counted across both modes.

#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_controller.h"
#include "tests/sim/sim_test_support.h"

namespace irtouch::sim {
namespace {

using namespace irtouch::sim::testing;
using Action = ControllerResponse::Action;

ControllerResponse Send(SimController& controller, const Report& command) {
    return controller.Receive(command.data(), command.size());
}

Report ReplyTo(SimController& controller, const Report& command) {
    const ControllerResponse response = Send(controller, command);
    EXPECT_EQ(response.action, Action::Reply);
    return response.reply;
}

std::vector<uint8_t> Counting(uint8_t first) {
    std::vector<uint8_t> block(59);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(first + i);
    return block;
}

TEST(SimControllerUpdater, SettingsAreReadWrittenAndRestoredFromTheFactoryBlock) {
    // The Plain framing does not excuse the updater's commands from their checksum.
    for (const uint16_t variant : {kChecked, kPlain}) {
        SCOPED_TRACE(variant);
        SimController controller(Options(variant));
        EXPECT_EQ(ReplyTo(controller, SettingsCommand(0x6C)), ReplyWith(0xEC, Counting(0x80)));
        EXPECT_EQ(ReplyTo(controller, SettingsCommand(0x6E)), ReplyWith(0xEE, Counting(0x40)));

        // What Connect with Options sends: the current block with two bytes changed.
        std::vector<uint8_t> changed = Counting(0x80);
        changed[26] = 0x00;
        changed[27] = 0x03;
        EXPECT_EQ(ReplyTo(controller, SettingsCommand(0x6B, changed)), ReplyWith(0xEB));
        EXPECT_EQ(ReplyTo(controller, SettingsCommand(0x6C)), ReplyWith(0xEC, changed));
        EXPECT_EQ(ReplyTo(controller, SettingsCommand(0x6E)), ReplyWith(0xEE, Counting(0x40)));

        // What Default sends: the factory block written back as the current one.
        ReplyTo(controller, SettingsCommand(0x6B, Counting(0x40)));
        EXPECT_EQ(ReplyTo(controller, SettingsCommand(0x6C)), ReplyWith(0xEC, Counting(0x40)));

        for (const uint8_t code : {0x6B, 0x6C, 0x6E, 0x10}) {
            Report unsealed = SettingsCommand(code);
            ++unsealed[63];
            EXPECT_EQ(Send(controller, unsealed).action, Action::None) << int(code);
        }
        EXPECT_EQ(controller.Counters().rejected, 4u);
        EXPECT_EQ(controller.Settings(), kFactorySettings);
    }
}

TEST(SimControllerUpdater, EnterDownloadIsConfirmedThenTheControllerRestartsInDownloadMode) {
    ControllerOptions options = Options(kChecked);
    options.downloadVendorId = 0xDF53;
    SimController controller(options);

    const ControllerResponse response = Send(controller, DfuCommand(0x10));
    ASSERT_EQ(response.action, Action::Reply);
    EXPECT_EQ(response.reply, ReplyWith(0x90));
    EXPECT_EQ(response.restart, ControllerMode::Download);

    // Until the bus completes the restart the controller keeps its identity and takes nothing in.
    EXPECT_TRUE(controller.Restarting());
    EXPECT_EQ(controller.Identity().vendorId, 0x1AAD);
    const ControllerResponse meanwhile = Send(controller, Command(0x11, true));
    EXPECT_EQ(meanwhile.action, Action::None);
    EXPECT_FALSE(meanwhile.restart.has_value());
    EXPECT_EQ(controller.Counters().ignored, 1u);

    controller.Restart();
    EXPECT_FALSE(controller.Restarting());
    EXPECT_EQ(controller.Mode(), ControllerMode::Download);
    EXPECT_EQ(controller.Identity().vendorId, 0xDF53);
    EXPECT_EQ(controller.Identity().productId, 0xDF53);
    // Now the loader answers, and the application's viewer commands are gone.
    EXPECT_EQ(ReplyTo(controller, DfuHandshake())[3], 0x80);
    EXPECT_EQ(Send(controller, Command(0x11, true)).action, Action::None);
}

TEST(SimControllerUpdater, TheVendorMessageSwitchesWithoutReplyInEitherShapeAndNothingElseDoes) {
    const Report write = ForceDownloadWrite();
    const auto control = ForceDownloadControl();
    Report control64{};
    std::copy(control.begin(), control.end(), control64.begin());
    Report trailing = write;
    trailing[40] = 1;
    Report wrongByte = write;
    wrongByte[16] ^= 0x20;
    Report wrongInnerId = control64;
    wrongInnerId[1] = 5;
    const struct {
        const char* name;
        Report bytes;
        std::size_t length;
        bool switches;
    } cases[] = {
        {"plain write", write, 64, true},
        {"set-output-report", control64, 18, true},
        {"plain write of the first 17 bytes", write, 17, true},
        {"set-output-report shape in a whole report", control64, 64, false},
        {"message followed by more than zeros", trailing, 64, false},
        {"one byte of the message wrong", wrongByte, 64, false},
        {"set-output-report without the report's own id", wrongInnerId, 18, false},
        {"cut short", write, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimController controller(Options(kChecked));
        const ControllerResponse response = controller.Receive(c.bytes.data(), c.length);
        EXPECT_EQ(response.action, Action::None);
        EXPECT_EQ(response.restart.has_value(), c.switches);
        EXPECT_EQ(controller.Restarting(), c.switches);
        EXPECT_EQ(controller.Counters().vendorMessages, 1u);
    }
}

TEST(SimControllerUpdater, FaultPositionsCountReportsAcrossModes) {
    ControllerOptions options = Options(kChecked);
    options.faults = {{FaultKind::NoReply, 1}, {FaultKind::BadSum, 3}, {FaultKind::Unplug, 6}};
    SimController controller(options);

    // 1: the switch takes effect even though its confirmation is lost.
    const ControllerResponse enter = Send(controller, DfuCommand(0x10));
    EXPECT_EQ(enter.action, Action::None);
    EXPECT_EQ(enter.restart, ControllerMode::Download);
    controller.Restart();
    // 2 and 3 in download mode; 3's reply is spoilt.
    EXPECT_EQ(ReplyTo(controller, DfuCommand(0x10)), ReplyWith(0x90));
    Report spoilt = ReplyWith(0x90);
    ++spoilt[63];
    EXPECT_EQ(ReplyTo(controller, DfuCommand(0x10)), spoilt);
    // 4: stop; 5 arrives while restarting; 6 in normal mode again.
    EXPECT_EQ(Send(controller, DfuCommand(0x03)).restart, ControllerMode::Normal);
    EXPECT_EQ(Send(controller, DfuCommand(0x10)).action, Action::None);
    controller.Restart();
    EXPECT_EQ(Send(controller, Command(0x11, true)).action, Action::Unplug);
    EXPECT_EQ(controller.Counters().received, 6u);
    EXPECT_EQ(controller.Counters().ignored, 1u);
}

}  // namespace
}  // namespace irtouch::sim
