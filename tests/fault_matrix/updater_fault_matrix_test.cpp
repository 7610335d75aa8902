// Every fault the simulated controller can produce, at every exchange of the updater: Connect
// with and without Options, each step of a download (enter, ready, start, the first, a middle
// and the last data packet, stop) and Default's two steps. Each case checks the messages and the
// outcome, and that a failure is never reported as a success. Time is simulated: the time-outs
// and late replies are waited out at no cost.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "sim/sim_bus.h"
#include "sim/sim_clock.h"
#include "tests/support/recording_messages.h"
#include "updater/firmware/connect.h"
#include "updater/firmware/defaults.h"
#include "updater/firmware/download.h"
#include "updater/firmware/download_texts.h"

namespace irtouch {
namespace {

using namespace std::chrono_literals;

const sim::FaultKind kKinds[] = {sim::FaultKind::NoReply,   sim::FaultKind::Late,
                                 sim::FaultKind::BadHeader, sim::FaultKind::BadSum,
                                 sim::FaultKind::WrongCode, sim::FaultKind::WrongIndex,
                                 sim::FaultKind::WrongLength, sim::FaultKind::Unplug};

// The updater accepts a reply only with a valid header and checksum and the expected code; an
// index or a length is echoed only in the viewer's stream packets, so those two faults leave
// the updater's replies alone.
bool Spoils(sim::FaultKind kind) {
    return kind != sim::FaultKind::WrongIndex && kind != sim::FaultKind::WrongLength;
}

enum class Procedure { Connect, ConnectWithOptions, Download, Default };

struct ExchangeCase {
    const char* name;
    Procedure procedure;
    uint64_t report;
};

const ExchangeCase kExchanges[] = {
    {"ConnectEnter", Procedure::Connect, 1},
    {"OptionsRead", Procedure::ConnectWithOptions, 1},
    {"OptionsWrite", Procedure::ConnectWithOptions, 2},
    {"OptionsEnter", Procedure::ConnectWithOptions, 3},
    // 1024 bytes in the fixed layout: enter, handshake, start, 19 data packets, stop.
    {"DownloadEnter", Procedure::Download, 1},
    {"DownloadReady", Procedure::Download, 2},
    {"DownloadStart", Procedure::Download, 3},
    {"FirstDataPacket", Procedure::Download, 4},
    {"MiddleDataPacket", Procedure::Download, 13},
    {"LastDataPacket", Procedure::Download, 22},
    {"DownloadStop", Procedure::Download, 23},
    {"DefaultRead", Procedure::Default, 1},
    {"DefaultWrite", Procedure::Default, 2},
};

std::string_view DownloadMessage(uint64_t report) {
    switch (report) {
        case 1: return kDownloadTexts.enterFailed;
        case 2: return kTextNotReady;
        case 3: return kTextStartError;
        case 23: return kDownloadTexts.stopFailed;
        default: return kDownloadTexts.dataFailed;
    }
}

class UpdaterFaultMatrix : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(UpdaterFaultMatrix, EveryFaultKind) {
    const ExchangeCase& at = GetParam();
    for (sim::FaultKind kind : kKinds) {
        SCOPED_TRACE(sim::ToString(kind));
        const bool spoilt = Spoils(kind);
        const bool gone = kind == sim::FaultKind::Unplug;

        sim::ControllerOptions options;
        options.latencyUs = 0;
        options.replugMs = 0;
        options.faults = {{kind, at.report}};
        options.layout = {0x0200};
        const bool download = at.procedure == Procedure::Download;
        if (download) options.mode = sim::ControllerMode::Download;
        sim::SimClock clock;
        sim::SimBus bus(clock);
        bus.AddController(options);
        HidChannel channel(bus, ChannelKind::Updater);
        ASSERT_EQ(download ? channel.Discover(0xDF51, 0xDF51) : channel.Discover(0x1AAD, 0x000F), 1);
        testing::RecordingMessages messages;
        UpdaterContext context(channel, messages);
        context.state.m_downloadCount = 1;

        switch (at.procedure) {
            case Procedure::Connect:
            case Procedure::ConnectWithOptions: {
                context.state.m_optionsChecked = at.procedure == Procedure::ConnectWithOptions;
                const bool enter = at.procedure == Procedure::Connect || at.report == 3;
                // A spoilt settings exchange is silent; only the switch's own reply counts, and
                // a controller that left the bus cannot be switched at all.
                const bool confirmed = !(gone || (enter && spoilt));
                EXPECT_EQ(OnConnect(context), confirmed);
                if (confirmed) {
                    EXPECT_TRUE(messages.shown.empty());
                } else {
                    ASSERT_FALSE(messages.shown.empty());
                    for (const auto& m : messages.shown) {
                        EXPECT_EQ(m.text, kTextEnterDownloadFailed);
                        EXPECT_EQ(m.caption, ":(");
                    }
                }
                break;
            }
            case Procedure::Download: {
                for (uint32_t i = 0; i < 1024; ++i)
                    context.image.area[i] = static_cast<uint8_t>(i * 3 + 1);
                context.state.m_imageLength = 1024;
                context.state.m_fileReady = 1;
                context.state.m_step = DownloadStep::Enter;
                const ProcedureOutcome outcome = RunDownloadProcedure(context, ProcedureKind::Download);
                if (spoilt) {
                    EXPECT_EQ(outcome, ProcedureOutcome::Failed);
                    EXPECT_EQ(messages.Texts(), std::vector<std::string>{std::string(DownloadMessage(at.report))});
                    EXPECT_EQ(messages.shown.at(0).caption, ":(");
                } else {
                    EXPECT_EQ(outcome, ProcedureOutcome::Completed);
                    EXPECT_EQ(messages.Texts(), std::vector<std::string>{std::string(kTextCompleted)});
                }
                EXPECT_EQ(context.state.m_busy, 0);
                EXPECT_EQ(context.state.m_step, DownloadStep::Enter);
                break;
            }
            case Procedure::Default: {
                const bool restored = OnDefault(context);
                EXPECT_EQ(restored, !spoilt);
                const std::string_view expected =
                    !spoilt ? kTextDefaultsRestored
                            : at.report == 1 ? kTextDefaultsLoadFailed : kTextDefaultsFailed;
                EXPECT_EQ(messages.Texts(), std::vector<std::string>{std::string(expected)});
                break;
            }
        }
        for (const auto& m : messages.shown) {
            if (m.caption == ":)") {
                EXPECT_NE(m.text.find_first_of("!"), m.text.size() - 1)
                    << "a happy face on a failure: " << m.text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, UpdaterFaultMatrix, ::testing::ValuesIn(kExchanges),
                         [](const ::testing::TestParamInfo<ExchangeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace irtouch
