/*
 * Presses the output, power and gain buttons on a fresh acquisition context and inspects what they
 * leave for the worker: a pending report and its command code, looked at with Peek. An output
 * button first runs the caller's hook, which may refresh the settings record, and then puts the
 * whole record with the chosen output into a settings command. Power and gain buttons prepare a
 * command with an empty payload. The context's device variant decides whether byte 63 carries a
 * checksum.
 */
#include "viewer/acquisition/test_mode.h"

#include <gtest/gtest.h>

#include "viewer/acquisition/acquisition_texts.h"

namespace irtouch {
namespace {

TEST(OutputButtons, ThreeWayChoiceCarriesTheRecordWithItsOutput) {
    struct Case {
        int button;
        uint8_t output;
        const char* status;
    };
    const Case cases[] = {{IDC_FTF, 0, kTextBaseSignal},
                          {IDC_LEFT, 1, kTextLeftSignal},
                          {IDC_RIGHT, 2, kTextRightSignal}};
    for (uint32_t variant : {0x0100u, 0u}) {
        for (const Case& c : cases) {
            AcquisitionContext context;
            context.deviceVariant = variant;
            // Starts at 1 so that the hook can observe it already cleared to 0.
            context.referenceTaken = 1;
            context.deviceInfo.Update([](DeviceInfo& i) {
                i.setChannelsA(300);
                i.setChannelsB(200);
                i[DeviceInfo::kOutputSelect] = 1;
                i[40] = 0x5A;  // carried unchanged
            });
            bool readBeforeBuilding = false;
            const ControlUpdate update = OnOutputButton(c.button, context, [&] {
                readBeforeBuilding = !context.pendingCommand.IsPending() &&
                                     context.referenceTaken.load() == 0;
                // Changed inside the hook, so finding 33 in the report shows that the report is
                // built from the record as the hook left it, not from a copy taken earlier.
                context.deviceInfo.Update([](DeviceInfo& i) { i[DeviceInfo::kXo] = 33; });
            });
            EXPECT_TRUE(readBeforeBuilding);
            EXPECT_EQ(context.workerState.load(), WorkerState::Streaming);
            EXPECT_EQ(update.status, c.status);
            for (int id : {IDC_FTF, IDC_LEFT, IDC_RIGHT})
                EXPECT_EQ(update.EnabledAfter(id), id != c.button) << id;

            Report report;
            uint8_t code = 0;
            ASSERT_TRUE(context.pendingCommand.IsPending());
            context.pendingCommand.Peek(report, code);
            EXPECT_EQ(code, CMD_SETTINGS);
            EXPECT_EQ(report[3], 0x52);
            // Record byte k travels in report byte 4 + k, counts low byte first: 300 is 0x012C, so
            // bytes 4 and 5 hold 0x2C and 0x01.
            EXPECT_EQ(report[4] | report[5] << 8, 300) << "the current counts go back";
            EXPECT_EQ(report[6] | report[7] << 8, 200);
            EXPECT_EQ(report[4 + 12], 33);
            EXPECT_EQ(report[4 + 32], c.output);
            EXPECT_EQ(report[4 + 40], 0x5A);
            EXPECT_EQ(report[63], variant ? ComputeChecksum(report.data(), 63) : 0x00);
            // The choice must also reach the shared record, not just the report.
            EXPECT_EQ(context.deviceInfo.Load()[DeviceInfo::kOutputSelect], c.output);
        }
    }
}

TEST(PowerAndGainButtons, PrepareTheirCommandWithoutPayload) {
    const std::pair<int, uint8_t> buttons[] = {
        {IDC_Z_PWR, 0x5F}, {IDC_E_PWR, 0x5E}, {IDC_Z_AGC, 0x65}, {IDC_E_AGC, 0x64}};
    for (uint32_t variant : {0x0100u, 0xFFFFu}) {
        for (auto [button, expected] : buttons) {
            AcquisitionContext context;
            context.deviceVariant = variant;
            OnPowerOrGainButton(button, context);
            Report report;
            uint8_t code = 0;
            context.pendingCommand.Peek(report, code);
            EXPECT_TRUE(context.pendingCommand.IsPending());
            EXPECT_EQ(code, expected);
            EXPECT_EQ(report[3], expected);
            for (size_t i = 4; i < 63; ++i) ASSERT_EQ(report[i], 0) << i;
            EXPECT_EQ(report[63], variant == 0x0100 ? ComputeChecksum(report.data(), 63) : 0);
            EXPECT_EQ(context.referenceTaken.load(), 0);
        }
    }
}

// The slot holds one command and is no queue: the first press is dropped, not sent after the
// second.
TEST(PowerAndGainButtons, SecondPressBeforeTheWorkerTakesTheFirstReplacesIt) {
    AcquisitionContext context;
    OnPowerOrGainButton(IDC_Z_PWR, context);
    OnPowerOrGainButton(IDC_E_AGC, context);
    EXPECT_EQ(context.pendingCommand.Code(), CMD_E_AGC);
}

}  // namespace
}  // namespace irtouch
